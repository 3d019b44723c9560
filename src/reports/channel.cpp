// Output is gathered in one buffer and handed to the stream in large
// writes. Each format is translated once, at its first use, into code page
// 437 bytes (UTF-8 glyph sequences to their byte, "\n" to CR LF) cut into
// literal runs and conversions; a cache keyed by the format's address keeps
// the translation, so a print copies its literal runs whole and formats only
// its arguments, padded but never cut.
//
// Write failures are noticed at every stream write and at the close, which
// is where a full disk often shows first; a report is named on the error
// stream at most once however often the channel returns to it.
#include "reports/channel.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "accounting/records.h"
#include "reports/row_writer.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

RunDate g_today = {1980, 1, 1};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char kProgramTitle[] = "Torvex Statistic Generator version 3.1";

namespace {

constexpr std::size_t kBufferSize = kOutputBufferSize;
// Short literal runs and paddings are written as one whole block of
// kCopyBlock bytes, of which only the first ones count: one move instead of
// a loop over bytes. Translated formats have a block of room behind their
// last byte for it, and the buffer is written so only where a block still
// fits.
using row_writer::Conversion;
using row_writer::kCopyBlock;
using row_writer::writeDigitsBefore;
constexpr std::size_t kMaxFailedNames = 8;
const char kSignOffNotice[] = "tvxs";
const char kSignOffCredits[] = " ■ free software ■ MIT licence ■\n";

struct ReportChannel {
  std::FILE* console = nullptr;
  std::FILE* errors = nullptr;
  std::FILE* file = nullptr;   // null while a report could not be opened
  const char* name = nullptr;  // null on the console
  bool failed = false;         // the current destination lost output
  bool anyReportFailed = false;
  const char* failedNames[kMaxFailedNames] = {};
  std::size_t failedCount = 0;
};

ReportChannel g_channel;

}  // namespace

OutputBuffer g_output;

void flushOutput() {
  if (g_output.used == 0) return;
  if (g_channel.file != nullptr && std::fwrite(g_output.bytes, 1, g_output.used, g_channel.file) != g_output.used) {
    g_channel.failed = true;
  }
  g_output.used = 0;
}

namespace {

// Most pieces of a row are a few bytes long: one test of the room left
// covers them.
constexpr std::size_t kShortPiece = 32;

void putBytesInParts(const char* text, std::size_t length) {
  while (length > 0) {
    if (g_output.used == kBufferSize) flushOutput();
    std::size_t room = kBufferSize - g_output.used;
    std::size_t n = length < room ? length : room;
    std::memcpy(g_output.bytes + g_output.used, text, n);
    g_output.used += n;
    text += n;
    length -= n;
  }
}

inline void putBytes(const char* text, std::size_t length) {
  if (length > kShortPiece || kBufferSize - g_output.used < kShortPiece) {
    putBytesInParts(text, length);
    return;
  }
  std::memcpy(g_output.bytes + g_output.used, text, length);
  g_output.used += length;
}

// A literal run of a translated format, which has kCopyBlock bytes of room
// behind it.
inline void putLiteralRun(const char* run, std::size_t length) {
  if (length > kCopyBlock || kBufferSize - g_output.used < kCopyBlock) {
    putBytesInParts(run, length);
    return;
  }
  std::memcpy(g_output.bytes + g_output.used, run, kCopyBlock);
  g_output.used += length;
}

void putPaddingInParts(std::size_t count, char pad) {
  while (count > 0) {
    if (g_output.used == kBufferSize) flushOutput();
    std::size_t room = kBufferSize - g_output.used;
    std::size_t n = count < room ? count : room;
    std::memset(g_output.bytes + g_output.used, pad, n);
    g_output.used += n;
    count -= n;
  }
}

inline void putPadding(std::size_t count, char pad) {
  if (count > kShortPiece || kBufferSize - g_output.used < kShortPiece) {
    putPaddingInParts(count, pad);
    return;
  }
  char* out = g_output.bytes + g_output.used;
  g_output.used += count;
  if (count <= kCopyBlock) {
    std::memset(out, pad, kCopyBlock);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) out[i] = pad;
}

// Appends the code page 437 bytes of one literal character of a format to
// `out` and returns the position after it.
const char* translateLiteral(const char* p, std::string* out) {
  unsigned char lead = static_cast<unsigned char>(*p);
  if (lead == '\n') {
    out->append("\r\n");
    return p + 1;
  }
  if (lead < 0x80) {
    out->push_back(static_cast<char>(lead));
    return p + 1;
  }
  row_writer::DecodedGlyph glyph = row_writer::decodeGlyph(p);
  out->push_back(glyph.cp437);
  return p + glyph.length;
}

// A format as it is written: runs of translated literal bytes, each followed
// by one conversion.
struct Step {
  std::size_t literalStart;
  std::size_t literalLength;
  Conversion conversion;
};

struct TranslatedFormat {
  const char* source = nullptr;
  std::string bytes;
  std::vector<Step> steps;
};

// Reads the flags, width and kind of the conversion after a "%"; returns the
// position after it. A kind the channel does not know prints as "%".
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
    translated->steps.push_back({runStart, translated->bytes.size() - runStart, conversion});
    runStart = translated->bytes.size();
  }
  translated->steps.push_back({runStart, translated->bytes.size() - runStart, Conversion()});
  translated->bytes.append(kCopyBlock, '\0');  // room for the whole-block copy of the last run
}

