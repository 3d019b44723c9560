// Report rows written straight into the channel's buffer, byte for byte what
// report() prints for the same format and values.
//
// A row's format is a printf-style literal, kept as the row's layout.
// rowLayout() translates it at compile time as the channel translates a
// format (glyphs to code page 437, "\n" to CR LF) and cuts it into literal
// runs and conversions (%s %c %d, with "-", "0", a width, and "ll" for %d).
// writeRow<layout>(values...) then copies each run whole and writes each
// value with the width and flags of its conversion fixed at compile time:
// a number that fits its column is written backwards into it over a block
// of padding, a text is copied and padded with a block of spaces. Where the
// machine's byte order allows, a number below 10^8 is built instead as its
// digit bytes in one 64-bit word by multiplications alone, its leading
// zeros blanked with a mask: no branch depends on how many digits it has.
// Values of another shape (negative, wider than their column) take the
// channel's general writer; a row too long for the buffer goes through
// report().
//
// Requires: the channel started (startChannel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "intake/byte_blocks.h"
#include "reports/channel.h"

// The usual shape of a value, so that the compiler lays its path out
// straight and the fallback aside.
#if defined(__GNUC__)
#define TVXS_USUAL(condition) __builtin_expect(static_cast<bool>(condition), 1)
#else
#define TVXS_USUAL(condition) (condition)
#endif

namespace row_writer {

// Short pieces are written as one whole block of this many bytes, of which
// only the first ones count; every reservation has a block of room behind.
constexpr std::size_t kCopyBlock = 16;
// The longest row written in place; longer ones go through report().
constexpr std::size_t kMaxDirectRow = 4096;
// The decimal text of any 64-bit integer, sign included.
constexpr std::size_t kMaxNumberText = 20;

struct Glyph {
  uint32_t codePoint;
  char cp437;
};

constexpr Glyph kGlyphs[] = {
    {0x00B7, '\xFA'}, {0x2500, '\xC4'}, {0x2502, '\xB3'}, {0x2510, '\xBF'}, {0x2514, '\xC0'}, {0x2518, '\xD9'},
    {0x251C, '\xC3'}, {0x2524, '\xB4'}, {0x252C, '\xC2'}, {0x2534, '\xC1'}, {0x253C, '\xC5'}, {0x2550, '\xCD'},
    {0x2551, '\xBA'}, {0x2554, '\xC9'}, {0x2557, '\xBB'}, {0x255A, '\xC8'}, {0x255D, '\xBC'}, {0x255F, '\xC7'},
    {0x2560, '\xCC'}, {0x2562, '\xB6'}, {0x2563, '\xB9'}, {0x2564, '\xD1'}, {0x2566, '\xCB'}, {0x2567, '\xCF'},
    {0x2569, '\xCA'}, {0x256A, '\xD8'}, {0x256B, '\xD7'}, {0x256C, '\xCE'}, {0x2584, '\xDC'}, {0x2588, '\xDB'},
    {0x258C, '\xDD'}, {0x2590, '\xDE'}, {0x25A0, '\xFE'},
};

constexpr char toCodePage437(uint32_t codePoint) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.codePoint == codePoint) return glyph.cp437;
  }
  return '?';
}

// The code page 437 byte of the UTF-8 character that starts at `p`, a byte
// of 0x80 or more, and the number of bytes it takes.
struct DecodedGlyph {
  char cp437;
  std::size_t length;
};

constexpr DecodedGlyph decodeGlyph(const char* p) {
  unsigned lead = static_cast<unsigned char>(p[0]);
  std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  uint32_t codePoint = lead & (0x3Fu >> extra);
  std::size_t i = 1;
  for (; i <= extra && (static_cast<unsigned char>(p[i]) & 0xC0u) == 0x80u; ++i) {
    codePoint = (codePoint << 6) | (static_cast<unsigned char>(p[i]) & 0x3Fu);
  }
  return {toCodePage437(codePoint), i};
}

