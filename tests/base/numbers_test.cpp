/*
 * Checks three narrowing conversions against tables of inputs and expected results. wrap16 reduces
 * its value modulo 2^16, while toInt16Clamped and toInt64Clamped drop the fraction and then stop
 * at the ends of the target range. Each test walks its own table and streams the input into the
 * failure message, so a failing row names itself.
 */
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

TEST(Wrap16, KeepsTheLowSixteenBitsAsASignedNumber) {
  struct Case {
    int64_t value;
    int16_t wrapped;
  };
  // 40000 has bit 15 set, so it reads as 40000 - 65536 = -25536; 0x12345 just loses its bit 16.
  const Case cases[] = {
      {0, 0},
      {1, 1},
      {-1, -1},
      {32767, 32767},
      {32768, -32768},
      {40000, -25536},
      {65535, -1},
      {65536, 0},
      {65537, 1},
      {-32768, -32768},
      {-32769, 32767},
      {-65536, 0},
      {0x12345, 0x2345},
      {INT64_MAX, -1},
      {INT64_MIN, 0},
      {INT64_MIN + 0x8000, -32768},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap16(c.value), c.wrapped) << c.value;
}

TEST(ToInt16Clamped, TruncatesTowardZeroAndClampsToTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int16_t result;
  };
  // NaN compares false with every number, so it needs a defined answer of its own: the lower
  // bound, as for -inf.
  const Case cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {1750.9, 1750},
      {-1.9, -1},
      {-0.9, 0},
      {0.9, 0},
      // Whole parts just inside the range are kept, those just outside clamped.
      {32767.0, 32767},
      {32767.9, 32767},
      {32768.0, 32767},
      {-32768.0, -32768},
      {-32768.9, -32768},
      {-32769.0, -32768},
      {40000.0, 32767},
      {-40000.0, -32768},
      {1e300, 32767},
      {-1e300, -32768},
      {inf, 32767},
      {-inf, -32768},
      {std::nan(""), -32768},
  };
  for (const Case& c : cases) EXPECT_EQ(toInt16Clamped(c.value), c.result) << c.value;
}

TEST(ToInt64Clamped, TruncatesTowardZeroAndClampsToTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  // INT64_MAX is 2^63 - 1, which no double holds; converted, it rounds up to this value, already
  // one past the range.
  const double twoTo63 = 9223372036854775808.0;
  const double belowTwoTo63 = std::nextafter(twoTo63, 0.0);  // 2^63 - 1024, the largest double below 2^63
  struct Case {
    double value;
    int64_t result;
  };
  // -2^63 is itself in range; the next double below it is 2048 further down and gets clamped.
  const Case cases[] = {
      {0.0, 0},
      {-2.5, -2},
      {2.5, 2},
      {3000000000.7, 3000000000LL},
      {-3000000000.7, -3000000000LL},
      {belowTwoTo63, 9223372036854774784LL},
      {-belowTwoTo63, -9223372036854774784LL},
      {twoTo63, INT64_MAX},
      {-twoTo63, INT64_MIN},
      {std::nextafter(-twoTo63, -inf), INT64_MIN},
      {1e30, INT64_MAX},
      {-1e30, INT64_MIN},
      {inf, INT64_MAX},
      {-inf, INT64_MIN},
      {std::nan(""), INT64_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(toInt64Clamped(c.value), c.result) << c.value;
}

}  // namespace
