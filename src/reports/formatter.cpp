// Each format is translated once per thread, at its first use there, into
// code page 437 bytes (UTF-8 glyph sequences to their byte, "\n" to CR LF)
// cut into literal runs, each followed by a conversion; a cache keyed by the
// format's address keeps the translation, so a print copies its literal
// runs whole and formats only its arguments, padded but never cut. A
// number that fits its width is written in place from its last digit back,
// any other with std::to_chars.
#include "reports/formatter.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/numbers.h"

namespace {

struct Glyph {
  const char* utf8;
  char cp437;
};

const Glyph kGlyphs[] = {
    {"·", '\xFA'}, {"─", '\xC4'}, {"│", '\xB3'}, {"┐", '\xBF'}, {"└", '\xC0'}, {"┘", '\xD9'}, {"├", '\xC3'},
    {"┤", '\xB4'}, {"┴", '\xC1'}, {"┼", '\xC5'}, {"═", '\xCD'}, {"║", '\xBA'}, {"╔", '\xC9'}, {"╗", '\xBB'},
    {"╚", '\xC8'}, {"╝", '\xBC'}, {"╟", '\xC7'}, {"╠", '\xCC'}, {"╢", '\xB6'}, {"╣", '\xB9'}, {"╤", '\xD1'},
    {"╦", '\xCB'}, {"╧", '\xCF'}, {"╩", '\xCA'}, {"╪", '\xD8'}, {"╫", '\xD7'}, {"╬", '\xCE'}, {"▄", '\xDC'},
    {"█", '\xDB'}, {"▌", '\xDD'}, {"▐", '\xDE'}, {"■", '\xFE'},
};

// Appends the code page 437 bytes of the literal character at `p` to `out`
// and returns the position after it. A byte that starts no known glyph is
// copied as it is.
const char* translateLiteral(const char* p, std::string* out) {
  if (*p == '\n') {
    out->append("\r\n");
    return p + 1;
  }
  if (static_cast<unsigned char>(*p) >= 0x80) {
    for (const Glyph& glyph : kGlyphs) {
      std::size_t length = std::strlen(glyph.utf8);
      if (std::strncmp(p, glyph.utf8, length) == 0) {
        out->push_back(glyph.cp437);
        return p + length;
      }
    }
  }
  out->push_back(*p);
  return p + 1;
}

struct Conversion {
  char kind = '\0';  // 's', 'c', 'd' or 'u'; '\0' ends the format
  bool leftAlign = false;
  bool zeroPad = false;
  bool longLong = false;
  std::size_t width = 0;
  std::size_t room = 0;  // the most it writes, a %s argument longer than its width aside
};

// A literal run of the translated bytes, then a conversion.
struct Step {
  std::size_t literalStart;
  std::size_t literalLength;
  Conversion conversion;
  std::size_t roomAfter;  // the most that the steps after this one write
};

struct TranslatedFormat {
  const char* source = nullptr;
  std::string bytes;
  std::vector<Step> steps;
  std::size_t room = 0;    // the most a print writes, its %s arguments beyond their widths aside
  std::size_t length = 0;  // of the translated bytes, which a copy block of NULs follows
};

// Room for a number: its sign and the digits of any 64-bit value.
constexpr std::size_t kNumberRoom = 21;

// Short pieces of a print (literal runs, paddings, numbers) are copied as
// one block of kCopyBlock bytes, of which only the first ones count, from
// texts of the channel's own that have that many bytes to read; the buffer
// always has a block of room behind what is written.
constexpr std::size_t kCopyBlock = 32;

// Reads the flags, width and kind of the conversion after a "%"; returns the
// position after it. "%%" and a kind the channel does not know print as "%".
const char* readConversion(const char* p, Conversion* conversion, std::string* literal) {
  for (; *p == '-' || *p == '0'; ++p) (*p == '-' ? conversion->leftAlign : conversion->zeroPad) = true;
  for (; *p >= '0' && *p <= '9'; ++p) conversion->width = conversion->width * 10 + static_cast<std::size_t>(*p - '0');
  if (p[0] == 'l' && p[1] == 'l' && (p[2] == 'd' || p[2] == 'u')) {
    conversion->longLong = true;
    p += 2;
  }
  char kind = *p;
  if (kind == 's' || kind == 'c' || kind == 'd' || kind == 'u') {
    conversion->kind = kind;
    std::size_t least = kind == 'd' || kind == 'u' ? kNumberRoom : 1;
    conversion->room = conversion->width > least ? conversion->width : least;
  } else {
    *conversion = Conversion();
    literal->push_back('%');
  }
  return kind == '\0' ? p : p + 1;
}

void translate(const char* format, bool hasConversions, TranslatedFormat* translated) {
  translated->source = format;
  translated->bytes.clear();
  translated->steps.clear();
  std::size_t runStart = 0;
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%' || !hasConversions) {
      p = translateLiteral(p, &translated->bytes);
      continue;
    }
    Conversion conversion;
    p = readConversion(p + 1, &conversion, &translated->bytes);
    if (conversion.kind == '\0') continue;
    translated->steps.push_back({runStart, translated->bytes.size() - runStart, conversion, 0});
    runStart = translated->bytes.size();
  }
  translated->steps.push_back({runStart, translated->bytes.size() - runStart, Conversion(), 0});
  std::size_t after = 0;
  for (auto step = translated->steps.rbegin(); step != translated->steps.rend(); ++step) {
    step->roomAfter = after;
    after += step->literalLength + step->conversion.room;
  }
  translated->room = after;
  translated->length = translated->bytes.size();
  translated->bytes.append(kCopyBlock, '\0');  // every literal run has a copy block to read
}

