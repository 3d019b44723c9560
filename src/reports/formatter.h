// The formatter: report formats and fixed texts as values that the compiler
// makes from their literals, and the one formatted print of them into byte
// buffers.
//
//   reportInto(&out, TVXS_FORMAT("║ %c │%-15s│%11d│%5d║\n"), protocol, name, size, cps);
//   reportTextInto(&out, TVXS_TEXT("╚═══╧═══════════════╧═══════════╧═════╝\n"));
//
// Each macro stands for a constant of its own site, made at compile time:
// the literal with its box and block characters (UTF-8) as their code page
// 437 bytes and every "\n" as CR LF. A format's conversions are %s, %c, %d,
// %u, %lld and %llu, with the flags "-" and "0" and a width, and %% for a
// "%"; a format with any other fails to compile, and so does a print whose
// arguments do not suit them (suits, below). A text has no conversions.
// Arguments are copied byte for byte, never translated, padded to their
// widths but never cut. Any thread may format into buffers of its own.
//
// Requires: each macro given a string literal, inside a function.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/numbers.h"

// A growing run of output bytes.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  const char* data() const { return bytes_.data(); }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }

  // Room for at least `bytes` more at the end; commit() then takes what was
  // written there.
  char* room(std::size_t bytes) {
    if (bytes_.size() - size_ <= bytes) bytes_.resize(std::max({2 * bytes_.size(), size_ + bytes + 1, kLeast}));
    return bytes_.data() + size_;
  }
  void commit(std::size_t bytes) { size_ += bytes; }
  void append(const char* text, std::size_t length) {
    std::memcpy(room(length), text, length);
    commit(length);
  }

 private:
  static constexpr std::size_t kLeast = 4096;
  std::vector<char> bytes_;
  std::size_t size_ = 0;
};

// A conversion, and its room in the layout of its format.
struct FormatField {
  unsigned long long fitsBelow = 0;  // a value (of a %s: a length) below this fits the room
  unsigned at = 0;
  unsigned room = 0;  // the width; one at least for a %c and a number
  unsigned width = 0;
  char kind = 0;  // 's', 'c', 'd', 'u', and 'D', 'U' for %lld, %llu
  bool leftAlign = false;
  bool zeroPad = false;
};

constexpr std::size_t kLayoutRoom = 320;
constexpr std::size_t kMostFields = 24;

// A format as the compiler makes it: the literal translated, each
// conversion in it as its room of blanks (zeros for a number with "0"),
// and the conversions in order.
struct FormatPlan {
  char bytes[kLayoutRoom] = {};
  std::size_t length = 0;
  FormatField fields[kMostFields] = {};
  std::size_t fieldCount = 0;
  bool wellFormed = true;  // false: a conversion it does not know, or too large
};

// A fixed text as the compiler makes it; a literal of N bytes translates
// to 2 N at most.
template <std::size_t Capacity>
struct TextBytes {
  char bytes[Capacity] = {};
  std::size_t length = 0;
  bool wellFormed = true;
};

struct Text {
  const char* bytes;
  std::size_t length;
};

