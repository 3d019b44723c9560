// tvxs_generate_hostile_log: writes a log of one of the shapes that push
// tvxs hardest on memory or on time, in the short layout with the shortest
// lines that still count.
//
//   tvxs_generate_hostile_log OUTPUT SHAPE COUNT
//
// SHAPE:
//   addresses  COUNT sessions, each of a new address with one file
//   transfers  one session of a new address with COUNT files
//   colliding  COUNT sessions of new addresses whose hash under the zero key
//              agrees in its low bits: what an attacker would send if the
//              lookup's key could be known
//   random     COUNT sessions of new random addresses as long as those
//   rings      COUNT lines "a b Ring", the shortest event lines
//
// The same bytes for the same arguments on every machine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/keyed_hash.h"

namespace {

constexpr uint64_t kCollidingBits = 0x3FF;  // ten low bits alike

uint64_t g_state = 0x9E3779B97F4A7C15ull;

uint64_t nextRandom() {
  uint64_t z = (g_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string randomAddress() {
  uint64_t value = nextRandom();
  return std::to_string(1 + value % 6) + ":" + std::to_string(value / 7 % 30000) + "/" +
         std::to_string(value / 300000 % 30000) + "." + std::to_string(value / 1000000000 % 30000);
}

std::string collidingAddress() {
  for (;;) {
    std::string address = randomAddress();
    if ((keyedHash({0, 0}, address) & kCollidingBits) == 0) return address;
  }
}

void writeSession(std::FILE* out, const std::string& address) {
  std::fprintf(out, "a 1 Connect\na 1 Addre:%s\na 1 Z-sent 1x N c\na 1 Session\n", address.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tvxs_generate_hostile_log OUTPUT SHAPE COUNT\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const char* shape = argv[2];
  unsigned long long count = std::strtoull(argv[3], nullptr, 10);
  if (std::strcmp(shape, "addresses") == 0) {
    for (unsigned long long i = 0; i < count; ++i) writeSession(out, std::to_string(i));
  } else if (std::strcmp(shape, "transfers") == 0) {
    std::fputs("a 1 Connect\na 1 Addre:1\n", out);
    for (unsigned long long i = 0; i < count; ++i) std::fputs("a 1 Z-sent 1x N c\n", out);
    std::fputs("a 1 Session\n", out);
  } else if (std::strcmp(shape, "colliding") == 0 || std::strcmp(shape, "random") == 0) {
    bool colliding = shape[0] == 'c';
    for (unsigned long long i = 0; i < count; ++i) writeSession(out, colliding ? collidingAddress() : randomAddress());
  } else if (std::strcmp(shape, "rings") == 0) {
    for (unsigned long long i = 0; i < count; ++i) std::fputs("a b Ring\n", out);
  } else {
    std::fprintf(stderr, "tvxs_generate_hostile_log: unknown shape %s\n", shape);
    return 2;
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
