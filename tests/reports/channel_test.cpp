#include "reports/channel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "support/test_support.h"

namespace {

// The C library's text for the same arguments, printed with the format as
// the channel writes its literal text: glyphs as code page 437 bytes, "\n"
// as CR LF. Arguments are left as they are.
const std::string& translated(const char* format) {
  static std::unordered_map<std::string, std::string> formats;
  auto found = formats.find(format);
  if (found == formats.end()) found = formats.emplace(format, toReportBytes(format)).first;
  return found->second;
}

template <typename... Args>
std::string printedByC(const char* format, Args... args) {
  const char* bytes = translated(format).c_str();
  int length = std::snprintf(nullptr, 0, bytes, args...);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, bytes, args...);
  return text;
}

std::string bytesOf(const ByteBuffer& buffer) { return std::string(buffer.data(), buffer.size()); }

std::string readAll(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string bytes;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  return bytes;
}

// What one print gives through the channel, through reportInto and by the
// C library.
struct Prints {
  ByteBuffer into;
  std::string expected;
};

#define PRINT_EVERY_WAY(prints, format, ...)                      \
  do {                                                            \
    report(TVXS_FORMAT(format), __VA_ARGS__);                     \
    reportInto(&(prints).into, TVXS_FORMAT(format), __VA_ARGS__); \
    (prints).expected += printedByC(format, __VA_ARGS__);         \
  } while (false)

class RandomValues {
 public:
  explicit RandomValues(unsigned seed) : rng_(seed) {}

  int integer() {
    switch (rng_() % 6) {
      case 0: return static_cast<int>(rng_() % 201) - 100;
      case 1: return static_cast<int16_t>(rng_());
      case 2: return nearPowerOfTen<int>(9);
      case 3: return -nearPowerOfTen<int>(9);
      case 4: return rng_() % 2 == 0 ? INT_MIN : INT_MAX;
      default: return static_cast<int>(static_cast<uint32_t>(rng_()));
    }
  }

  unsigned natural() {
    switch (rng_() % 4) {
      case 0: return static_cast<unsigned>(rng_() % 100);
      case 1: return static_cast<uint16_t>(rng_());
      case 2: return rng_() % 2 == 0 ? 0u : UINT_MAX;
      default: return static_cast<unsigned>(rng_());
    }
  }

  long long wide() {
    switch (rng_() % 4) {
      case 0: return nearPowerOfTen<long long>(18);
      case 1: return -nearPowerOfTen<long long>(18);
      case 2: return rng_() % 2 == 0 ? LLONG_MIN : LLONG_MAX;
      default: return static_cast<long long>((static_cast<uint64_t>(rng_()) << 32) ^ rng_());
    }
  }

  unsigned long long wideNatural() {
    if (rng_() % 4 == 0) return ULLONG_MAX;
    return static_cast<unsigned long long>(wide());
  }

  // Any bytes but NUL, newlines and the bytes of glyphs among them; now and
  // then far longer than any width.
  std::string text() {
    std::size_t length = rng_() % 40 == 0 ? rng_() % 4000 : rng_() % 40;
    std::string s(length, ' ');
    for (char& c : s) c = character();
    return s;
  }

  char character() { return static_cast<char>(1 + rng_() % 255); }

 private:
  // A number next to a power of ten up to 10^most: one below, at or above.
  template <typename Number>
  Number nearPowerOfTen(unsigned most) {
    Number power = 1;
    for (auto i = rng_() % (most + 1); i > 0; --i) power *= 10;
    return power + static_cast<Number>(rng_() % 3) - 1;
  }

  std::mt19937 rng_;
};

