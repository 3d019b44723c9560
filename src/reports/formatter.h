// The formatter: formatted printing of report text into byte buffers.
//
// A print takes a format made by the compiler (format.h) and its arguments:
//
//   reportInto(&out, TVXS_FORMAT("║ %c │%-15s│%11d║\n"), protocol, name, size);
//   reportTextInto(&out, TVXS_TEXT("╚═══╧═══════════════╧═══════════╝\n"));
//
// The literal comes out as code page 437 bytes, every "\n" as CR LF; the
// arguments (addresses, file names) are copied byte for byte, never
// translated, padded to their widths but never cut. Arguments that do not
// suit the conversions do not compile. Any thread may format into buffers
// of its own; nothing is shared.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "base/numbers.h"
#include "reports/format.h"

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

// An argument as a print reads it, after argumentsFit has held its type to
// its conversion: a %c as its byte in `integer`.
union FormatArgument {
  const char* text;
  long long integer;
  unsigned long long natural;
};

// The arguments of a print, checked against `Signature`, and one more.
template <std::size_t Count>
struct FormatArguments {
  FormatArgument values[Count + 1];
};

template <FormatSignature Signature, typename... Arguments>
FormatArguments<sizeof...(Arguments)> checkedArguments(Arguments... arguments);

// What reportInto does once it has checked the arguments.
// REQUIRES: `arguments` suit the conversions of `format`, in order.
void formatInto(ByteBuffer* out, const FormatPlan& format, const FormatArgument* arguments);

// Formatted printing into `out` of `format` (TVXS_FORMAT) with `arguments`.
template <FormatSignature Signature, typename... Arguments>
void reportInto(ByteBuffer* out, const Format<Signature>& format, Arguments... arguments) {
  formatInto(out, format, checkedArguments<Signature>(arguments...).values);
}

// A fixed text (TVXS_TEXT) into `out`.
inline void reportTextInto(ByteBuffer* out, const Text& text) { out->append(text.bytes, text.length); }

// The decimal digits of `magnitude` written back from just before `end`,
// as a conversion writes a number that fits its width.
// REQUIRES: room for them before `end`.
void writeDigitsBefore(char* end, unsigned long long magnitude);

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

// ---------------------------------------------------------------- inside

template <typename Argument>
FormatArgument formatArgument(Argument argument) {
  FormatArgument read{};
  if constexpr (std::is_pointer_v<Argument>) {
    read.text = argument;
  } else if constexpr (format_rules::kIsUnsignedInteger<Argument>) {
    read.natural = argument;
  } else if constexpr (std::is_same_v<Argument, char>) {
    read.integer = static_cast<unsigned char>(argument);  // the byte, which a %c prints back
  } else {
    read.integer = argument;
  }
  return read;
}

template <FormatSignature Signature, typename... Arguments>
FormatArguments<sizeof...(Arguments)> checkedArguments(Arguments... arguments) {
  static_assert(argumentsFit<Arguments...>(Signature), "the arguments do not suit the conversions of the format");
  return {{formatArgument(arguments)..., FormatArgument{}}};
}