// Formats are string literals, so each is translated once and found again by
// its address; formats past the table's size are translated at every call.
class FormatCache {
 public:
  const TranslatedFormat& find(const char* format, bool hasConversions) {
    std::size_t slot = (reinterpret_cast<std::uintptr_t>(format) >> 2) % kSlots;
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
  static constexpr std::size_t kSlots = 128;
  TranslatedFormat entries_[kSlots];
  TranslatedFormat overflow_;
};

FormatCache g_formats;  // report()
FormatCache g_texts;    // reportText(): no conversions, "%" is a plain character

// `put` copies the text: PutBytes, or PutBlock for a text with a block of
// room behind it (types rather than function pointers, so the copy inlines).
struct PutBytes {
  void operator()(const char* text, std::size_t length) const { putBytes(text, length); }
};
struct PutBlock {
  void operator()(const char* text, std::size_t length) const { putLiteralRun(text, length); }
};

template <typename Put>
inline void putField(const Conversion& conversion, const char* text, std::size_t length, Put put) {
  if (conversion.width <= length) {
    put(text, length);
    return;
  }
  std::size_t padding = conversion.width - length;
  if (conversion.leftAlign) {
    put(text, length);
    putPadding(padding, ' ');
    return;
  }
  if (conversion.zeroPad && length > 0 && text[0] == '-') {
    putBytes("-", 1);
    putPadding(padding, '0');
    put(text + 1, length - 1);
    return;
  }
  putPadding(padding, conversion.zeroPad ? '0' : ' ');
  put(text, length);
}

// The magnitude in unsigned arithmetic: -LLONG_MIN does not fit a long long.
char* writeDigitsBefore(char* end, long long value) {
  unsigned long long magnitude =
      value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  return writeDigitsBefore(end, magnitude, value < 0);
}

std::size_t digitCount(unsigned long long magnitude) {
  std::size_t count = 1;
  for (; magnitude >= 100; magnitude /= 100) count += 2;
  return magnitude >= 10 ? count + 1 : count;
}

// The field of a number, padded as putField pads a text, written straight
// into the buffer when it is a short one: digits built in a scratch array
// and then copied as a block would be read back before their stores
// complete, which stalls. The padding goes in first as one whole block of
// kCopyBlock bytes, and the digits over it.
// 10 to the power of 0 to kCopyBlock.
struct PowersOfTen {
  unsigned long long value[kCopyBlock + 1];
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

void putNumber(const Conversion& conversion, unsigned long long magnitude, bool negative) {
  // The common case of a report column: a right-aligned number that fills
  // at most its width, which needs no count of its digits.
  std::size_t width = conversion.width;
  if (!negative && !conversion.leftAlign && width > 0 && width <= kCopyBlock && magnitude < kPowersOfTen.value[width] &&
      kBufferSize - g_output.used >= 2 * kCopyBlock) {
    char* out = g_output.bytes + g_output.used;
    g_output.used += width;
    std::memset(out, conversion.zeroPad ? '0' : ' ', kCopyBlock);
    writeDigitsBefore(out + width, magnitude, false);
    return;
  }
  std::size_t room = (width > row_writer::kMaxNumberText ? width : row_writer::kMaxNumberText) + kCopyBlock;
  if (kBufferSize - g_output.used < room) {
    char digits[kIntegerTextSize + kCopyBlock];  // a block of room behind the digits
    char* end = digits + kIntegerTextSize;
    const char* start = writeDigitsBefore(end, magnitude, negative);
    putField(conversion, start, static_cast<std::size_t>(end - start), PutBlock());
    return;
  }
  char* out = g_output.bytes + g_output.used;
  g_output.used =
      static_cast<std::size_t>(row_writer::writeNumberField(out, conversion, magnitude, negative) - g_output.bytes);
}

void putSigned(const Conversion& conversion, long long value) {
  unsigned long long magnitude =
      value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  putNumber(conversion, magnitude, value < 0);
}

void formatTo(const char* format, std::va_list args) {
  const TranslatedFormat& translated = g_formats.find(format, true);
  for (const Step& step : translated.steps) {
    putLiteralRun(translated.bytes.data() + step.literalStart, step.literalLength);
    const Conversion& conversion = step.conversion;
    if (conversion.kind == 's') {
      const char* text = va_arg(args, const char*);
      putField(conversion, text, std::strlen(text), PutBytes());
    } else if (conversion.kind == 'c') {
      char c = static_cast<char>(va_arg(args, int));
      putField(conversion, &c, 1, PutBytes());
    } else if (conversion.kind == 'd') {
      long long value = conversion.longLong ? va_arg(args, long long) : va_arg(args, int);
      putSigned(conversion, value);
    } else if (conversion.kind == 'u') {
      unsigned long long value = conversion.longLong ? va_arg(args, unsigned long long) : va_arg(args, unsigned int);
      putNumber(conversion, value, false);
    }
  }
}

bool alreadyNamed(const char* name) {
  for (std::size_t i = 0; i < g_channel.failedCount; ++i) {
    if (std::strcmp(g_channel.failedNames[i], name) == 0) return true;
  }
  return false;
}

void nameFailedReport(const char* name) {
  g_channel.anyReportFailed = true;
  if (alreadyNamed(name)) return;
  if (g_channel.failedCount < kMaxFailedNames) g_channel.failedNames[g_channel.failedCount++] = name;
  std::fprintf(g_channel.errors, "TVXS file write error: cannot write %s\n", name);
  std::fflush(g_channel.errors);
}

void leaveDestination() {
  flushOutput();
  if (g_channel.name == nullptr) {
    std::fflush(g_channel.console);
    return;
  }
  if (g_channel.file != nullptr && std::fclose(g_channel.file) != 0) g_channel.failed = true;
  if (g_channel.failed) nameFailedReport(g_channel.name);
  g_channel.file = nullptr;
  g_channel.name = nullptr;
}

}  // namespace

char* row_writer::writeNumberField(char* out, const Conversion& conversion, unsigned long long magnitude,
                                   bool negative) {
  std::size_t length = digitCount(magnitude) + (negative ? 1 : 0);
  std::size_t field = conversion.width > length ? conversion.width : length;
  if (conversion.leftAlign) {
    writeDigitsBefore(out + length, magnitude, negative);
    std::memset(out + length, ' ', field - length);
    return out + field;
  }
  bool signFirst = conversion.zeroPad && negative && field > length;
  std::memset(out, conversion.zeroPad ? '0' : ' ', field - length + (signFirst ? 1 : 0));
  writeDigitsBefore(out + field, magnitude, negative && !signFirst);
  if (signFirst) out[0] = '-';
  return out + field;
}

const char* todayMonthName() {
  int month = g_today.month >= 1 && g_today.month <= 12 ? g_today.month : 1;
  return kMonthNames[month - 1];
}

namespace {

// The channel writes CR LF itself: a text-mode console would double the CR.
void useBinaryMode(std::FILE* stream) {
#ifdef _WIN32
  _setmode(_fileno(stream), _O_BINARY);
#else
  (void)stream;
#endif
}

}  // namespace

void startChannel(std::FILE* console, std::FILE* errors) {
  useBinaryMode(console);
  useBinaryMode(errors);
  g_channel.console = console;
  g_channel.errors = errors;
  g_channel.file = console;
  g_channel.name = nullptr;
  g_channel.failed = false;
  g_channel.anyReportFailed = false;
  g_channel.failedCount = 0;
  g_output.used = 0;
}

void openReport(const char* name, const char* mode) {
  leaveDestination();
  // Binary mode: the channel writes the CR LF line ends itself.
  g_channel.file = std::fopen(name, mode[0] == 'a' ? "ab" : "wb");
  g_channel.name = name;
  g_channel.failed = g_channel.file == nullptr;
}

bool finishChannel() {
  leaveDestination();
  g_channel.file = g_channel.console;
  return !g_channel.anyReportFailed;
}

void report(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  formatTo(format, args);
  va_end(args);
}

void reportText(const char* text) {
  const TranslatedFormat& translated = g_texts.find(text, false);
  putLiteralRun(translated.bytes.data(), translated.steps.front().literalLength);
}

void writeSignOff() {
  report("\n ■ %s %s ", kProgramTitle, kSignOffNotice);
  reportText(kSignOffCredits);
}

std::size_t formatInteger(char* text, long long value) {
  char digits[kIntegerTextSize];
  char* end = digits + sizeof digits;
  const char* start = writeDigitsBefore(end, value);
  std::size_t length = static_cast<std::size_t>(end - start);
  std::memcpy(text, start, length);
  text[length] = '\0';
  return length;
}

void formatBytes(char* text, double bytes) { formatInteger(text, toInt64Clamped(bytes)); }

long long clampedWholeBytes(double bytes) { return static_cast<long long>(toInt64Clamped(bytes)); }
