// A keyed hash of byte strings (SipHash-1-3, 64 bits): without the key,
// nobody can choose texts that collide, so a table hashed this way keeps
// its speed whatever texts it is given.
#pragma once

#include <cstdint>
#include <string_view>

struct HashKey {
  uint64_t k0, k1;
};

uint64_t keyedHash(HashKey key, std::string_view text);

// A key from the system's random source.
HashKey randomHashKey();