// "00" to "99": two digits per division.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of `value` so that they end just before `end`;
// returns where they start.
template <typename Unsigned>
inline char* writeDigitsBefore(char* end, Unsigned value) {
  char* p = end;
  while (value >= 100) {
    const char* pair = kDigitPairs + std::size_t{2} * static_cast<std::size_t>(value % 100);
    value /= 100;
    p -= 2;
    std::memcpy(p, pair, 2);
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + std::size_t{2} * static_cast<std::size_t>(value), 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  return p;
}

// As above, after a "-" when `negative`; values that fit 32 bits, nearly
// all, take the cheaper 32-bit divisions.
inline char* writeDigitsBefore(char* end, unsigned long long magnitude, bool negative) {
  char* p = end;
  while (magnitude > 0xFFFFFFFFull) {
    const char* pair = kDigitPairs + std::size_t{2} * static_cast<std::size_t>(magnitude % 100);
    magnitude /= 100;
    p -= 2;
    std::memcpy(p, pair, 2);
  }
  p = writeDigitsBefore(p, static_cast<uint32_t>(magnitude));
  if (negative) *--p = '-';
  return p;
}

// Digits and text lengths in 64-bit words; elsewhere the loops below.
constexpr bool kWordBlocks = byte_blocks::kBlocksFindFirst;

// The decimal digits of `value`, leading zeros included, as byte values 0
// to 9 in memory order, split in lanes of one word: four digits into their
// two pairs and then the digits of each pair. A division is a
// multiplication and a shift, exact for the values a lane holds (below
// 10^4, below 100); the remainder moves up its lane and the quotient stays
// in its lower half, (x - q * d) << s | q, in one step: (x << s) - q * ((d << s) - 1).
inline uint64_t fourDigits(uint32_t value) {
  uint64_t x = value;
  uint64_t hundreds = (x * 10486) >> 20;
  x = (x << 16) - hundreds * ((uint64_t{100} << 16) - 1);
  uint64_t tens = ((x * 103) >> 10) & 0x000F000Full;
  return (x << 8) - tens * ((uint64_t{10} << 8) - 1);
}

// Eight digits of a value below 10^8: first its two halves of four digits,
// side by side.
inline uint64_t eightDigits(uint32_t value) {
  uint64_t x = value;
  uint64_t halves = (x * 109951163) >> 40;
  x = (x << 32) - halves * ((uint64_t{10000} << 32) - 1);
  uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007Full;
  x = (x << 16) - hundreds * ((uint64_t{100} << 16) - 1);
  uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000Full;
  return (x << 8) - tens * ((uint64_t{10} << 8) - 1);
}

// The last `Digits` (1 to 8) digits of `value`, which has no more. Five
// and six digits, the speeds of transfers and connections, are their first
// one or two digits before four.
template <std::size_t Digits>
inline uint64_t lastDigits(uint32_t value) {
  if constexpr (Digits <= 4) {
    return fourDigits(value) >> (8 * (4 - Digits));
  } else if constexpr (Digits <= 6) {
    uint64_t high = (uint64_t{value} * 109951163) >> 40;
    uint64_t low = fourDigits(static_cast<uint32_t>(value - high * 10000));
    if constexpr (Digits == 6) {
      uint64_t tens = (high * 103) >> 10;
      high = (high << 8) - tens * ((uint64_t{10} << 8) - 1);
    }
    return high | low << (8 * (Digits - 4));
  } else {
    return eightDigits(value) >> (8 * (8 - Digits));
  }
}

// The field of width `Width` (at least 1) of a value below 10^min(Width, 8),
// right-aligned, written as one word. The zeros before the first digit
// that is not zero (the last digit always shows) become spaces unless the
// field is zero-padded: the bits up to the lowest set bit of the digits
// fill every byte before that digit, and no digit below 10 has bit 4 set,
// so taking 0x10 from those bytes turns their "0" into " ". Writes up to 16
// bytes from `out` on; those past the field are left for what follows to
// overwrite.
template <std::size_t Width, bool ZeroPad>
inline void writeDigitWord(char* out, uint32_t value) {
  constexpr std::size_t kDigits = Width < 8 ? Width : 8;
  uint64_t digits = lastDigits<kDigits>(value);
  uint64_t text = digits + byte_blocks::kEveryByte * '0';
  if constexpr (!ZeroPad) {
    uint64_t shown = digits | uint64_t{1} << (8 * (kDigits - 1));
    text -= (shown ^ (shown - 1)) & (byte_blocks::kEveryByte * 0x10);
  }
  if constexpr (Width > 8) std::memset(out, ZeroPad ? '0' : ' ', Width - 8);
  std::memcpy(out + (Width - kDigits), &text, sizeof text);
}

struct Conversion {
  bool leftAlign = false;
  bool zeroPad = false;
  bool longLong = false;  // "ll": a 64-bit argument
  std::size_t width = 0;
  char kind = '\0';  // 's', 'c', 'd' or 'u'; '\0' after the last literal run
};

// The field of a number at `out`, padded as a text field is padded, a "-"
// before the zeros of a zero-padded negative number; `out` has room for
// max(width, 20) bytes. Returns the end of the field.
char* writeNumberField(char* out, const Conversion& conversion, unsigned long long magnitude, bool negative);

// A translated row format; N is the size of the format literal, which no
// translation outgrows by more than its line ends.
template <std::size_t N>
struct RowLayout {
  const char* format = nullptr;
  char bytes[2 * N] = {};
  std::size_t runStart[N + 1] = {};  // run i stands before conversion i
  std::size_t runLength[N + 1] = {};
  Conversion fields[N] = {};
  std::size_t fieldCount = 0;
  std::size_t literalBytes = 0;
  bool valid = true;  // only conversions a row can carry
};

// Reads the conversion after a "%" as the channel does; false for a kind a
// row does not carry.
template <std::size_t N>
constexpr bool readRowConversion(const char (&format)[N], std::size_t* i, Conversion* conversion) {
  std::size_t p = *i;
  for (; format[p] == '-' || format[p] == '0'; ++p)
    (format[p] == '-' ? conversion->leftAlign : conversion->zeroPad) = true;
  for (; format[p] >= '0' && format[p] <= '9'; ++p) {
    conversion->width = conversion->width * 10 + static_cast<std::size_t>(format[p] - '0');
  }
  if (format[p] == 'l' && format[p + 1] == 'l' && format[p + 2] == 'd') {
    conversion->longLong = true;
    p += 2;
  }
  conversion->kind = format[p];
  *i = p + 1;
  return conversion->kind == 's' || conversion->kind == 'c' || conversion->kind == 'd';
}

template <std::size_t N>
constexpr RowLayout<N> rowLayout(const char (&format)[N]) {
  RowLayout<N> layout;
  layout.format = format;
  std::size_t used = 0;
  std::size_t runStart = 0;
  std::size_t i = 0;
  while (i + 1 < N) {
    unsigned char c = static_cast<unsigned char>(format[i]);
    if (c == '%') {
      ++i;
      Conversion& conversion = layout.fields[layout.fieldCount];
      if (!readRowConversion(format, &i, &conversion)) layout.valid = false;
      layout.runStart[layout.fieldCount] = runStart;
      layout.runLength[layout.fieldCount] = used - runStart;
      ++layout.fieldCount;
      runStart = used;
    } else if (c == '\n') {
      layout.bytes[used++] = '\r';
      layout.bytes[used++] = '\n';
      ++i;
    } else if (c < 0x80) {
      layout.bytes[used++] = format[i++];
    } else {
      DecodedGlyph glyph = decodeGlyph(format + i);
      layout.bytes[used++] = glyph.cp437;
      i += glyph.length;
    }
  }
  layout.runStart[layout.fieldCount] = runStart;
  layout.runLength[layout.fieldCount] = used - runStart;
  layout.literalBytes = used;
  return layout;
}

// A text value with its length; `readable` bytes from its start may be read
// whatever its length (the size of its buffer), so that a short text can be
// copied as a whole column.
struct TextValue {
  const char* text;
  std::size_t length;
  std::size_t readable;
};

}  // namespace row_writer

