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
//
// Sixteen bytes at a time, where the compiler offers vector types and a
// 128-bit integer: the place of the first line end (CR or LF) in the next
// 64 or 16 bytes, found with no branch, so that its cost is the same
// whichever block the line ends in. Elsewhere the same answer comes from a
// byte loop, and kVectorLineEnds tells callers to prefer their own scans.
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

#if defined(__GNUC__) && defined(__SIZEOF_INT128__)
constexpr bool kVectorLineEnds = true;

typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef uint16_t Shorts8 __attribute__((vector_size(16)));
typedef uint32_t Words4 __attribute__((vector_size(16)));
typedef uint64_t Longs2 __attribute__((vector_size(16)));
__extension__ typedef unsigned __int128 Whole1 __attribute__((vector_size(16)));

inline Bytes16 load16(const char* bytes) {
  Bytes16 block;
  std::memcpy(&block, bytes, sizeof block);
  return block;
}

inline Bytes16 greater(Bytes16 a, Bytes16 b) { return a > b ? a : b; }

// 255 less its place in the scan on every CR and LF of block `block`, 0 on
// every other byte: the largest of these over the scan marks the first end.
inline Bytes16 lineEndRanks(const char* bytes, std::size_t block) {
  const Bytes16 kRanks = {255, 254, 253, 252, 251, 250, 249, 248, 247, 246, 245, 244, 243, 242, 241, 240};
  Bytes16 text = load16(bytes + 16 * block);
  Bytes16 ends = reinterpret_cast<Bytes16>((text == '\n') | (text == '\r'));
  return ends & (kRanks - static_cast<unsigned char>(16 * block));
}

// The place that the largest of `ranks` stands for. It is gathered into
// the lowest-order byte by shifts within ever wider lanes, which holds on
// either byte order, with no branch.
inline std::size_t placeOfLargest(Bytes16 ranks) {
  ranks = greater(ranks, reinterpret_cast<Bytes16>(reinterpret_cast<Shorts8>(ranks) >> 8));
  ranks = greater(ranks, reinterpret_cast<Bytes16>(reinterpret_cast<Words4>(ranks) >> 16));
  ranks = greater(ranks, reinterpret_cast<Bytes16>(reinterpret_cast<Longs2>(ranks) >> 32));
  ranks = greater(ranks, reinterpret_cast<Bytes16>(reinterpret_cast<Whole1>(ranks) >> 64));
  return 255 - static_cast<std::size_t>(reinterpret_cast<Whole1>(ranks)[0] & 0xFF);
}

// The place of the first CR or LF among the 64 bytes at `bytes`, all of
// which must be readable; 64 or more when there is none.
inline std::size_t firstLineEndIn64(const char* bytes) {
  return placeOfLargest(greater(greater(lineEndRanks(bytes, 0), lineEndRanks(bytes, 1)),
                                greater(lineEndRanks(bytes, 2), lineEndRanks(bytes, 3))));
}

// The same among 16 bytes; 16 or more when there is none.
inline std::size_t firstLineEndIn16(const char* bytes) { return placeOfLargest(lineEndRanks(bytes, 0)); }
#else
constexpr bool kVectorLineEnds = false;

inline std::size_t firstLineEndIn(const char* bytes, std::size_t count) {
  std::size_t place = 0;
  while (place < count && bytes[place] != '\n' && bytes[place] != '\r') ++place;
  return place;
}

inline std::size_t firstLineEndIn64(const char* bytes) { return firstLineEndIn(bytes, 64); }
inline std::size_t firstLineEndIn16(const char* bytes) { return firstLineEndIn(bytes, 16); }
#endif

}  // namespace byte_blocks