namespace format_rules {

struct Glyph {
  const char* utf8;
  char cp437;
};

constexpr Glyph kGlyphs[] = {
    {"·", '\xFA'}, {"─", '\xC4'}, {"│", '\xB3'}, {"┐", '\xBF'}, {"└", '\xC0'}, {"┘", '\xD9'}, {"├", '\xC3'},
    {"┤", '\xB4'}, {"┴", '\xC1'}, {"┼", '\xC5'}, {"═", '\xCD'}, {"║", '\xBA'}, {"╔", '\xC9'}, {"╗", '\xBB'},
    {"╚", '\xC8'}, {"╝", '\xBC'}, {"╟", '\xC7'}, {"╠", '\xCC'}, {"╢", '\xB6'}, {"╣", '\xB9'}, {"╤", '\xD1'},
    {"╦", '\xCB'}, {"╧", '\xCF'}, {"╩", '\xCA'}, {"╪", '\xD8'}, {"╫", '\xD7'}, {"╬", '\xCE'}, {"▄", '\xDC'},
    {"█", '\xDB'}, {"▌", '\xDD'}, {"▐", '\xDE'}, {"■", '\xFE'},
};

template <typename Out>
constexpr void put(Out* out, char c) {
  if (out->length == sizeof out->bytes) out->wellFormed = false;
  if (out->wellFormed) out->bytes[out->length++] = c;
}

// Puts the character at `at` out, translated; the position after it.
template <typename Out, std::size_t N>
constexpr std::size_t translateCharacter(const char (&literal)[N], std::size_t at, Out* out) {
  if (literal[at] == '\n') put(out, '\r');
  for (const Glyph& glyph : kGlyphs) {
    std::size_t length = 0;
    while (glyph.utf8[length] != '\0' && literal[at + length] == glyph.utf8[length]) ++length;
    if (glyph.utf8[length] != '\0') continue;
    put(out, glyph.cp437);
    return at + length;
  }
  put(out, literal[at]);
  return at + 1;
}

// Reads the conversion that follows a "%" at `start` - 1 into `plan`; the
// position after it.
template <std::size_t N>
constexpr std::size_t readField(const char (&literal)[N], std::size_t start, FormatPlan* plan) {
  FormatField field;
  std::size_t at = start;
  for (; literal[at] == '-' || literal[at] == '0'; ++at) (literal[at] == '-' ? field.leftAlign : field.zeroPad) = true;
  for (; literal[at] >= '0' && literal[at] <= '9' && field.width < kLayoutRoom; ++at) {
    field.width = field.width * 10 + static_cast<unsigned>(literal[at] - '0');
  }
  bool wide = literal[at] == 'l' && literal[at + 1] == 'l';
  at += wide ? 2 : 0;
  field.kind = literal[at];
  bool number = field.kind == 'd' || field.kind == 'u';
  if (field.kind == '%' && at == start) {
    put(plan, '%');
  } else if (!(number || (!wide && (field.kind == 's' || field.kind == 'c'))) || field.width > kLayoutRoom ||
             plan->fieldCount == kMostFields) {
    plan->wellFormed = false;
  } else {
    if (wide) field.kind = field.kind == 'd' ? 'D' : 'U';
    field.room = field.kind == 's' || field.width > 0 ? field.width : 1;
    field.at = static_cast<unsigned>(plan->length);
    field.fitsBelow = field.kind == 's' ? field.width + 1 : field.kind == 'c' ? 256 : field.leftAlign ? 0 : 1;
    for (unsigned i = 0; i < field.room; ++i) {
      put(plan, number && field.zeroPad && !field.leftAlign ? '0' : ' ');
      if (number) field.fitsBelow = i < 19 ? field.fitsBelow * 10 : 0;
    }
    plan->fields[plan->fieldCount++] = field;
  }
  return literal[at] == '\0' ? at : at + 1;
}

}  // namespace format_rules

template <std::size_t N>
constexpr FormatPlan planOf(const char (&literal)[N]) {
  FormatPlan plan;
  for (std::size_t at = 0; literal[at] != '\0';) {
    at = literal[at] == '%' ? format_rules::readField(literal, at + 1, &plan)
                            : format_rules::translateCharacter(literal, at, &plan);
  }
  return plan;
}

template <std::size_t N>
constexpr TextBytes<2 * N> textOf(const char (&literal)[N]) {
  TextBytes<2 * N> text;
  for (std::size_t at = 0; literal[at] != '\0';) at = format_rules::translateCharacter(literal, at, &text);
  return text;
}

// The format of one print site, a type of its own, whose `Site` gives the
// literal and whose plan the compiler makes once.
template <typename Site>
struct Format {
  static constexpr FormatPlan kPlan = planOf(Site::literal());
  static_assert(kPlan.wellFormed, "conversions %s %c %d %u %lld %llu, flags - 0 and a width; and %%");
  operator const FormatPlan&() const { return kPlan; }
};

#define TVXS_FORMAT(literalText)                                     \
  ([] {                                                              \
    struct Site {                                                    \
      static constexpr const auto& literal() { return literalText; } \
    };                                                               \
    return ::Format<Site>{};                                         \
  }())

#define TVXS_TEXT(literalText)                                              \
  ([]() -> const ::Text& {                                                  \
    static constexpr auto tvxsBytes = ::textOf(literalText);                \
    static constexpr ::Text tvxsText = {tvxsBytes.bytes, tvxsBytes.length}; \
    return tvxsText;                                                        \
  }())

// Whether an argument of type T suits the conversion `kind`: a %s a const
// char* or a std::string_view, a %c a char, a %d and a %u a signed and an
// unsigned integer of at most 32 bits, a %lld and a %llu of 64 bits.
template <typename T>
constexpr bool suits(char kind) {
  constexpr bool integer = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>;
  constexpr bool text =
      std::is_same_v<T, const char*> || std::is_same_v<T, char*> || std::is_same_v<T, std::string_view>;
  switch (kind) {
    case 's': return text;
    case 'c': return std::is_same_v<T, char>;
    case 'd': return integer && std::is_signed_v<T> && sizeof(T) <= sizeof(int);
    case 'u': return integer && std::is_unsigned_v<T> && sizeof(T) <= sizeof(unsigned);
    case 'D': return integer && std::is_signed_v<T> && sizeof(T) == 8;
    case 'U': return integer && std::is_unsigned_v<T> && sizeof(T) == 8;
    default: return false;
  }
}

template <typename... Arguments>
constexpr bool argumentsFit(const FormatPlan& plan) {
  std::size_t i = 0;
  bool fit = sizeof...(Arguments) == plan.fieldCount;
  ((fit = fit && suits<Arguments>(plan.fields[i++].kind)), ...);
  return fit;
}