// A text of which `readable` bytes from its start may be read, its NUL and
// what follows it included: a text kept in a buffer larger than itself.
struct ReadableText {
  const char* text;
  std::size_t readable;
};

namespace row_writer {

// A value as its field takes it: texts with their lengths, characters and
// numbers as they are.
template <typename T>
inline auto rowValue(const T& value) {
  if constexpr (std::is_array_v<T>) {
    static_assert(std::is_same_v<std::remove_extent_t<T>, char>, "a text is a char array or pointer");
    return TextValue{value, std::strlen(value), sizeof value};
  } else if constexpr (std::is_same_v<T, ReadableText>) {
    return TextValue{value.text, std::strlen(value.text), value.readable};
  } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    std::size_t length = std::strlen(value);
    return TextValue{value, length, length};
  } else {
    static_assert(std::is_integral_v<T>, "a row value is a text, a character or a number");
    return value;
  }
}

// A value as report() takes it, for a row too long to be written in place.
inline const char* reportArgument(const TextValue& value) { return value.text; }
template <typename Integer>
inline Integer reportArgument(Integer value) {
  return value;
}

// The most bytes field I of the layout can take with `value`.
template <const auto& Layout, std::size_t I>
constexpr std::size_t fieldRoom(const TextValue& value) {
  return value.length > Layout.fields[I].width ? value.length : Layout.fields[I].width;
}
template <const auto& Layout, std::size_t I, typename Integer>
constexpr std::size_t fieldRoom(Integer) {
  return Layout.fields[I].width > kMaxNumberText ? Layout.fields[I].width : kMaxNumberText;
}