// Prints of every conversion the reports use, with random values: the rows
// of the reports and formats with every flag and width, widths past the
// channel's copy blocks, long literal runs and long texts that widen the
// print. The values are drawn first, since each print is made three times.
void printRandomly(unsigned seed, int count, Prints* prints) {
  RandomValues v(seed);
  for (int i = 0; i < count; ++i) {
    int d[12];
    unsigned u[7];
    long long w[4];
    unsigned long long n[4];
    char ch[4];
    for (int& x : d) x = v.integer();
    for (unsigned& x : u) x = v.natural();
    for (long long& x : w) x = v.wide();
    for (unsigned long long& x : n) x = v.wideNatural();
    for (char& x : ch) x = v.character();
    std::string texts[3] = {v.text(), v.text(), v.text()};
    const char* a = texts[0].c_str();
    const char* b = texts[1].c_str();
    const char* c = texts[2].c_str();
    PRINT_EVERY_WAY(*prints, "║%-16s│ %c%c%c ║ %02d:%02d:%02d-%02d:%02d:%02d ║%8lld│%8lld║ %4d║%6d║ │\n", a, ch[0],
                    ch[1], ch[2], d[0], d[1], d[2], d[3], d[4], d[5], w[0], w[1], d[6], d[7]);
    PRINT_EVERY_WAY(*prints, "║%-16s│%02u:%02u:%02u│%02u/%02u║%c%c║%8s│%8s║%4u│%4u│%4u│%5u║ │\n", b, u[0], u[1], u[2],
                    u[3], u[4], ch[0], ch[1], a, c, u[5], u[6], u[0], u[1]);
    PRINT_EVERY_WAY(*prints, "║ %c │%-15s│%11d│%5d║ %c │%-15s│%11d│%5d║\n", ch[3], c, d[8], d[9], ch[2], a, d[10],
                    d[11]);
    PRINT_EVERY_WAY(*prints, "[%d|%5d|%-5d|%05d|%0d|%1d|%31d|%-32d|%033d|%40d|%-40d|%040d]\n", d[0], d[1], d[2], d[3],
                    d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
    PRINT_EVERY_WAY(*prints, "[%u|%5u|%-5u|%05u|%33u|%-33u|%033u]\n", u[0], u[1], u[2], u[3], u[4], u[5], u[6]);
    PRINT_EVERY_WAY(*prints, "[%lld|%20lld|%-21lld|%021lld|%llu|%25llu|%-25llu|%025llu]\n", w[0], w[1], w[2], w[3],
                    n[0], n[1], n[2], n[3]);
    PRINT_EVERY_WAY(*prints, "[%s|%10s|%-10s|%32s|%-33s|%100s]\n", a, b, c, a, b, c);
    PRINT_EVERY_WAY(*prints, "%s%s%c%s", a, b, ch[0], c);
    PRINT_EVERY_WAY(*prints, "[%c|%3c|%-3c|%40c]\n", ch[0], ch[1], ch[2], ch[3]);
    PRINT_EVERY_WAY(*prints, "·▌▐▄█%d■%s╬\n", d[0], a);
    PRINT_EVERY_WAY(*prints, "%%%d%%%s%%%3d%%\n", d[1], b, d[2]);
    // Literal runs of 31, 32 and 33 bytes once translated, and far longer.
    PRINT_EVERY_WAY(*prints, "%d═══════════════════════════════%d════════════════════════════════%d", d[3], d[4], d[5]);
    PRINT_EVERY_WAY(*prints, "═════════════════════════════════%s═════════════════════════════════════════════%u\n", c,
                    u[3]);
  }
}

TEST(Channel, PrintsWhatTheCLibraryPrints) {
  for (unsigned seed : {1u, 2u, 3u}) {
    startAccounting();
    Prints prints;
    printRandomly(seed, 1000, &prints);
    std::string out = channelOutput();
    ASSERT_GT(out.size(), std::size_t{1} << 19);  // several full buffers
    EXPECT_TRUE(out == prints.expected) << "seed " << seed;
    EXPECT_TRUE(bytesOf(prints.into) == prints.expected) << "seed " << seed;
  }
}

TEST(Channel, PadsButNeverCuts) {
  startAccounting();
  report(TVXS_FORMAT("[%-5s|%5s|%-2s|%02d|%02d|%05d|%4d|%02u|%c|%5u|%3d%%]\n"), "ab", "cd", "long", 7, -5, -42, -123,
         65535u, 'x', 70000u, 100);
  report(TVXS_FORMAT("[%11lld|%-6lld|%03lld|%llu|%lld]\n"), 4294967296LL, -42LL, 7LL, 18446744073709551615ULL,
         LLONG_MIN);
  EXPECT_EQ(channelOutput(),
            "[ab   |   cd|long|07|-5|-0042|-123|65535|x|70000|100%]\r\n"
            "[ 4294967296|-42   |007|18446744073709551615|-9223372036854775808]\r\n");
}

TEST(Channel, TranslatesEveryGlyphAndNewlineOfAFormatButNoArgument) {
#define GLYPHS "·─│┐└┘├┤┴┼═║╔╗╚╝╟╠╢╣╤╦╧╩╪╫╬▄█▌▐■\n"
  const char kGlyphs[] = GLYPHS;
  const std::string cp437 =
      "\xFA\xC4\xB3\xBF\xC0\xD9\xC3\xB4\xC1\xC5\xCD\xBA\xC9\xBB\xC8\xBC\xC7\xCC\xB6\xB9\xD1\xCB\xCF\xCA\xD8\xD7\xCE"
      "\xDC\xDB\xDD\xDE\xFE\r\n";
  startAccounting();
  reportText(TVXS_TEXT(GLYPHS));
  report(TVXS_FORMAT(GLYPHS "%s"), kGlyphs);
  EXPECT_EQ(channelOutput(), cp437 + cp437 + kGlyphs);
  ByteBuffer into;
  reportTextInto(&into, TVXS_TEXT(GLYPHS));
#undef GLYPHS
  reportInto(&into, TVXS_FORMAT("║%s║%c\n"), "\xB0\xE9 ║\n", '\n');
  EXPECT_EQ(bytesOf(into), cp437 + "\xBA\xB0\xE9 ║\n\xBA\n\r\n");
}

// Many formats, each printed from a site of its own, in turn.
TEST(Channel, ManyFormatsPrintTheirOwnText) {
#define ONE_FORMAT(n)                           \
  do {                                          \
    report(TVXS_FORMAT("<" #n "═%d>\n"), n);    \
    expected += printedByC("<" #n "═%d>\n", n); \
  } while (false)
#define TEN_FORMATS(t) \
  ONE_FORMAT(t##0);    \
  ONE_FORMAT(t##1);    \
  ONE_FORMAT(t##2);    \
  ONE_FORMAT(t##3);    \
  ONE_FORMAT(t##4);    \
  ONE_FORMAT(t##5);    \
  ONE_FORMAT(t##6);    \
  ONE_FORMAT(t##7);    \
  ONE_FORMAT(t##8);    \
  ONE_FORMAT(t##9)
  startAccounting();
  std::string expected;
  for (int round = 0; round < 3; ++round) {
    TEN_FORMATS(1);
    TEN_FORMATS(2);
    TEN_FORMATS(3);
    TEN_FORMATS(4);
    TEN_FORMATS(5);
    TEN_FORMATS(6);
    TEN_FORMATS(7);
    TEN_FORMATS(8);
    TEN_FORMATS(9);
  }
#undef TEN_FORMATS
#undef ONE_FORMAT
  EXPECT_EQ(channelOutput(), expected);
}

void formatFileRow(RandomValues* v, ByteBuffer* out) {
  std::string name = v->text();
  char protocol = v->character();
  int size = v->integer();
  int cps = v->integer();
  reportInto(out, TVXS_FORMAT("║ %c │%-15s│%11d│%5d║\n"), protocol, name.c_str(), size, cps);
}

// Threads that format the same rows at once, each into buffers of its own,
// get the bytes the calling thread gets.
TEST(Channel, ReportIntoGivesTheSameBytesOnEveryThread) {
  Prints here;
  startAccounting();
  printRandomly(7, 300, &here);
  channelOutput();
  std::vector<Prints> there(4);
  std::vector<std::thread> threads;
  for (Prints& prints : there) {
    threads.emplace_back([&prints] {
      RandomValues v(7);
      for (int i = 0; i < 2000; ++i) formatFileRow(&v, &prints.into);
    });
  }
  for (std::thread& thread : threads) thread.join();
  ByteBuffer reference;
  RandomValues v(7);
  for (int i = 0; i < 2000; ++i) formatFileRow(&v, &reference);
  for (const Prints& prints : there) EXPECT_TRUE(bytesOf(prints.into) == bytesOf(reference));
  EXPECT_TRUE(bytesOf(here.into) == here.expected);
}

// Output to three reports in turn, the channel coming back to one of them.
std::vector<std::string> reportsWritten(bool writeBehind) {
  ScratchDir dir;
  std::FILE* console = std::tmpfile();
  std::FILE* errors = std::tmpfile();
  startChannel(console, errors, writeBehind);
  reportText(TVXS_TEXT("console\n"));
  Prints prints;
  openReport("stat.1", "w");
  printRandomly(11, 400, &prints);
  openReport("stat.2", "w");
  printRandomly(12, 50, &prints);
  ByteBuffer handed;
  reportInto(&handed, TVXS_FORMAT("handed %d\n"), 1);
  writeBuffer(&handed);
  openReport("stat.1", "a");
  printRandomly(13, 700, &prints);
  EXPECT_TRUE(finishChannel());
  std::vector<std::string> files = {readAll(console), readAll(errors), readFile("stat.1"), readFile("stat.2")};
  std::fclose(console);
  std::fclose(errors);
  return files;
}

TEST(Channel, TheWriterThreadWritesWhatTheCallerWouldHave) {
  std::vector<std::string> plain = reportsWritten(false);
  std::vector<std::string> behind = reportsWritten(true);
  EXPECT_EQ(plain[0], "console\r\n");
  EXPECT_EQ(plain[1], "");
  ASSERT_EQ(plain.size(), behind.size());
  for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(plain[i] == behind[i]) << i;
  Prints expected;
  startAccounting();
  printRandomly(11, 400, &expected);
  printRandomly(13, 700, &expected);
  channelOutput();
  EXPECT_TRUE(plain[2] == expected.expected);
  EXPECT_EQ(plain[3].substr(plain[3].size() - 10), "handed 1\r\n");
}

// A buffer handed over follows everything printed before it, however
// large it is, and is left empty.
TEST(Channel, WriteBufferKeepsTheOrderOfOutput) {
  for (bool writeBehind : {false, true}) {
    ScratchDir dir;
    std::FILE* console = std::tmpfile();
    startChannel(console, stderr, writeBehind);
    openReport("stat.4", "w");
    report(TVXS_FORMAT("one %d\n"), 1);
    ByteBuffer small;
    reportInto(&small, TVXS_FORMAT("two %s\n"), "2");
    reportTextInto(&small, TVXS_TEXT("three ║\n"));
    writeBuffer(&small);
    EXPECT_EQ(small.size(), 0u);
    reportText(TVXS_TEXT("four\n"));
    ByteBuffer large;
    std::string expectedLarge;
    for (int i = 0; i < 40000; ++i) {
      reportInto(&large, TVXS_FORMAT("row %05d\n"), i);
      expectedLarge += printedByC("row %05d\n", i);
    }
    writeBuffer(&large);
    EXPECT_EQ(large.size(), 0u);
    reportText(TVXS_TEXT("five\n"));
    writeBuffer(&large);  // an empty one adds nothing
    EXPECT_TRUE(finishChannel());
    EXPECT_TRUE(readFile("stat.4") == "one 1\r\ntwo 2\r\nthree \xBA\r\nfour\r\n" + expectedLarge + "five\r\n")
        << writeBehind;
    std::fclose(console);
  }
}

// A device like /dev/full where report `name` is: written in place, every
// write to it fails. False when this user may not make devices.
bool makeFullDevice(const char* name) {
  struct stat full;
  return stat("/dev/full", &full) == 0 && S_ISCHR(full.st_mode) && mknod(name, S_IFCHR | 0666, full.st_rdev) == 0;
}

// A report that cannot be created, and one whose writes fail, part-way or
// only at the close: each is named once, however often the channel comes
// back to it; the others are written whole.
TEST(Channel, AReportThatCannotBeWrittenIsNamedOnce) {
  for (bool writeBehind : {false, true}) {
    ScratchDir dir;
    std::filesystem::create_directory("stat.2");
    bool full = makeFullDevice("stat.3");
    std::FILE* console = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    startChannel(console, errors, writeBehind);
    Prints kept;
    openReport("stat.2", "w");
    report(TVXS_FORMAT("lost %d\n"), 1);
    openReport("stat.1", "w");
    printRandomly(5, 300, &kept);
    openReport("stat.3", "w");
    for (int i = 0; i < 50000; ++i) report(TVXS_FORMAT("lost row %d\n"), i);
    openReport("stat.2", "a");
    report(TVXS_FORMAT("lost %d\n"), 2);
    openReport("stat.3", "a");
    report(TVXS_FORMAT("lost %d\n"), 3);  // fails only when the file is closed
    openReport("stat.4", "w");
    report(TVXS_FORMAT("kept %d\n"), 4);
    EXPECT_FALSE(finishChannel());
    std::string named = "TVXS file write error: cannot write stat.2\n" + causeLine("stat.2", "Is a directory");
    if (full) named += "TVXS file write error: cannot write stat.3\n" + causeLine("stat.3", "No space left on device");
    EXPECT_EQ(readAll(errors), named) << writeBehind;
    EXPECT_EQ(readAll(console), "");
    EXPECT_TRUE(readFile("stat.1") == kept.expected) << writeBehind;
    EXPECT_EQ(readFile("stat.4"), "kept 4\r\n");
    std::fclose(console);
    std::fclose(errors);
  }
}

TEST(Channel, AFailureAtTheCloseAloneIsFound) {
  ScratchDir dir;
  if (!makeFullDevice("stat.1")) GTEST_SKIP() << "no device like /dev/full can be made here";
  std::FILE* errors = std::tmpfile();
  startChannel(stdout, errors, false);
  openReport("stat.1", "w");
  report(TVXS_FORMAT("small %d\n"), 1);
  EXPECT_FALSE(finishChannel());
  EXPECT_EQ(readAll(errors),
            "TVXS file write error: cannot write stat.1\n" + causeLine("stat.1", "No space left on device"));
  std::fclose(errors);
}

// The block is one line that an 80-column console shows without wrapping.
TEST(Channel, SignOffBlockIsOneLineOfSeventyNineColumns) {
  startAccounting();
  writeSignOff();
  std::string out = channelOutput();
  EXPECT_EQ(out, toReportBytes(kSignOffText));
  ASSERT_EQ(out.substr(0, 2), "\r\n");
  ASSERT_EQ(out.substr(out.size() - 2), "\r\n");
  std::string line = out.substr(2, out.size() - 4);
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(line.size(), 79u);
  EXPECT_EQ(line.substr(0, 3), " \xFE ");
  EXPECT_EQ(line.substr(3, std::string(kProgramTitle).size()), kProgramTitle);
  EXPECT_EQ(line.back(), '\xFE');
}

TEST(Channel, NumberTextsAreWholeAndByteCountsTruncatedTowardZero) {
  struct Case {
    double bytes;
    long long whole;
    const char* text;
  };
  const Case cases[] = {
      {12345.9, 12345, "12345"},
      {-0.5, 0, "0"},
      {-1.5, -1, "-1"},
      {4294967296.5, 4294967296LL, "4294967296"},
      {1e300, LLONG_MAX, "9223372036854775807"},
      {-1e300, LLONG_MIN, "-9223372036854775808"},
      {std::nan(""), LLONG_MIN, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wholeBytes(c.bytes), c.whole) << c.text;
    ByteBuffer text;
    reportInto(&text, TVXS_FORMAT("%lld"), wholeBytes(c.bytes));
    EXPECT_EQ(bytesOf(text), c.text);
  }
}

}  // namespace
