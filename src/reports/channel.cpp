// Output is gathered in one buffer and handed to the stream in large
// writes. The formatter walks the format once: literal bytes go through the
// code page translation (UTF-8 glyph sequences to their code page 437 byte,
// "\n" to CR LF), conversions copy their argument with padding but never cut.
//
// Write failures are noticed at every stream write and at the close, which
// is where a full disk often shows first; a report is named on the error
// stream at most once however often the channel returns to it.
#include "reports/channel.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "accounting/records.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

RunDate g_today = {1980, 1, 1};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char kProgramTitle[] = "Torvex Statistic Generator version 3.1";

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr std::size_t kMaxFailedNames = 8;
const char kSignOffNotice[] = "reports from the mailer's session log";
const char kSignOffCredits[] = " ■ written for station operators ■ free to use and share ■\n";

struct ReportChannel {
  std::FILE* console = nullptr;
  std::FILE* errors = nullptr;
  std::FILE* file = nullptr;     // null while a report could not be opened
  const char* name = nullptr;    // null on the console
  bool failed = false;           // the current destination lost output
  bool anyReportFailed = false;
  const char* failedNames[kMaxFailedNames] = {};
  std::size_t failedCount = 0;
  std::size_t used = 0;
  char buffer[kBufferSize];
};

ReportChannel g_channel;

struct Glyph {
  uint32_t codePoint;
  char cp437;
};

const Glyph kGlyphs[] = {
    {0x00B7, '\xFA'}, {0x2500, '\xC4'}, {0x2502, '\xB3'}, {0x2510, '\xBF'}, {0x2514, '\xC0'},
    {0x2518, '\xD9'}, {0x251C, '\xC3'}, {0x2524, '\xB4'}, {0x252C, '\xC2'}, {0x2534, '\xC1'},
    {0x253C, '\xC5'}, {0x2550, '\xCD'}, {0x2551, '\xBA'}, {0x2554, '\xC9'}, {0x2557, '\xBB'},
    {0x255A, '\xC8'}, {0x255D, '\xBC'}, {0x255F, '\xC7'}, {0x2560, '\xCC'}, {0x2562, '\xB6'},
    {0x2563, '\xB9'}, {0x2564, '\xD1'}, {0x2566, '\xCB'}, {0x2567, '\xCF'}, {0x2569, '\xCA'},
    {0x256A, '\xD8'}, {0x256B, '\xD7'}, {0x256C, '\xCE'}, {0x2584, '\xDC'}, {0x2588, '\xDB'},
    {0x258C, '\xDD'}, {0x2590, '\xDE'}, {0x25A0, '\xFE'},
};

char toCodePage437(uint32_t codePoint) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.codePoint == codePoint) return glyph.cp437;
  }
  return '?';
}

void flushBuffer() {
  if (g_channel.used == 0) return;
  if (g_channel.file != nullptr &&
      std::fwrite(g_channel.buffer, 1, g_channel.used, g_channel.file) != g_channel.used) {
    g_channel.failed = true;
  }
  g_channel.used = 0;
}

void put(char c) {
  if (g_channel.used == kBufferSize) flushBuffer();
  g_channel.buffer[g_channel.used++] = c;
}

void putBytes(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) put(text[i]);
}

void putPadding(std::size_t count, char pad) {
  for (std::size_t i = 0; i < count; ++i) put(pad);
}

// Copies one literal character of a format and returns the position after it.
const char* putLiteral(const char* p) {
  unsigned char lead = static_cast<unsigned char>(*p);
  if (lead == '\n') {
    put('\r');
    put('\n');
    return p + 1;
  }
  if (lead < 0x80) {
    put(static_cast<char>(lead));
    return p + 1;
  }
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  uint32_t codePoint = lead & (0x3Fu >> extra);
  int i = 1;
  for (; i <= extra && (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80; ++i) {
    codePoint = (codePoint << 6) | (static_cast<unsigned char>(p[i]) & 0x3Fu);
  }
  put(toCodePage437(codePoint));
  return p + i;
}

struct Conversion {
  bool leftAlign = false;
  bool zeroPad = false;
  std::size_t width = 0;
};

void putField(const Conversion& conversion, const char* text, std::size_t length) {
  std::size_t padding = conversion.width > length ? conversion.width - length : 0;
  if (conversion.leftAlign) {
    putBytes(text, length);
    putPadding(padding, ' ');
    return;
  }
  if (conversion.zeroPad && length > 0 && text[0] == '-') {
    put('-');
    putPadding(padding, '0');
    putBytes(text + 1, length - 1);
    return;
  }
  putPadding(padding, conversion.zeroPad ? '0' : ' ');
  putBytes(text, length);
}

std::size_t formatUnsigned(unsigned long long value, char* end) {
  char* p = end;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return static_cast<std::size_t>(end - p);
}

void putNumber(const Conversion& conversion, long long value, bool isSigned) {
  char digits[24];
  char* end = digits + sizeof digits;
  bool negative = isSigned && value < 0;
  unsigned long long magnitude = isSigned ? (negative ? 0ull - static_cast<unsigned long long>(value)
                                                      : static_cast<unsigned long long>(value))
                                          : static_cast<unsigned int>(value);
  std::size_t length = formatUnsigned(magnitude, end);
  if (negative) {
    *(end - length - 1) = '-';
    ++length;
  }
  putField(conversion, end - length, length);
}

void formatTo(const char* format, std::va_list args) {
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      p = putLiteral(p);
      continue;
    }
    ++p;
    Conversion conversion;
    for (; *p == '-' || *p == '0'; ++p) (*p == '-' ? conversion.leftAlign : conversion.zeroPad) = true;
    for (; *p >= '0' && *p <= '9'; ++p) conversion.width = conversion.width * 10 + static_cast<std::size_t>(*p - '0');
    char kind = *p++;
    if (kind == 's') {
      const char* text = va_arg(args, const char*);
      putField(conversion, text, std::strlen(text));
    } else if (kind == 'c') {
      char c = static_cast<char>(va_arg(args, int));
      putField(conversion, &c, 1);
    } else if (kind == 'd') {
      putNumber(conversion, va_arg(args, int), true);
    } else if (kind == 'u') {
      putNumber(conversion, va_arg(args, unsigned int), false);
    } else {
      put('%');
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
  flushBuffer();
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
  g_channel.used = 0;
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
  for (const char* p = text; *p != '\0';) p = putLiteral(p);
}

void writeSignOff() {
  report("\n ■ %s %s ", kProgramTitle, kSignOffNotice);
  reportText(kSignOffCredits);
}

void formatBytes(char* text, double bytes) {
  std::snprintf(text, 24, "%lld", static_cast<long long>(toInt64Clamped(bytes)));
}
