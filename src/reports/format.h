// Report formats and fixed texts as values, made by the compiler from their
// literals.
//
// A print site names its literal through a macro that keeps it in place:
//
//   report(TVXS_FORMAT("║%-16s│%8lld║\n"), address, bytes);
//   reportText(TVXS_TEXT("╚════════════════╧════════╝\n"));
//
// Each macro stands for a constant of its own site, made at compile time:
// the literal as the reports print it, its box and block characters
// (UTF-8) as their code page 437 bytes, every "\n" as CR LF, other bytes as
// they are, and for a format the steps that print it: a literal run, then a
// conversion. The conversions are %s %c %d %u, %d and %u also as %lld and
// %llu, each with the flags "-" and "0" and a width, and %% for a "%"; a
// format with any other fails to compile, and so does a print whose
// arguments do not suit them (argumentsFit). A text has no conversions: a
// "%" in it is printed as it is.
//
// Requires: each macro given a string literal, inside a function.
#pragma once

#include <cstddef>
#include <type_traits>

// What a conversion takes and prints; kNone ends a format.
enum class Conversion : unsigned char {
  kNone,
  kText,              // %s: const char*
  kCharacter,         // %c: char
  kInt,               // %d: a signed integer no wider than int
  kUnsigned,          // %u: an unsigned integer no wider than unsigned int
  kLongLong,          // %lld: a signed integer of 64 bits
  kUnsignedLongLong,  // %llu: an unsigned integer of 64 bits
};

// A conversion with its flags and width.
struct FormatField {
  Conversion conversion = Conversion::kNone;
  bool leftAlign = false;
  bool zeroPad = false;
  std::size_t width = 0;
  std::size_t room = 0;  // the most it writes, a %s argument longer than its width aside
};

// Literal runs no longer than this are kept in their step as well.
constexpr std::size_t kShortRun = 16;

// A literal run of a format's bytes, then a field.
struct FormatStep {
  std::size_t literalStart = 0;
  std::size_t literalLength = 0;
  char shortLiteral[kShortRun] = {};  // the run when it is short, NULs after it
  FormatField field;
  std::size_t room = 0;  // the most this step and those after it write, %s arguments beyond their widths aside
};

// A format's conversions in order, 3 bits each from the lowest, kNone
// after the last.
using FormatSignature = unsigned long long;
constexpr std::size_t kMostConversions = 21;

// What a format is made of, the steps ending in one of kNone.
struct FormatPlan {
  const char* bytes;
  const FormatStep* steps;
};

// A format whose conversions are `Signature`.
template <FormatSignature Signature>
struct Format : FormatPlan {};

// A fixed text, translated.
struct Text {
  const char* bytes;
  std::size_t length;
};

// What a literal gives: its bytes once translated and, for a format, its
// steps and signature; `wellFormed` is false for a format with a
// conversion it does not know or with more than kMostConversions.
struct FormatShape {
  std::size_t length = 0;
  std::size_t steps = 1;
  FormatSignature signature = 0;
  bool wellFormed = true;
};

template <std::size_t N>
constexpr FormatShape formatShape(const char (&literal)[N]);
template <std::size_t N>
constexpr std::size_t textLength(const char (&literal)[N]);

// The translation of a format and its steps, of the sizes formatShape gave.
template <std::size_t Length, std::size_t Steps>
struct TranslatedFormat {
  char bytes[Length + 1] = {};  // + 1: room for an empty one
  FormatStep steps[Steps] = {};
};

template <std::size_t Length, std::size_t Steps, std::size_t N>
constexpr TranslatedFormat<Length, Steps> translateFormat(const char (&literal)[N]);

template <std::size_t Length>
struct TranslatedText {
  char bytes[Length + 1] = {};
};

template <std::size_t Length, std::size_t N>
constexpr TranslatedText<Length> translateText(const char (&literal)[N]);

// True when `Arguments`, the types of a print's arguments, suit the
// conversions of `signature` one by one, and are as many.
template <typename... Arguments>
constexpr bool argumentsFit(FormatSignature signature);

// The format of one print site: a constant of its own, which the compiler
// makes from `literal` (a lambda's statics, so that each site has its own).
#define TVXS_FORMAT(literal)                                                                                    \
  ([]() -> const auto& {                                                                                        \
    static constexpr ::FormatShape tvxsShape = ::formatShape((literal));                                        \
    static_assert(tvxsShape.wellFormed, "conversions: %s %c %d %u %lld %llu, flags - 0, a width; and %%");      \
    static constexpr auto tvxsTranslated = ::translateFormat<tvxsShape.length, tvxsShape.steps>((literal));     \
    static constexpr ::Format<tvxsShape.signature> tvxsFormat = {{tvxsTranslated.bytes, tvxsTranslated.steps}}; \
    return tvxsFormat;                                                                                          \
  }())

