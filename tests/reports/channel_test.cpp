#include "reports/channel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "accounting/records.h"
#include "accounting/session_events.h"
#include "reports/row_writer.h"
#include "reports/sessions_statistic.h"

#include "support/test_support.h"

namespace {

TEST(Channel, TranslatesFormatsButNotArguments) {
  startAccounting();
  report("╔═%s═╗\n", "\xB0\xE9 ■\n");  // argument bytes pass unchanged, its newline too
  reportText("·▌▐▄█\n");
  EXPECT_EQ(channelOutput(), "\xC9\xCD\xB0\xE9 ■\n\xCD\xBB\r\n\xFA\xDD\xDE\xDC\xDB\r\n");
}

TEST(Channel, PadsButNeverCuts) {
  startAccounting();
  report("[%-5s|%5s|%-2s|%02d|%02d|%4d|%02u|%c|%5u|%3d%%]", "ab", "cd", "long", 7, -5, -123, 65535u, 'x', 70000u, 100);
  EXPECT_EQ(channelOutput(), "[ab   |   cd|long|07|-5|-123|65535|x|70000|100%]");
}

// 64-bit numbers past 32 bits and at both ends of the range, and the byte
// counts of the rows, which are truncated toward zero and clamped to 64 bits.
TEST(Channel, PrintsLongLongNumbersWhole) {
  startAccounting();
  report("[%11lld|%-6lld|%03lld|%llu|%lld|%lld]", 4294967296LL, -42LL, 7LL, 18446744073709551615ULL,
         -9223372036854775807LL - 1, 9223372036854775807LL);
  EXPECT_EQ(channelOutput(), "[ 4294967296|-42   |007|18446744073709551615|-9223372036854775808|9223372036854775807]");
  // Numbers that fill their width exactly, or pass it, at the widths of one copy block and past it.
  startAccounting();
  report("[%3u|%3u|%016llu|%017llu|%1d|%1d|%5d]", 999u, 1000u, 1234ull, 1234ull, 0, 10, 0);
  EXPECT_EQ(channelOutput(), "[999|1000|0000000000001234|00000000000001234|0|10|    0]");
  EXPECT_EQ(wholeBytes(12345.9), 12345);
  EXPECT_EQ(wholeBytes(-0.5), 0);
  EXPECT_EQ(wholeBytes(1e300), 9223372036854775807LL);
  EXPECT_EQ(wholeBytes(-1e300), -9223372036854775807LL - 1);
}

TEST(Channel, TitlesUseTheEnglishMonthOfTheRunDate) {
  g_today = {2026, 12, 1};
  EXPECT_STREQ(todayMonthName(), "Dec");
  g_today = {2026, 1, 31};
  EXPECT_STREQ(todayMonthName(), "Jan");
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
}

TEST(Channel, AReportThatCannotBeOpenedIsNamedOnce) {
  ScratchDir dir;
  std::filesystem::create_directory("stat.2");
  std::FILE* errors = std::tmpfile();
  startChannel(stdout, errors);
  openReport("stat.2", "w");
  report("lost\n");
  openReport("stat.3", "w");
  report("kept\n");
  openReport("stat.2", "a");
  report("lost again\n");
  EXPECT_FALSE(finishChannel());
  std::rewind(errors);
  char text[200] = {};
  std::size_t got = std::fread(text, 1, sizeof text - 1, errors);
  std::fclose(errors);
  EXPECT_EQ(std::string(text, got), "TVXS file write error: cannot write stat.2\n");
  EXPECT_EQ(readFile("stat.3"), "kept\r\n");
}

}  // namespace