// Formats are string literals, so each is translated once and found again by
// its address; formats past the table's size are translated at every call.
class FormatCache {
 public:
  const TranslatedFormat& find(const char* format, bool hasConversions) {
    std::size_t slot = (reinterpret_cast<std::uintptr_t>(format) >> 3) % kSlots;
    for (std::size_t probe = 0; probe < kSlots; ++probe, slot = (slot + 1) % kSlots) {
      TranslatedFormat& entry = entries_[slot];
      if (entry.source == format) return entry;
      if (entry.source == nullptr) {
        translate(format, hasConversions, &entry);
        return entry;
      }
    }
    translate(format, hasConversions, &overflow_);
    return overflow_;
  }

 private:
  static constexpr std::size_t kSlots = 64;
  TranslatedFormat entries_[kSlots];
  TranslatedFormat overflow_;
};

thread_local FormatCache t_formats;  // report(), reportInto()
thread_local FormatCache t_texts;    // reportText(), reportTextInto(): no conversions

const char kSpaces[kCopyBlock + 1] = "                                ";
const char kZeros[kCopyBlock + 1] = "00000000000000000000000000000000";

// 10 to the power of 0 to 19, the largest within 64 bits.
struct PowersOfTen {
  unsigned long long value[20];
};
constexpr PowersOfTen makePowersOfTen() {
  PowersOfTen powers = {};
  unsigned long long power = 1;
  for (unsigned long long& entry : powers.value) {
    entry = power;
    power *= 10;
  }
  return powers;
}
constexpr PowersOfTen kPowersOfTen = makePowersOfTen();

