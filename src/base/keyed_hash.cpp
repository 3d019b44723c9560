// SipHash as its authors define it, one round per block and three at the
// end: the text in little-endian blocks of eight bytes, the last one padded
// with zeros and the length's low byte on top; a round is two half rounds.
// The key comes from std::random_device, or where the system has no random
// source, from the clock and the place of the program in memory.
#include "base/keyed_hash.h"

#include <chrono>
#include <random>

namespace {

uint64_t rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

uint64_t littleEndian(const unsigned char* bytes, std::size_t count) {
  uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value |= uint64_t{bytes[i]} << (8 * i);
  return value;
}

void halfRound(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d, int s, int t) {
  a += b;
  c += d;
  b = rotate(b, s) ^ a;
  d = rotate(d, t) ^ c;
  a = rotate(a, 32);
}

}  // namespace

uint64_t keyedHash(HashKey key, std::string_view text) {
  uint64_t v0 = key.k0 ^ 0x736f6d6570736575ull, v1 = key.k1 ^ 0x646f72616e646f6dull;
  uint64_t v2 = key.k0 ^ 0x6c7967656e657261ull, v3 = key.k1 ^ 0x7465646279746573ull;
  auto round = [&] {
    halfRound(v0, v1, v2, v3, 13, 16);
    halfRound(v2, v1, v0, v3, 17, 21);
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t whole = text.size() / 8 * 8;
  for (std::size_t at = 0; at <= whole; at += 8) {
    uint64_t block = at < whole ? littleEndian(bytes + at, 8)
                                : littleEndian(bytes + at, text.size() - at) | (uint64_t{text.size() & 0xFF} << 56);
    v3 ^= block;
    round();
    v0 ^= block;
  }
  v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

HashKey randomHashKey() {
  try {
    std::random_device source;
    auto draw = [&source] { return (uint64_t{source()} << 32) ^ source(); };
    return {draw(), draw()};
  } catch (const std::exception&) {
    auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return {now, static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(&randomHashKey))};
  }
}
