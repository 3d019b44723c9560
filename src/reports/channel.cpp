// Each format is translated once per thread, at its first use there, into
// code page 437 bytes (UTF-8 glyph sequences to their byte, "\n" to CR LF)
// cut into literal runs, each followed by a conversion; a cache keyed by the
// format's address keeps the translation, so a print copies its literal
// runs whole and formats only its arguments, padded but never cut. Numbers
// are written with std::to_chars.
//
// The channel's buffer is written out when it holds kFlushSize bytes. With a
// writer thread, a full buffer is queued for it and an empty one taken in
// its place, and a deferred text is queued as the function that makes it;
// at most kBuffers are in flight, and leaving a destination waits until the
// writer has written all of them, so the writer only ever writes to the
// destination of the moment. Write failures are noticed at
// every write and at the close, which is where a full disk often shows
// first; a report is named on the error stream at most once however often
// the channel returns to it.
#include "reports/channel.h"

#include <charconv>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/binary_mode.h"
#include "base/numbers.h"
#include "reports/report_files.h"


const char kProgramTitle[] = "Torvex Statistic Generator version 3.1";

namespace {

const char kSignOffNotice[] = "tvxs";
const char kSignOffCredits[] = " ■ free software ■ MIT licence ■\n";

// ---------------------------------------------------------------- formats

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

void formatInto(ByteBuffer* out, const char* format, std::va_list args) {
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

// ---------------------------------------------------------------- writing

constexpr std::size_t kFlushSize = std::size_t{1} << 18;
constexpr std::size_t kMaxFailedNames = 8;
constexpr std::size_t kBuffers = 8;

// The writer thread and the buffers queued for it.
class WriteBehind {
 public:
  void start() {
    stopping_ = false;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // Without the thread, buffers are written where they are handed over.
    }
  }

  bool running() const { return thread_.joinable(); }

  // Queues `buffer` for `file` and hands back an empty one.
  void queue(ByteBuffer* buffer, std::FILE* file) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queued_.size() < kBuffers; });
    file_ = file;
    queued_.push_back({std::move(*buffer), nullptr});
    *buffer = takeSpare();
    changed_.notify_all();
  }

  // Queues a text that `fill` makes, on the writer thread, for `file`.
  void queue(std::function<void(ByteBuffer*)> fill, std::FILE* file) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queued_.size() < kBuffers; });
    file_ = file;
    queued_.push_back({takeSpare(), std::move(fill)});
    changed_.notify_all();
  }

  // Waits until every queued buffer is written; true when all writes were
  // whole since the last call.
  bool drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queued_.empty() && !writing_; });
    bool whole = !failed_;
    failed_ = false;
    return whole;
  }

  void stop() {
    if (!running()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    thread_.join();
  }

 private:
  struct Pending {
    ByteBuffer bytes;
    std::function<void(ByteBuffer*)> fill;  // adds to bytes first, when there is one
  };

  ByteBuffer takeSpare() {
    if (spare_.empty()) return ByteBuffer();
    ByteBuffer spare = std::move(spare_.back());
    spare_.pop_back();
    return spare;
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
      if (queued_.empty()) return;
      Pending pending = std::move(queued_.front());
      queued_.pop_front();
      writing_ = true;
      std::FILE* file = file_;
      lock.unlock();
      ByteBuffer& buffer = pending.bytes;
      if (pending.fill) pending.fill(&buffer);
      bool whole = file == nullptr || std::fwrite(buffer.data(), 1, buffer.size(), file) == buffer.size();
      buffer.clear();
      lock.lock();
      writing_ = false;
      if (!whole) failed_ = true;
      spare_.push_back(std::move(buffer));
      changed_.notify_all();
    }
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Pending> queued_;
  std::vector<ByteBuffer> spare_;
  std::FILE* file_ = nullptr;
  bool writing_ = false;
  bool failed_ = false;
  bool stopping_ = false;
};

