// The formatter: report formats and fixed texts as values that the compiler
// makes from their literals, and the one formatted print into byte buffers.
//
//   reportInto(&out, TVXS_FORMAT("║ %c │%-15s│%11d│%5d║\n"), protocol, name, size, cps);
//   reportTextInto(&out, TVXS_TEXT("╚═══╧═══════════════╧═══════════╧═════╝\n"));
//
// Each macro stands for a constant of its own site: the literal with its box
// and block characters (UTF-8) as their code page 437 bytes and each "\n"
// as CR LF. The conversions are %s, %c, %d, %u, %lld and %llu, with the
// flags "-" and "0" and a width, and %%; a format with any other does not
// compile, nor does a print whose arguments do not suit them (kindOf). A
// text has no conversions. Arguments are copied byte for byte, padded to
// their widths, never cut. Any thread may format into buffers of its own.
//
// Requires: each macro given a string literal, inside a function.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/numbers.h"

// A growing run of output bytes.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept { *this = std::move(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }

  // Room for at least `bytes` more at the end, which commit() takes.
  char* room(std::size_t bytes) {
    if (capacity_ - size_ <= bytes) grow(bytes);
    return bytes_.get() + size_;
  }
  void commit(std::size_t bytes) { size_ += bytes; }
  void append(const char* text, std::size_t length) {
    std::memcpy(room(length), text, length);
    commit(length);
  }

 private:
  void grow(std::size_t bytes);

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A conversion, and its room in the layout of its format.
struct FormatField {
  unsigned long long fitsBelow = 0;  // a number, or the length of a %s, below this fits the room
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

// A fixed text (TVXS_TEXT), translated.
using Text = std::string_view;

namespace format_rules {

// The box and block characters in UTF-8, and their code page 437 bytes.
constexpr const char* kGlyphs[] = {"·", "─", "│", "┐", "└", "┘", "├", "┤", "┴", "┼", "═", "║", "╔", "╗", "╚", "╝",
                                   "╟", "╠", "╢", "╣", "╤", "╦", "╧", "╩", "╪", "╫", "╬", "▄", "█", "▌", "▐", "■"};
constexpr char kGlyphBytes[] =
    "\xFA\xC4\xB3\xBF\xC0\xD9\xC3\xB4\xC1\xC5\xCD\xBA\xC9\xBB\xC8\xBC"
    "\xC7\xCC\xB6\xB9\xD1\xCB\xCF\xCA\xD8\xD7\xCE\xDC\xDB\xDD\xDE\xFE";
static_assert(sizeof kGlyphBytes == std::size(kGlyphs) + 1, "a byte for every glyph");

// A plan too long for its room is not well formed.
constexpr void put(FormatPlan* plan, char c) {
  if (plan->length == kLayoutRoom) plan->wellFormed = false;
  if (plan->wellFormed) plan->bytes[plan->length++] = c;
}

// Puts the character at `text` into `plan`, translated; the text after it.
constexpr const char* translateCharacter(const char* text, FormatPlan* plan) {
  if (*text == '\n') put(plan, '\r');
  for (std::size_t glyph = 0; glyph < std::size(kGlyphs); ++glyph) {
    std::size_t length = 0;
    while (kGlyphs[glyph][length] != '\0' && text[length] == kGlyphs[glyph][length]) ++length;
    if (kGlyphs[glyph][length] != '\0') continue;
    put(plan, kGlyphBytes[glyph]);
    return text + length;
  }
  put(plan, *text);
  return text + 1;
}

// Reads the conversion (or "%") after a "%" into `plan`; the text after it.
constexpr const char* readField(const char* text, FormatPlan* plan) {
  if (*text == '%') {
    put(plan, '%');
    return text + 1;
  }
  FormatField field;
  for (; *text == '-' || *text == '0'; ++text) (*text == '-' ? field.leftAlign : field.zeroPad) = true;
  for (; *text >= '0' && *text <= '9' && field.width < kLayoutRoom; ++text) {
    field.width = field.width * 10 + static_cast<unsigned>(*text - '0');
  }
  bool wide = text[0] == 'l' && text[1] == 'l';
  text += wide ? 2 : 0;
  field.kind = *text;
  bool number = field.kind == 'd' || field.kind == 'u';
  if (!(number || (!wide && (field.kind == 's' || field.kind == 'c'))) || field.width > kLayoutRoom ||
      plan->fieldCount == kMostFields) {
    plan->wellFormed = false;
  } else {
    if (wide) field.kind = field.kind == 'd' ? 'D' : 'U';
    field.room = field.kind == 's' || field.width > 0 ? field.width : 1;
    field.at = static_cast<unsigned>(plan->length);
    field.fitsBelow = field.kind == 's' ? field.width + 1 : field.kind == 'c' ? 256 : field.leftAlign ? 0 : 1;
    for (unsigned i = 0; i < field.room; ++i) {
      put(plan, number && field.zeroPad && !field.leftAlign ? '0' : ' ');
      if (number) field.fitsBelow = std::min(field.fitsBelow * 10, 1ULL << 32);  // 10^room, in 32 bits
    }
    plan->fields[plan->fieldCount++] = field;
  }
  return *text == '\0' ? text : text + 1;
}

template <std::size_t Length>
constexpr std::array<char, Length + 1> textBytes(const FormatPlan& plan) {
  std::array<char, Length + 1> bytes = {};
  for (std::size_t i = 0; i < Length; ++i) bytes[i] = plan.bytes[i];
  return bytes;
}

}  // namespace format_rules

// The plan of `literal`; that of a text, without `conversions`, has no
// fields, and a "%" in it is printed as it is.
constexpr FormatPlan planOf(const char* literal, bool conversions = true) {
  FormatPlan plan;
  while (*literal != '\0') {
    literal = conversions && *literal == '%' ? format_rules::readField(literal + 1, &plan)
                                             : format_rules::translateCharacter(literal, &plan);
  }
  return plan;
}

// The format of one print site, whose plan the compiler makes once.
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

#define TVXS_TEXT(literalText)                                                              \
  ([]() -> const ::Text& {                                                                  \
    static constexpr ::FormatPlan tvxsPlan = ::planOf(literalText, false);                  \
    static_assert(tvxsPlan.wellFormed, "a text that fits a layout");                        \
    static constexpr auto tvxsBytes = ::format_rules::textBytes<tvxsPlan.length>(tvxsPlan); \
    static constexpr ::Text tvxsText = {tvxsBytes.data(), tvxsPlan.length};                 \
    return tvxsText;                                                                        \
  }())

// The conversion that an argument of type T suits: a %s a const char* or a
// std::string_view, a %c a char, a %d or %u an integer of up to 32 bits, a
// %lld or %llu one of 64 (signed or not as the conversion); 0 for none.
template <typename T>
constexpr char kindOf() {
  if (std::is_same_v<T, const char*> || std::is_same_v<T, char*> || std::is_same_v<T, std::string_view>) return 's';
  if (std::is_same_v<T, char>) return 'c';
  if (!std::is_integral_v<T> || std::is_same_v<T, bool> || (sizeof(T) > 4 && sizeof(T) != 8)) return 0;
  if (sizeof(T) == 8) return std::is_signed_v<T> ? 'D' : 'U';
  return std::is_signed_v<T> ? 'd' : 'u';
}

template <typename... Arguments>
constexpr bool argumentsFit(const FormatPlan& plan) {
  std::size_t i = 0;
  bool fit = sizeof...(Arguments) == plan.fieldCount;
  ((fit = fit && kindOf<Arguments>() == plan.fields[i++].kind), ...);
  return fit;
}

// An argument as a print reads it: a %s its text, any other its magnitude
// and sign.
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
template <typename Site, typename... Arguments>
std::array<FormatArgument, sizeof...(Arguments) + 1> checkedArguments(Arguments... arguments) {
  static_assert(argumentsFit<Arguments...>(Format<Site>::kPlan), "the arguments do not suit the conversions");
  return {formatArgument(arguments)..., FormatArgument{}};
}

// The plain rule of a print, conversion by conversion: the fast path's
// fallback and its test oracle.
// REQUIRES: `arguments` suit the fields of `plan`, in order.
void formatInto(ByteBuffer* out, const FormatPlan& plan, const FormatArgument* arguments);

// The decimal digits of `value`, ending just before `end`.
void writeDigitsBefore(char* end, uint32_t value);

namespace format_rules {

// The fast path of every print, the one place for it: when each value fits
// the room of its conversion, the print is the layout with the values put in.
template <typename Site, std::size_t I>
bool fitsItsRoom(const FormatArgument& argument) {
  constexpr FormatField field = Format<Site>::kPlan.fields[I];
  if constexpr (field.kind == 's') return argument.text.size() < field.fitsBelow;
  return !argument.negative && argument.magnitude < field.fitsBelow;
}

// Most addresses and file names are 8 to 16 bytes: two moves, which may overlap.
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
  } else {
    writeDigitsBefore(room + field.room, static_cast<uint32_t>(argument.magnitude));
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
    formatInto(out, format, checkedArguments<Site>(arguments...).data());
  }
}

// A fixed text (TVXS_TEXT) into `out`.
inline void reportTextInto(ByteBuffer* out, const Text& text) { out->append(text.data(), text.size()); }

// A byte count truncated toward zero to 64 bits, for a "%lld".
inline long long wholeBytes(double bytes) { return static_cast<long long>(toInt64Clamped(bytes)); }
