#include "reports/channel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

TEST(Channel, SignOffBlockFillsAnEightyColumnLine) {
  startAccounting();
  writeSignOff();
  std::string out = channelOutput();
  EXPECT_EQ(out, toReportBytes(kSignOffText));
  std::size_t credits = out.find("\xFE written");
  EXPECT_EQ(credits - 2 - 1, 80u);  // after the leading CR LF; the credits begin with a space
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
