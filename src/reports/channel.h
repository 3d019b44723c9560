// The report channel: where all console and report output goes.
//
// The channel has one destination at a time: the console at start, then each
// report file in turn. Formats are written in the source with their box and
// block characters as UTF-8 and reach the destination as code page 437
// bytes, every "\n" as CR LF. Arguments (addresses, file names) are copied
// byte for byte, never translated. A report file that cannot be created or
// written loses its output, the run goes on, and the file is named once on
// the error stream when the channel leaves it.
//
// Requires: startChannel() at the start of every run, finishChannel() at
// its end.
#pragma once

#include <cstddef>
#include <cstdio>

#if defined(__GNUC__)
#define TVXS_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define TVXS_PRINTF_FORMAT(f, a)
#endif

struct RunDate {
  int year;
  int month;  // 1..12
  int day;
};

extern RunDate g_today;
extern const char* const kMonthNames[12];
extern const char kProgramTitle[];

// The month name of g_today.
const char* todayMonthName();

void startChannel(std::FILE* console, std::FILE* errors);

// Moves the channel onto a report file, `mode` "w" (create or empty) or
// "a" (append). The file left behind is closed.
void openReport(const char* name, const char* mode);

// Leaves the last destination. True when every report file was written in
// full.
bool finishChannel();

// Formatted printing with the conversions %s %c %d %u and %%, each with the
// flags "-" and "0" and a width, %d and %u also as %lld and %llu. The format must be a string literal: it is
// translated once and remembered by its address.
void report(const char* format, ...) TVXS_PRINTF_FORMAT(1, 2);

// A fixed text, a string literal, with the same translation as a format.
void reportText(const char* text);

void writeSignOff();

// The buffer all output gathers in before it is written to the destination.
constexpr std::size_t kOutputBufferSize = 1 << 20;
struct OutputBuffer {
  std::size_t used = 0;
  char bytes[kOutputBufferSize];
};
extern OutputBuffer g_output;

// Hands what the buffer holds to the destination and empties it.
void flushOutput();

// Direct writing, for the rows of row_writer.h: room for `bytes` bytes (at
// most 4096) at the returned place of the output, and then the end of what
// was written there. Inline, as every report row takes them.
inline char* reserveOutput(std::size_t bytes) {
  if (kOutputBufferSize - g_output.used < bytes) flushOutput();
  return g_output.bytes + g_output.used;
}
inline void commitOutput(const char* end) { g_output.used = static_cast<std::size_t>(end - g_output.bytes); }

// Room for the decimal text of any 64-bit integer and its NUL.
constexpr std::size_t kIntegerTextSize = 24;

// The decimal text of `value`, a "-" before a negative one, into `text` (at
// least kIntegerTextSize bytes). Returns its length.
std::size_t formatInteger(char* text, long long value);

// The decimal text of a byte count, truncated toward zero to 64 bits, into
// `text` (at least kIntegerTextSize bytes).
void formatBytes(char* text, double bytes);

// A byte count truncated toward zero to 64 bits, for a "%lld" of report():
// the number formatBytes writes. A count well inside the range, any real
// one, is converted in place.
long long clampedWholeBytes(double bytes);
inline long long wholeBytes(double bytes) {
  if (bytes > -9.0e18 && bytes < 9.0e18) return static_cast<long long>(bytes);
  return clampedWholeBytes(bytes);
}