// An argument as a print reads it: a %s its text, any other its magnitude
// and sign (a %c its byte).
struct FormatArgument {
  std::string_view text;
  unsigned long long magnitude = 0;
  bool negative = false;
};

template <typename T>
FormatArgument formatArgument(T value) {
  if constexpr (std::is_same_v<T, char>) {
    return {{}, static_cast<unsigned char>(value), false};
  } else if constexpr (std::is_integral_v<T>) {
    auto magnitude = static_cast<unsigned long long>(value);
    return {{}, value < T{0} ? 0 - magnitude : magnitude, value < T{0}};
  } else {
    return {std::string_view(value), 0, false};
  }
}

// The arguments of a print, checked against the format of `Site`, and one
// more, so that there is one.
template <std::size_t Count>
struct FormatArguments {
  FormatArgument values[Count + 1];
};

template <typename Site, typename... Arguments>
FormatArguments<sizeof...(Arguments)> checkedArguments(Arguments... arguments) {
  static_assert(argumentsFit<Arguments...>(Format<Site>::kPlan), "the arguments do not suit the conversions");
  return {{formatArgument(arguments)..., FormatArgument{}}};
}

// The plain rule of a print, conversion by conversion: the fast path's
// fallback and its test oracle.
// REQUIRES: `arguments` suit the fields of `plan`, in order.
void formatInto(ByteBuffer* out, const FormatPlan& plan, const FormatArgument* arguments);

template <typename Site, typename... Arguments>
void reportIntoByTheRule(ByteBuffer* out, Format<Site> format, Arguments... arguments) {
  formatInto(out, format, checkedArguments<Site>(arguments...).values);
}

// The decimal digits of `value`, ending just before `end`; in 32-bit
// arithmetic, which is faster, for a value known to fit 32 bits.
void writeDigitsBefore(char* end, unsigned long long value);
void writeDigitsBefore(char* end, uint32_t value);

namespace format_rules {

// The fast path of every print, the one place for it: when each value fits
// the room of its conversion, the print is the layout with the values put
// in. The compiler knows each conversion and its room.
template <typename Site, std::size_t I>
bool fitsItsRoom(const FormatArgument& argument) {
  constexpr FormatField field = Format<Site>::kPlan.fields[I];
  if constexpr (field.kind == 's') return argument.text.size() < field.fitsBelow;
  return !argument.negative && argument.magnitude < field.fitsBelow;
}

// Most addresses and file names are 8 to 16 bytes long: two moves, which
// may overlap, copy them without a call.
inline void copyText(char* to, std::string_view text) {
  if (text.size() < 8 || text.size() > 16) {
    std::memcpy(to, text.data(), text.size());
    return;
  }
  std::memcpy(to, text.data(), 8);
  std::memcpy(to + text.size() - 8, text.data() + text.size() - 8, 8);
}

template <typename Site, std::size_t I>
void putIntoRoom(char* layout, const FormatArgument& argument) {
  constexpr FormatField field = Format<Site>::kPlan.fields[I];
  char* room = layout + field.at;
  if constexpr (field.kind == 's') {
    copyText(room + (field.leftAlign ? 0 : field.width - argument.text.size()), argument.text);
  } else if constexpr (field.kind == 'c') {
    room[field.leftAlign ? 0 : field.room - 1] = static_cast<char>(argument.magnitude);
  } else if constexpr (field.kind == 'd' || field.kind == 'u' || field.room <= 9) {  // fits 32 bits
    writeDigitsBefore(room + field.room, static_cast<uint32_t>(argument.magnitude));
  } else {
    writeDigitsBefore(room + field.room, argument.magnitude);
  }
}

template <typename Site, std::size_t... I, typename... Arguments>
bool putIntoLayout(ByteBuffer* out, std::index_sequence<I...>, Arguments... arguments) {
  constexpr const FormatPlan& plan = Format<Site>::kPlan;
  if (!(fitsItsRoom<Site, I>(formatArgument(arguments)) && ...)) return false;
  char* layout = out->room(plan.length);
  std::memcpy(layout, plan.bytes, plan.length);
  (putIntoRoom<Site, I>(layout, formatArgument(arguments)), ...);
  out->commit(plan.length);
  return true;
}

}  // namespace format_rules

// Formatted printing into `out` of `format` (TVXS_FORMAT) with `arguments`.
template <typename Site, typename... Arguments>
void reportInto(ByteBuffer* out, Format<Site> format, Arguments... arguments) {
  if (!format_rules::putIntoLayout<Site>(out, std::index_sequence_for<Arguments...>(), arguments...)) {
    formatInto(out, format, checkedArguments<Site>(arguments...).values);
  }
}

// A fixed text (TVXS_TEXT) into `out`.
inline void reportTextInto(ByteBuffer* out, const Text& text) { out->append(text.bytes, text.length); }

// A byte count truncated toward zero to 64 bits, for a "%lld".
inline long long wholeBytes(double bytes) { return static_cast<long long>(toInt64Clamped(bytes)); }