struct ReportChannel {
  std::FILE* console = nullptr;
  std::FILE* errors = nullptr;
  std::FILE* file = nullptr;   // null while a report could not be opened
  const char* name = nullptr;  // null on the console
  bool failed = false;         // the current destination lost output
  bool anyReportFailed = false;
  const char* failedNames[kMaxFailedNames] = {};
  std::size_t failedCount = 0;
  ByteBuffer buffer;
  WriteBehind writer;
};

ReportChannel g_channel;

void writeOut(ByteBuffer* buffer) {
  if (buffer->size() == 0) return;
  if (g_channel.writer.running() && g_channel.name != nullptr) {
    g_channel.writer.queue(buffer, g_channel.file);
    return;
  }
  if (g_channel.file != nullptr && std::fwrite(buffer->data(), 1, buffer->size(), g_channel.file) != buffer->size()) {
    g_channel.failed = true;
  }
  buffer->clear();
}

void flushWhenFull() {
  if (g_channel.buffer.size() >= kFlushSize) writeOut(&g_channel.buffer);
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
  writeOut(&g_channel.buffer);
  if (g_channel.name == nullptr) {
    std::fflush(g_channel.console);
    return;
  }
  if (g_channel.writer.running() && !g_channel.writer.drain()) g_channel.failed = true;
  if (g_channel.file != nullptr && (std::fflush(g_channel.file) != 0 || std::ferror(g_channel.file) != 0)) {
    g_channel.failed = true;
  }
  if (g_channel.failed) {
    nameFailedReport(g_channel.name);
    abandonReportFile(g_channel.name);
  }
  g_channel.file = nullptr;
  g_channel.name = nullptr;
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

void startChannel(std::FILE* console, std::FILE* errors, bool writeBehind) {
  useBinaryMode(console);
  useBinaryMode(errors);
  g_channel.console = console;
  g_channel.errors = errors;
  g_channel.file = console;
  g_channel.name = nullptr;
  g_channel.failed = false;
  g_channel.anyReportFailed = false;
  g_channel.failedCount = 0;
  g_channel.buffer.clear();
  if (writeBehind) g_channel.writer.start();
}

void openReport(const char* name, const char* mode) {
  leaveDestination();
  g_channel.file = openReportFile(name, mode);
  g_channel.name = name;
  g_channel.failed = g_channel.file == nullptr;
}

void flushChannel() {
  writeOut(&g_channel.buffer);
  if (g_channel.name == nullptr) std::fflush(g_channel.console);
}

bool finishChannel() {
  leaveDestination();
  g_channel.writer.stop();
  g_channel.file = g_channel.console;
  const char* failed[kMostReports];
  std::size_t failures = commitReportFiles(failed);
  for (std::size_t i = 0; i < failures; ++i) nameFailedReport(failed[i]);
  return !g_channel.anyReportFailed;
}

void report(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  formatInto(&g_channel.buffer, format, args);
  va_end(args);
  flushWhenFull();
}

void reportText(const char* text) {
  textInto(&g_channel.buffer, text);
  flushWhenFull();
}

void reportInto(ByteBuffer* out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  formatInto(out, format, args);
  va_end(args);
}

void reportTextInto(ByteBuffer* out, const char* text) { textInto(out, text); }

void writeBuffer(ByteBuffer* bytes) {
  writeOut(&g_channel.buffer);
  writeOut(bytes);
}

void writeDeferred(std::function<void(ByteBuffer*)> fill) {
  if (g_channel.writer.running() && g_channel.name != nullptr) {
    writeOut(&g_channel.buffer);
    g_channel.writer.queue(std::move(fill), g_channel.file);
    return;
  }
  fill(&g_channel.buffer);
  flushWhenFull();
}

void writeSignOff() {
  report("\n ■ %s %s ", kProgramTitle, kSignOffNotice);
  reportText(kSignOffCredits);
}

void formatInteger(char* text, long long value) {
  std::to_chars_result written = std::to_chars(text, text + kIntegerTextSize - 1, value);
  *written.ptr = '\0';
}

void formatBytes(char* text, double bytes) { formatInteger(text, wholeBytes(bytes)); }

long long wholeBytes(double bytes) { return static_cast<long long>(toInt64Clamped(bytes)); }
