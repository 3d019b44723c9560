// The report channel: where all console and report output goes.
//
// The channel has one destination at a time: the console at start, then each
// report file in turn. Formats are written in the source with their box and
// block characters as UTF-8 and reach the destination as code page 437
// bytes, every "\n" as CR LF. Arguments (addresses, file names) are copied
// byte for byte, never translated. A report file that cannot be created or
// written loses its output (the old report stays), the run goes on, and
// the file is named once on the error stream.
//
// Output gathers in a buffer; a full one is written to the destination, by
// a writer thread when the channel was started with one, so that the
// caller does not wait for the system. Text formatted on other threads goes
// into buffers of their own (reportInto) and is handed to the channel
// whole, in order, by the thread that owns the channel; a text can also be
// handed over as the function that makes it (writeDeferred), which the
// writer thread then runs.
//
// Requires: startChannel() at the start of every run, finishChannel() at
// its end; everything but reportInto and reportTextInto on one thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#if defined(__GNUC__)
#define TVXS_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define TVXS_PRINTF_FORMAT(f, a)
#endif

extern const char kProgramTitle[];

// A growing run of output bytes.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept { swap(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    ByteBuffer taken(std::move(other));
    swap(taken);
    return *this;
  }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }

  // Room for at least `bytes` more at the end; commit() then takes what was
  // written there.
  char* room(std::size_t bytes) {
    if (capacity_ - size_ < bytes) grow(bytes);
    return bytes_.get() + size_;
  }
  void commit(std::size_t bytes) { size_ += bytes; }
  void append(const char* text, std::size_t length);

 private:
  void grow(std::size_t bytes);
  void swap(ByteBuffer& other) noexcept {
    bytes_.swap(other.bytes_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// `writeBehind`: full buffers are written by a thread of the channel's.
void startChannel(std::FILE* console, std::FILE* errors, bool writeBehind);

// Moves the channel onto a report file (report_files.h), `mode` "w" (a new
// report) or "a" (added to the report's last "w").
void openReport(const char* name, const char* mode);

// Writes out what the channel holds for its destination.
void flushChannel();

// Leaves the last destination and puts the reports in place, each whole or
// not at all. True when every report file was written in full.
bool finishChannel();

// Formatted printing with the conversions %s %c %d %u and %%, each with the
// flags "-" and "0" and a width, %d and %u also as %lld and %llu. The
// format must be a string literal: it is translated once per thread and
// found again by its address.
void report(const char* format, ...) TVXS_PRINTF_FORMAT(1, 2);

// A fixed text, a string literal, with the same translation as a format.
void reportText(const char* text);

// The same into `out`, on any thread.
void reportInto(ByteBuffer* out, const char* format, ...) TVXS_PRINTF_FORMAT(2, 3);
void reportTextInto(ByteBuffer* out, const char* text);

// Hands what `bytes` holds to the destination, after all output before it,
// and leaves `bytes` empty.
void writeBuffer(ByteBuffer* bytes);

// A text made later: `fill` appends it to the buffer it is given, on the
// writer thread when the channel has one, and it reaches the destination
// after all output before it. `fill` may use reportInto and reads nothing
// that the calling thread changes.
void writeDeferred(std::function<void(ByteBuffer*)> fill);

// The sign-off block that closes the console banner and the reports.
void writeSignOff();

// Room for the decimal text of any 64-bit integer and its NUL.
constexpr std::size_t kIntegerTextSize = 24;

// The decimal text of `value`, a "-" before a negative one, into `text` (at
// least kIntegerTextSize bytes).
void formatInteger(char* text, long long value);

// The decimal text of a byte count, truncated toward zero to 64 bits, into
// `text` (at least kIntegerTextSize bytes).
void formatBytes(char* text, double bytes);

// A byte count truncated toward zero to 64 bits, for a "%lld".
long long wholeBytes(double bytes);
