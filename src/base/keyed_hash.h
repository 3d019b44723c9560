// A keyed hash of byte strings (SipHash-1-3, 64 bits): without the key,
// nobody can choose texts that collide, so a table hashed this way keeps
// its speed whatever texts it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct HashKey {
  uint64_t k0;
  uint64_t k1;
};

// SipHash with `compressionRounds` rounds per eight bytes and
// `finalRounds` at the end; keyedHash is SipHash-1-3.
uint64_t sipHash(HashKey key, std::string_view text, int compressionRounds, int finalRounds);
inline uint64_t keyedHash(HashKey key, std::string_view text) { return sipHash(key, text, 1, 3); }

// A key from the system's random source.
HashKey randomHashKey();