// The row writer against report() with the same format: every width of the
// reports' rows, with values that fill their column, pass it, are negative
// or sit at the ends of their type.
namespace rows {

constexpr char kFormat[] = "║%-16s│ %c ║%02d:%02d║%4d│%6d│%8lld│%11lld│%5d║%-15s│%6s║\n";
constexpr auto kLayout = rowLayout(kFormat);

struct RowCase {
  const char* text;
  char mark;
  int16_t hours, minutes, cps;
  int32_t speed;
  long long sent, size;
  int16_t fileCps;
  const char* name;
  const char* right;
};

const std::string kLongText(79, 'a');
const std::string kHugeText(5000, 'b');  // a row too long to be written in place

const RowCase kRowCases[] = {
    {"2:5020/1", '+', 7, 5, 2528, 28800, 5371, 161761, 2933, "0A60BC15.PKT", "ab"},
    {"", 'i', 0, 0, 0, 0, 0, 0, 0, "", ""},
    {"1234567890123456", '-', 99, 59, 9999, 999999, 99999999, 99999999999LL, 32767, "123456789012345", "123456"},
    {"12345678901234567", 'Z', 100, 60, 10000, 1000000, 100000000, 100000000000LL, -32768, "1234567890123456",
     "1234567"},
    {"x", '<', 24, 5, -1, -1, -1, -42, -1, "n", "-"},
    {kLongText.c_str(), '>', 32767, -32768, -32768, INT32_MIN, INT64_MIN, INT64_MAX, 10, kLongText.c_str(), "z"},
    {"a", '\0', -5, -10, 32767, INT32_MAX, INT64_MAX, INT64_MIN, 100, "b", kHugeText.c_str()},
};

std::string printedByReport(const RowCase& c) {
  startAccounting();
  report(kFormat, c.text, c.mark, c.hours, c.minutes, c.cps, c.speed, c.sent, c.size, c.fileCps, c.name, c.right);
  return channelOutput();
}

std::string printedByRow(const RowCase& c) {
  startAccounting();
  writeRow<kLayout>(c.text, c.mark, c.hours, c.minutes, c.cps, c.speed, c.sent, c.size, c.fileCps, c.name, c.right);
  return channelOutput();
}

TEST(RowWriter, PrintsWhatReportPrints) {
  for (const RowCase& c : kRowCases) EXPECT_EQ(printedByRow(c), printedByReport(c)) << c.text;
  EXPECT_EQ(
      printedByRow(kRowCases[0]),
      toReportBytes("║2:5020/1        │ + ║07:05║2528│ 28800│    5371│     161761│ 2933║0A60BC15.PKT   │    ab║\n"));
}

// A text in a buffer of its own is copied as a whole column; what stands
// behind its NUL never shows.
TEST(RowWriter, BlanksWhatFollowsATextInItsBuffer) {
  char address[80];
  std::memset(address, 'Q', sizeof address);
  std::memcpy(address, "2:50", 5);
  RowCase c = kRowCases[0];
  c.text = address;
  startAccounting();
  writeRow<kLayout>(address, c.mark, c.hours, c.minutes, c.cps, c.speed, c.sent, c.size, c.fileCps, c.name, c.right);
  EXPECT_EQ(channelOutput(), printedByReport(c));
}

// Rows across the end of the output buffer, and a zero-padded negative
// number, which the general number writer pads after its sign.
TEST(RowWriter, RowsAcrossBufferFlushesStayWhole) {
  startAccounting();
  for (int i = 0; i < 40000; ++i) {
    const RowCase& c = kRowCases[static_cast<std::size_t>(i) % 6];
    writeRow<kLayout>(c.text, c.mark, c.hours, c.minutes, c.cps, c.speed, c.sent + i, c.size, c.fileCps, c.name,
                      c.right);
  }
  std::string rows = channelOutput();
  startAccounting();
  for (int i = 0; i < 40000; ++i) {
    const RowCase& c = kRowCases[static_cast<std::size_t>(i) % 6];
    report(kFormat, c.text, c.mark, c.hours, c.minutes, c.cps, c.speed, c.sent + i, c.size, c.fileCps, c.name, c.right);
  }
  EXPECT_EQ(rows, channelOutput());
  startAccounting();
  report("[%05d|%-5d|%05lld|%3d]", -42, -42, -9223372036854775807LL - 1, -1000);
  EXPECT_EQ(channelOutput(), "[-0042|-42  |-9223372036854775808|-1000]");
}

// Numbers at and around every power of ten in every width the reports use,
// right-aligned and zero-padded: the digits built in one word against the
// channel's digit loop.
TEST(RowWriter, NumbersAroundPowersOfTenPrintWhatReportPrints) {
  static constexpr char kNumbers[] = "%1d|%2d|%3d|%4d|%5d|%6d|%7d|%8d|%04d|%06d|%8lld|%11lld|%012lld|%16lld|\n";
  static constexpr auto kNumbersLayout = rowLayout(kNumbers);
  for (long long power = 1;; power *= 10) {
    for (long long value : {power - 1, power, power + 1, 2 * power - 1, -power, -(power - 1)}) {
      int narrow =
          value > INT32_MAX || value < INT32_MIN ? static_cast<int>(value % 1000000007) : static_cast<int>(value);
      startAccounting();
      writeRow<kNumbersLayout>(narrow, narrow, narrow, narrow, narrow, narrow, narrow, narrow, narrow, narrow, value,
                               value, value, value);
      std::string row = channelOutput();
      startAccounting();
      report(kNumbers, narrow, narrow, narrow, narrow, narrow, narrow, narrow, narrow, narrow, narrow, value, value,
             value, value);
      EXPECT_EQ(row, channelOutput()) << value;
    }
    if (power > INT64_MAX / 10) break;
  }
}

// The row of "stat.1" for sessions of every shape: times past midnight and
// out of range, byte counts past 8 digits and 32 bits, speeds past 6 digits.
TEST(RowWriter, SessionRowPrintsWhatReportPrints) {
  struct Session {
    const char* address;
    char password, direction, protocol;
    int16_t start[3], end[3];
    double sent, received;
    int16_t avgCps;
    int32_t speed;
  };
  const std::string longAddress(79, '9');
  const Session sessions[] = {
      {"2:5049/12", '+', '<', 'Z', {23, 50, 10}, {24, 5, 0}, 5371, 161761, 2528, 28800},
      {"", '-', 'i', '-', {0, 0, 0}, {0, 0, 0}, 0, 0, 0, 0},
      {longAddress.c_str(), '+', '>', 'J', {-1, 100, -32768}, {32767, 9, 99}, 123456789, 4294967296.5, -32768, 1234567},
      {"1:1/1.1", '-', '>', 'H', {9, 59, 59}, {47, 0, 1}, -1.5, 1e300, 32767, INT32_MAX},
  };
  for (const Session& s : sessions) {
    startAccounting();
    std::snprintf(g_session.address, sizeof g_session.address, "%s", s.address);
    g_session.passwordFlag = s.password;
    g_session.directionFlag = s.direction;
    g_session.protocolFlag = s.protocol;
    g_startH = s.start[0], g_startM = s.start[1], g_startS = s.start[2];
    g_endH = s.end[0], g_endM = s.end[1], g_endS = s.end[2];
    g_session.bytesSent = s.sent;
    g_session.bytesReceived = s.received;
    g_session.avgCps = s.avgCps;
    g_session.connectSpeed = s.speed;
    writeSessionRow();
    std::string row = channelOutput();
    startAccounting();
    report("║%-16s│ %c%c%c ║ %02d:%02d:%02d-%02d:%02d:%02d ║%8lld│%8lld║ %4d║%6d║ │\n", s.address, s.password,
           s.direction, s.protocol, s.start[0], s.start[1], s.start[2], s.end[0], s.end[1], s.end[2],
           wholeBytes(s.sent), wholeBytes(s.received), s.avgCps, static_cast<int>(s.speed));
    EXPECT_EQ(row, channelOutput()) << s.address;
  }
}

}  // namespace rows
