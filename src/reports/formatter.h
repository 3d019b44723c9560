// The formatter: formatted printing of report text into byte buffers.
//
// Formats are written in the source with their box and block characters as
// UTF-8 and come out as code page 437 bytes, every "\n" as CR LF; the
// arguments (addresses, file names) are copied byte for byte, never
// translated. Any thread may format into buffers of its own.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <memory>
#include <utility>

#include "base/numbers.h"

#if defined(__GNUC__)
#define TVXS_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define TVXS_PRINTF_FORMAT(f, a)
#endif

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

// Formatted printing into `out` with the conversions %s %c %d %u and %%,
// each with the flags "-" and "0" and a width, %d and %u also as %lld and
// %llu; padded, never cut. The format must be a string literal: it is
// translated once per thread and found again by its address.
void reportInto(ByteBuffer* out, const char* format, ...) TVXS_PRINTF_FORMAT(2, 3);
void formatInto(ByteBuffer* out, const char* format, std::va_list args);

// A fixed text, a string literal, with the same translation as a format.
void reportTextInto(ByteBuffer* out, const char* text);

// Room for the decimal text of any 64-bit integer and its NUL.
constexpr std::size_t kIntegerTextSize = 24;

// The decimal text of `value`, a "-" before a negative one, into `text` (at
// least kIntegerTextSize bytes).
void formatInteger(char* text, long long value);

// The decimal text of a byte count, truncated toward zero to 64 bits, into
// `text` (at least kIntegerTextSize bytes).
void formatBytes(char* text, double bytes);

// A byte count truncated toward zero to 64 bits, for a "%lld".
inline long long wholeBytes(double bytes) { return static_cast<long long>(toInt64Clamped(bytes)); }