// The fixed text of one print site, made in the same way.
#define TVXS_TEXT(literal)                                                                      \
  ([]() -> const ::Text& {                                                                      \
    static constexpr auto tvxsTranslated = ::translateText<::textLength((literal))>((literal)); \
    static constexpr ::Text tvxsText = {tvxsTranslated.bytes, sizeof tvxsTranslated.bytes - 1}; \
    return tvxsText;                                                                            \
  }())

// ---------------------------------------------------------------- inside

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

// Room for a number: its sign and the digits of any 64-bit value.
constexpr std::size_t kNumberRoom = 21;
// Wider fields are refused: a width of the reports has two digits.
constexpr std::size_t kWidestField = 9999;

// The length of the glyph `utf8` when `literal` holds it at `at`, else 0.
template <std::size_t N>
constexpr std::size_t glyphAt(const char (&literal)[N], std::size_t at, const char* utf8) {
  std::size_t length = 0;
  for (; utf8[length] != '\0'; ++length) {
    if (at + length >= N || literal[at + length] != utf8[length]) return 0;
  }
  return length;
}

// Hands the translation of the character at `at` to `sink`; returns the
// position after it. A byte that starts no known glyph is kept as it is.
template <std::size_t N, typename Sink>
constexpr std::size_t readCharacter(const char (&literal)[N], std::size_t at, Sink* sink) {
  if (literal[at] == '\n') {
    sink->put('\r');
    sink->put('\n');
    return at + 1;
  }
  if (static_cast<unsigned char>(literal[at]) >= 0x80) {
    for (const Glyph& glyph : kGlyphs) {
      std::size_t length = glyphAt(literal, at, glyph.utf8);
      if (length > 0) {
        sink->put(glyph.cp437);
        return at + length;
      }
    }
  }
  sink->put(literal[at]);
  return at + 1;
}

constexpr Conversion conversionOf(char kind, bool longLong) {
  switch (kind) {
    case 's': return longLong ? Conversion::kNone : Conversion::kText;
    case 'c': return longLong ? Conversion::kNone : Conversion::kCharacter;
    case 'd': return longLong ? Conversion::kLongLong : Conversion::kInt;
    case 'u': return longLong ? Conversion::kUnsignedLongLong : Conversion::kUnsigned;
    default: return Conversion::kNone;
  }
}

// Reads the flags, width and kind of the conversion after a "%" at `at` -
// 1 into `sink`; returns the position after it.
template <std::size_t N, typename Sink>
constexpr std::size_t readConversion(const char (&literal)[N], std::size_t at, Sink* sink) {
  const std::size_t start = at;
  FormatField field;
  for (; at < N && (literal[at] == '-' || literal[at] == '0'); ++at) {
    (literal[at] == '-' ? field.leftAlign : field.zeroPad) = true;
  }
  for (; at < N && literal[at] >= '0' && literal[at] <= '9' && field.width <= kWidestField; ++at) {
    field.width = field.width * 10 + static_cast<std::size_t>(literal[at] - '0');
  }
  bool longLong = at + 1 < N && literal[at] == 'l' && literal[at + 1] == 'l';
  if (longLong) at += 2;
  char kind = at < N ? literal[at] : '\0';
  field.conversion = conversionOf(kind, longLong);
  if (kind == '%' && at == start) {
    sink->put('%');
  } else if (field.conversion == Conversion::kNone || field.width > kWidestField) {
    sink->refuse();
  } else {
    bool number = kind == 'd' || kind == 'u';
    std::size_t least = number ? kNumberRoom : 1;
    field.room = field.width > least ? field.width : least;
    sink->convert(field);
  }
  return kind == '\0' ? at : at + 1;
}

// Hands the translation of `literal`, up to its first NUL, to `sink`: its
// characters (put) and, when `withConversions`, its fields (convert) or a
// conversion it does not know (refuse).
template <std::size_t N, typename Sink>
constexpr void readLiteral(const char (&literal)[N], bool withConversions, Sink* sink) {
  std::size_t at = 0;
  while (at < N && literal[at] != '\0') {
    if (withConversions && literal[at] == '%') {
      at = readConversion(literal, at + 1, sink);
    } else {
      at = readCharacter(literal, at, sink);
    }
  }
}

