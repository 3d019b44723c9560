// SipHash as its authors define it: the text in little-endian blocks of
// eight bytes, the last one padded with zeros and the length's low byte on
// top. The key comes from std::random_device; should the system have no
// random source to give, the clock and the place of the program in memory
// stand in, which still differ from run to run.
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

struct SipState {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotate(v1, 13);
    v1 ^= v0;
    v0 = rotate(v0, 32);
    v2 += v3;
    v3 = rotate(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotate(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotate(v1, 17);
    v1 ^= v2;
    v2 = rotate(v2, 32);
  }

  void absorb(uint64_t block, int rounds) {
    v3 ^= block;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= block;
  }
};

}  // namespace

uint64_t sipHash(HashKey key, std::string_view text, int compressionRounds, int finalRounds) {
  SipState state = {key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull, key.k0 ^ 0x6c7967656e657261ull,
                    key.k1 ^ 0x7465646279746573ull};
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t whole = text.size() / 8 * 8;
  for (std::size_t at = 0; at < whole; at += 8) state.absorb(littleEndian(bytes + at, 8), compressionRounds);
  uint64_t last = littleEndian(bytes + whole, text.size() - whole) | (uint64_t{text.size() & 0xFF} << 56);
  state.absorb(last, compressionRounds);
  state.v2 ^= 0xFF;
  for (int i = 0; i < finalRounds; ++i) state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

HashKey randomHashKey() {
  try {
    std::random_device source;
    auto draw = [&source] { return (uint64_t{source()} << 32) ^ source(); };
    return {draw(), draw()};
  } catch (const std::exception&) {
    auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    auto* self = &randomHashKey;
    return {now, static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(self))};
  }
}