constexpr char kSpaces[kCopyBlock + 1] = "                ";
constexpr char kZeros[kCopyBlock + 1] = "0000000000000000";

// Each kind of field has a usual shape, tested by isUsual(), which
// writeUsual() writes with no branch of its own; writeField() writes any.
// A row whose fields are all usual takes one test for all of them.

// A text shorter than its column of at most kCopyBlock: the column is
// padded as a block.
template <const auto& Layout, std::size_t I>
constexpr bool kHasShortText = Layout.fields[I].width > 0 && Layout.fields[I].width <= kCopyBlock;

template <const auto& Layout, std::size_t I>
inline char* writeAnyText(char* out, const TextValue& value) {
  constexpr Conversion kField = Layout.fields[I];
  std::size_t padding = value.length < kField.width ? kField.width - value.length : 0;
  std::memset(kField.leftAlign ? out + value.length : out, ' ', padding);
  std::memcpy(kField.leftAlign ? out : out + padding, value.text, value.length);
  return out + padding + value.length;
}

template <const auto& Layout, std::size_t I>
inline bool isUsual(const TextValue& value) {
  static_assert(Layout.fields[I].kind == 's', "a text needs a %s");
  if constexpr (kHasShortText<Layout, I>) return value.length < Layout.fields[I].width;
  return true;
}

template <const auto& Layout, std::size_t I>
inline char* writeUsual(char* out, const TextValue& value) {
  constexpr Conversion kField = Layout.fields[I];
  if constexpr (kHasShortText<Layout, I>) {
    if constexpr (kField.leftAlign) {
      // The whole column is copied where the text's buffer allows, and
      // what stands behind the text is blanked with one block.
      if (value.readable >= kField.width) {
        std::memcpy(out, value.text, kField.width);
      } else {
        std::memcpy(out, value.text, value.length);
      }
      std::memcpy(out + value.length, kSpaces, kCopyBlock);
    } else {
      std::memcpy(out, kSpaces, kCopyBlock);
      std::memcpy(out + kField.width - value.length, value.text, value.length);
    }
    return out + kField.width;
  } else {
    return writeAnyText<Layout, I>(out, value);
  }
}

template <const auto& Layout, std::size_t I>
inline char* writeField(char* out, const TextValue& value) {
  if (TVXS_USUAL((isUsual<Layout, I>(value)))) return writeUsual<Layout, I>(out, value);
  return writeAnyText<Layout, I>(out, value);
}

template <const auto& Layout, std::size_t I>
inline bool isUsual(char) {
  static_assert(Layout.fields[I].kind == 'c' && Layout.fields[I].width <= 1, "a character needs a %c");
  return true;
}

template <const auto& Layout, std::size_t I>
inline char* writeUsual(char* out, char c) {
  *out = c;
  return out + 1;
}

template <const auto& Layout, std::size_t I>
inline char* writeField(char* out, char c) {
  return writeUsual<Layout, I>(out, c);
}

// 10 to the power of `exponent`, for the widths a number can fill.
constexpr unsigned long long powerOfTen(std::size_t exponent) {
  unsigned long long power = 1;
  for (std::size_t i = 0; i < exponent; ++i) power *= 10;
  return power;
}

// A number that fills at most its right-aligned column of at most
// kCopyBlock: the padding goes in as one block and the digits over it.
template <const auto& Layout, std::size_t I>
constexpr bool kHasShortNumber =
    !Layout.fields[I].leftAlign && Layout.fields[I].width > 0 && Layout.fields[I].width <= kCopyBlock;
// Of those, the ones written as one word of digits: all but the
// zero-padded pairs of the times, which a table gives whole.
template <const auto& Layout, std::size_t I>
constexpr bool kHasDigitWord =
    kWordBlocks&& kHasShortNumber<Layout, I> && !(Layout.fields[I].width == 2 && Layout.fields[I].zeroPad);

// A negative value, as unsigned, is past every limit.
template <typename Integer>
inline unsigned long long asUnsigned(Integer value) {
  return static_cast<unsigned long long>(static_cast<long long>(value));
}

// The most that the usual shape of a number field holds.
template <const auto& Layout, std::size_t I>
constexpr unsigned long long usualLimit() {
  constexpr std::size_t kWidth = Layout.fields[I].width;
  return powerOfTen(kHasDigitWord<Layout, I> && kWidth > 8 ? 8 : kWidth);
}

template <const auto& Layout, std::size_t I, typename Integer>
inline char* writeAnyNumber(char* out, Integer value) {
  long long wide = value;
  unsigned long long magnitude =
      wide < 0 ? 0ull - static_cast<unsigned long long>(wide) : static_cast<unsigned long long>(wide);
  return writeNumberField(out, Layout.fields[I], magnitude, wide < 0);
}