// Measures a translation.
class ShapeSink {
 public:
  constexpr void put(char) { ++shape_.length; }
  constexpr void convert(const FormatField& field) {
    std::size_t conversions = shape_.steps - 1;
    if (conversions == kMostConversions) {
      refuse();
      return;
    }
    shape_.signature |= static_cast<FormatSignature>(field.conversion) << (3 * conversions);
    ++shape_.steps;
  }
  constexpr void refuse() { shape_.wellFormed = false; }
  constexpr FormatShape shape() const { return shape_; }

 private:
  FormatShape shape_;
};

// Writes a translation into `Translated`, which has room for it.
template <typename Translated, std::size_t Length, std::size_t Steps>
class FillSink {
 public:
  constexpr void put(char c) {
    if (length_ < Length) translated_.bytes[length_++] = c;
  }
  constexpr void convert(const FormatField& field) { endRun(field); }
  constexpr void refuse() {}

  constexpr Translated finish() {
    if constexpr (Steps > 0) {
      endRun(FormatField());
      std::size_t after = 0;
      for (std::size_t i = Steps; i-- > 0;) {
        FormatStep& step = translated_.steps[i];
        after += step.literalLength + step.field.room;
        step.room = after;
        for (std::size_t k = 0; k < kShortRun && k < step.literalLength; ++k) {
          step.shortLiteral[k] = translated_.bytes[step.literalStart + k];
        }
      }
    }
    return translated_;
  }

 private:
  constexpr void endRun(const FormatField& field) {
    if constexpr (Steps > 0) {
      if (steps_ == Steps) return;
      FormatStep& step = translated_.steps[steps_++];
      step.literalStart = runStart_;
      step.literalLength = length_ - runStart_;
      step.field = field;
      runStart_ = length_;
    }
  }

  Translated translated_;
  std::size_t length_ = 0;
  std::size_t runStart_ = 0;
  std::size_t steps_ = 0;
};

constexpr Conversion conversionAt(FormatSignature signature, std::size_t index) {
  return index < kMostConversions ? static_cast<Conversion>((signature >> (3 * index)) & 7) : Conversion::kNone;
}

template <typename T>
constexpr bool kIsSignedInteger = std::is_same_v<T, signed char> || std::is_same_v<T, short> ||
                                  std::is_same_v<T, int> || std::is_same_v<T, long> || std::is_same_v<T, long long>;
template <typename T>
constexpr bool kIsUnsignedInteger =
    std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned short> || std::is_same_v<T, unsigned> ||
    std::is_same_v<T, unsigned long> || std::is_same_v<T, unsigned long long>;

template <typename Argument>
constexpr bool fits(Conversion conversion) {
  switch (conversion) {
    case Conversion::kText: return std::is_same_v<Argument, const char*> || std::is_same_v<Argument, char*>;
    case Conversion::kCharacter: return std::is_same_v<Argument, char>;
    case Conversion::kInt: return kIsSignedInteger<Argument> && sizeof(Argument) <= sizeof(int);
    case Conversion::kUnsigned: return kIsUnsignedInteger<Argument> && sizeof(Argument) <= sizeof(unsigned);
    case Conversion::kLongLong: return kIsSignedInteger<Argument> && sizeof(Argument) == 8;
    case Conversion::kUnsignedLongLong: return kIsUnsignedInteger<Argument> && sizeof(Argument) == 8;
    case Conversion::kNone: return false;
  }
  return false;
}

}  // namespace format_rules

template <std::size_t N>
constexpr FormatShape formatShape(const char (&literal)[N]) {
  format_rules::ShapeSink sink;
  format_rules::readLiteral(literal, true, &sink);
  return sink.shape();
}

template <std::size_t N>
constexpr std::size_t textLength(const char (&literal)[N]) {
  format_rules::ShapeSink sink;
  format_rules::readLiteral(literal, false, &sink);
  return sink.shape().length;
}

template <std::size_t Length, std::size_t Steps, std::size_t N>
constexpr TranslatedFormat<Length, Steps> translateFormat(const char (&literal)[N]) {
  format_rules::FillSink<TranslatedFormat<Length, Steps>, Length, Steps> sink;
  format_rules::readLiteral(literal, true, &sink);
  return sink.finish();
}

template <std::size_t Length, std::size_t N>
constexpr TranslatedText<Length> translateText(const char (&literal)[N]) {
  format_rules::FillSink<TranslatedText<Length>, Length, 0> sink;
  format_rules::readLiteral(literal, false, &sink);
  return sink.finish();
}

template <typename... Arguments>
constexpr bool argumentsFit(FormatSignature signature) {
  std::size_t index = 0;
  bool fit = true;
  ((fit = fit && format_rules::fits<Arguments>(format_rules::conversionAt(signature, index++))), ...);
  return fit && format_rules::conversionAt(signature, index) == Conversion::kNone;
}