// "00" to "99".
struct DigitPairs {
  char text[200];
};
constexpr DigitPairs makeDigitPairs() {
  DigitPairs pairs = {};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs.text[2 * i] = static_cast<char>('0' + i / 10);
    pairs.text[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
constexpr DigitPairs kDigitPairs = makeDigitPairs();

// The decimal digits of `magnitude`, two at a time, ending just before
// `end`.
template <typename Unsigned>
void writeDigits(char* end, Unsigned magnitude) {
  while (magnitude >= 100) {
    end -= 2;
    std::memcpy(end, kDigitPairs.text + 2 * (magnitude % 100), 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    std::memcpy(end - 2, kDigitPairs.text + 2 * magnitude, 2);
  } else {
    end[-1] = static_cast<char>('0' + magnitude);
  }
}

// Numbers of 32 bits are divided in 32-bit arithmetic, which is faster.
void writeDigitsBefore(char* end, unsigned long long magnitude) {
  if (magnitude <= UINT32_MAX) {
    writeDigits(end, static_cast<uint32_t>(magnitude));
  } else {
    writeDigits(end, magnitude);
  }
}

// Writes formatted output into the room of a format, or grows the buffer
// for a %s argument longer than its width.
class FieldWriter {
 public:
  FieldWriter(ByteBuffer* buffer, std::size_t room)
      : buffer_(buffer), start_(buffer->room(room + kCopyBlock)), at_(start_) {}
  ~FieldWriter() { buffer_->commit(static_cast<std::size_t>(at_ - start_)); }
  FieldWriter(const FieldWriter&) = delete;
  FieldWriter& operator=(const FieldWriter&) = delete;

  // `text` has kCopyBlock bytes to read whatever its length.
  void putBlock(const char* text, std::size_t length) {
    if (length > kCopyBlock) {
      put(text, length);
      return;
    }
    std::memcpy(at_, text, kCopyBlock);
    at_ += length;
  }

  // Room for a %s argument of `length` bytes, more than its conversion's
  // room, and for the `roomAfter` bytes of the rest of the print.
  void widen(std::size_t length, std::size_t roomAfter) {
    buffer_->commit(static_cast<std::size_t>(at_ - start_));
    start_ = at_ = buffer_->room(length + roomAfter + kCopyBlock);
  }

  void text(const Conversion& conversion, const char* text, std::size_t length) {
    std::size_t padding = conversion.width > length ? conversion.width - length : 0;
    if (!conversion.leftAlign) pad(padding, ' ');
    put(text, length);
    if (conversion.leftAlign) pad(padding, ' ');
  }

  // A number that fills its width at most, right-aligned, is written there
  // from its last digit back; any other as its digits, padded.
  template <typename Number>
  void number(const Conversion& conversion, Number value) {
    using Magnitude = unsigned long long;
    bool negative = value < 0;
    Magnitude magnitude = negative ? 0 - static_cast<Magnitude>(value) : static_cast<Magnitude>(value);
    std::size_t width = conversion.width;
    if (!negative && !conversion.leftAlign && width > 0 && width < 20 && magnitude < kPowersOfTen.value[width]) {
      pad(width, conversion.zeroPad ? '0' : ' ');
      writeDigitsBefore(at_, magnitude);
      return;
    }
    char digits[kNumberRoom + kCopyBlock];
    std::size_t length = static_cast<std::size_t>(std::to_chars(digits, digits + kNumberRoom, value).ptr - digits);
    std::size_t padding = width > length ? width - length : 0;
    if (conversion.leftAlign) {
      putBlock(digits, length);
      pad(padding, ' ');
    } else if (conversion.zeroPad) {
      std::size_t sign = negative ? 1 : 0;
      putBlock(digits, sign);
      pad(padding, '0');
      putBlock(digits + sign, length - sign);
    } else {
      pad(padding, ' ');
      putBlock(digits, length);
    }
  }

 private:
  void put(const char* text, std::size_t length) {
    std::memcpy(at_, text, length);
    at_ += length;
  }
  void pad(std::size_t count, char c) {
    if (count <= kCopyBlock) {
      putBlock(c == '0' ? kZeros : kSpaces, count);
      return;
    }
    std::memset(at_, c, count);
    at_ += count;
  }

  ByteBuffer* buffer_;
  char* start_;
  char* at_;
};

void formatPrint(ByteBuffer* out, const char* format, std::va_list args) {
  const TranslatedFormat& translated = t_formats.find(format, true);
  const char* literals = translated.bytes.data();
  FieldWriter writer(out, translated.room);
  for (const Step& step : translated.steps) {
    writer.putBlock(literals + step.literalStart, step.literalLength);
    const Conversion& conversion = step.conversion;
    switch (conversion.kind) {
      case '\0': return;
      case 's': {
        const char* text = va_arg(args, const char*);
        std::size_t length = std::strlen(text);
        if (length > conversion.room) writer.widen(length, step.roomAfter);
        writer.text(conversion, text, length);
        break;
      }
      case 'c': {
        char c = static_cast<char>(va_arg(args, int));
        writer.text(conversion, &c, 1);
        break;
      }
      case 'd':
        if (conversion.longLong) {
          writer.number(conversion, va_arg(args, long long));
        } else {
          writer.number(conversion, va_arg(args, int));
        }
        break;
      default:
        if (conversion.longLong) {
          writer.number(conversion, va_arg(args, unsigned long long));
        } else {
          writer.number(conversion, va_arg(args, unsigned int));
        }
        break;
    }
  }
}

void textInto(ByteBuffer* out, const char* text) {
  const TranslatedFormat& translated = t_texts.find(text, false);
  out->append(translated.bytes.data(), translated.length);
}

}  // namespace

void ByteBuffer::append(const char* text, std::size_t length) {
  std::memcpy(room(length), text, length);
  commit(length);
}

void ByteBuffer::grow(std::size_t bytes) {
  std::size_t capacity = capacity_ * 2 > size_ + bytes ? capacity_ * 2 : size_ + bytes;
  if (capacity < 4096) capacity = 4096;
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  capacity_ = capacity;
}

void formatInto(ByteBuffer* out, const char* format, std::va_list args) { formatPrint(out, format, args); }

void reportInto(ByteBuffer* out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  formatPrint(out, format, args);
  va_end(args);
}

void reportTextInto(ByteBuffer* out, const char* text) { textInto(out, text); }

void formatInteger(char* text, long long value) {
  std::to_chars_result written = std::to_chars(text, text + kIntegerTextSize - 1, value);
  *written.ptr = '\0';
}

void formatBytes(char* text, double bytes) { formatInteger(text, wholeBytes(bytes)); }