// Digits written backwards over a block of padding, or a table's pair.
template <const auto& Layout, std::size_t I, typename Integer>
inline char* writeDigitsOverPadding(char* out, Integer value) {
  constexpr Conversion kField = Layout.fields[I];
  if constexpr (kField.width == 2) {
    std::memcpy(out, kDigitPairs + 2 * static_cast<std::size_t>(value), 2);
  } else if constexpr (powerOfTen(kField.width) <= 0xFFFFFFFFull) {
    std::memcpy(out, kField.zeroPad ? kZeros : kSpaces, kCopyBlock);
    writeDigitsBefore(out + kField.width, static_cast<uint32_t>(value));
  } else {
    std::memcpy(out, kField.zeroPad ? kZeros : kSpaces, kCopyBlock);
    writeDigitsBefore(out + kField.width, static_cast<unsigned long long>(value), false);
  }
  return out + kField.width;
}

template <const auto& Layout, std::size_t I, typename Integer,
          typename = std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, char>>>
inline bool isUsual(Integer value) {
  constexpr Conversion kField = Layout.fields[I];
  static_assert(kField.kind == 'd', "a number needs a %d");
  static_assert(kField.longLong ? std::is_same_v<Integer, long long>
                                : std::is_signed_v<Integer> && sizeof(Integer) <= sizeof(int),
                "%d takes an int, %lld a long long");
  if constexpr (kHasShortNumber<Layout, I>) return asUnsigned(value) < usualLimit<Layout, I>();
  return true;
}

template <const auto& Layout, std::size_t I, typename Integer,
          typename = std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, char>>>
inline char* writeUsual(char* out, Integer value) {
  constexpr Conversion kField = Layout.fields[I];
  if constexpr (kHasDigitWord<Layout, I>) {
    writeDigitWord<kField.width, kField.zeroPad>(out, static_cast<uint32_t>(value));
    return out + kField.width;
  } else if constexpr (kHasShortNumber<Layout, I>) {
    return writeDigitsOverPadding<Layout, I>(out, value);
  } else {
    return writeAnyNumber<Layout, I>(out, value);
  }
}

template <const auto& Layout, std::size_t I, typename Integer,
          typename = std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, char>>>
inline char* writeField(char* out, Integer value) {
  if (TVXS_USUAL((isUsual<Layout, I>(value)))) return writeUsual<Layout, I>(out, value);
  // Past the word of digits, a column wider than 8 may still hold it.
  if constexpr (kHasDigitWord<Layout, I> && Layout.fields[I].width > 8) {
    if (asUnsigned(value) < powerOfTen(Layout.fields[I].width)) return writeDigitsOverPadding<Layout, I>(out, value);
  }
  return writeAnyNumber<Layout, I>(out, value);
}

template <const auto& Layout, std::size_t I>
inline char* writeRun(char* out) {
  std::memcpy(out, Layout.bytes + Layout.runStart[I], Layout.runLength[I]);
  return out + Layout.runLength[I];
}

template <const auto& Layout, std::size_t... I, typename... Values>
inline void writeFields(std::index_sequence<I...>, const Values&... values) {
  std::size_t room = Layout.literalBytes + (std::size_t{0} + ... + fieldRoom<Layout, I>(values)) + kCopyBlock;
  if (!TVXS_USUAL(room <= kMaxDirectRow)) {
    report(Layout.format, reportArgument(values)...);
    return;
  }
  char* out = reserveOutput(room);
  // All tests are made, with no jump between them, and their results joined.
  if (TVXS_USUAL((1u & ... & static_cast<unsigned>(isUsual<Layout, I>(values))) != 0)) {
    ((out = writeUsual<Layout, I>(writeRun<Layout, I>(out), values)), ...);
  } else {
    ((out = writeField<Layout, I>(writeRun<Layout, I>(out), values)), ...);
  }
  commitOutput(writeRun<Layout, sizeof...(I)>(out));
}

}  // namespace row_writer

using row_writer::rowLayout;

// Prints one row of `layout` (a constexpr rowLayout of the row's format)
// with the given values, one per conversion, as report(format, values...)
// would.
template <const auto& Layout, typename... Args>
void writeRow(const Args&... args) {
  static_assert(Layout.valid, "a row carries %s, %c, %d and %lld only");
  static_assert(sizeof...(Args) == Layout.fieldCount, "one value per conversion");
  row_writer::writeFields<Layout>(std::make_index_sequence<sizeof...(Args)>(), row_writer::rowValue(args)...);
}
