// The integer conversions that every subsystem shares: the 16-bit wrap of
// the system's counters, times and speeds, and the truncation of a
// floating-point figure toward zero into an integer range.
//
// A figure out of the target range is clamped to it (a NaN goes to the
// lowest value), so that no conversion is ever undefined, whatever the log
// holds.
#pragma once

#include <cstdint>

// The low 16 bits of `value`, read as a signed number.
inline int16_t wrap16(int64_t value) {
  int low = static_cast<int>(static_cast<uint64_t>(value) & 0xFFFFu);
  return static_cast<int16_t>(low <= 0x7FFF ? low : low - 0x10000);
}

// A 16-bit counter as the reports print it: its bits read without a sign.
inline unsigned asUnsigned16(int16_t value) { return static_cast<uint16_t>(value); }

// `value` truncated toward zero and clamped to the 16-bit range.
inline int16_t toInt16Clamped(double value) {
  if (!(value > -32769.0)) return INT16_MIN;
  if (value >= 32768.0) return INT16_MAX;
  return static_cast<int16_t>(value);
}

// `value` truncated toward zero and clamped to the 64-bit range.
inline int64_t toInt64Clamped(double value) {
  if (!(value >= -9223372036854775808.0)) return INT64_MIN;
  if (value >= 9223372036854775808.0) return INT64_MAX;
  return static_cast<int64_t>(value);
}
