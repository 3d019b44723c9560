// Eight bytes at a time: tests over a block of text loaded as one 64-bit
// word, for the scans that run over every line of the log.
//
// A block is loaded with memcpy, so it needs eight readable bytes but no
// alignment. A mark is the top bit of a byte of the result; marks never
// spill into a neighbouring byte, so a result of zero means no byte of the
// block matched. Finding which byte matched first needs the machine's byte
// order: firstMarkedByte is only offered where the lowest-order byte of a
// word is the first one in memory (kBlocksFindFirst), and callers fall
// back to a byte loop elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace byte_blocks {

constexpr uint64_t kLowSevenBits = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kEveryByte = 0x0101010101010101ull;

inline uint64_t load8(const char* bytes) {
  uint64_t block;
  std::memcpy(&block, bytes, sizeof block);
  return block;
}

// A mark on every byte of `x` that is zero, and nothing else: adding 0x7F to
// the low seven bits of a byte sets its top bit unless they are all zero,
// and never carries into the next byte.
inline uint64_t zeroBytes(uint64_t x) { return ~(((x & kLowSevenBits) + kLowSevenBits) | x | kLowSevenBits); }

// A mark on every byte of `block` from 0x00 to 0x20, and nothing else: the
// low seven bits of such a byte stay below 0x80 when 0x5F is added to them,
// those of any other byte reach it unless its top bit is already set.
inline uint64_t bytesUpToSpace(uint64_t block) {
  return ~(((block & kLowSevenBits) + kEveryByte * 0x5F) | block) & (kEveryByte * 0x80u);
}

// A mark on every byte of `block` equal to `c`.
inline uint64_t bytesEqual(uint64_t block, char c) {
  return zeroBytes(block ^ (kEveryByte * static_cast<unsigned char>(c)));
}

// A mark on the first byte of `block` (in memory order, on machines where
// firstMarkedByte is offered) that is below `n` (at most 0x80), and maybe on
// bytes after it: subtracting n from every byte sets the top bit of a byte
// below n, and the borrow it leaves can only touch the bytes above it. Zero
// when no byte is below n.
inline uint64_t bytesBelow(uint64_t block, unsigned n) {
  return (block - kEveryByte * n) & ~block & (kEveryByte * 0x80u);
}

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kBlocksFindFirst = true;
// The place in the block of its first marked byte; `marks` is not zero.
inline std::size_t firstMarkedByte(uint64_t marks) { return static_cast<std::size_t>(__builtin_ctzll(marks)) / 8; }
#else
constexpr bool kBlocksFindFirst = false;
inline std::size_t firstMarkedByte(uint64_t) { return 0; }
#endif

}  // namespace byte_blocks
