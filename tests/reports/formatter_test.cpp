#include "reports/formatter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

std::string bytesOf(const ByteBuffer& buffer) { return std::string(buffer.data(), buffer.size()); }

// What a print gives, checked to be what the plain rule gives: the fixed
// layout where every value fits its room, the rule where one does not.
template <typename Site, typename... Arguments>
std::string printed(Format<Site> format, Arguments... arguments) {
  ByteBuffer out;
  ByteBuffer byTheRule;
  reportInto(&out, format, arguments...);
  formatInto(&byTheRule, format, checkedArguments<Site>(arguments...).data());
  EXPECT_EQ(bytesOf(out), bytesOf(byTheRule));
  return bytesOf(out);
}

std::string printed(const Text& text) {
  ByteBuffer out;
  reportTextInto(&out, text);
  return bytesOf(out);
}

// What the arguments of a print may be: each suits its conversion alone,
// and there are as many as conversions.
static_assert(argumentsFit<const char*, char*, std::string_view, char>(planOf("%s%-5s%3s%c")));
static_assert(argumentsFit<int, int16_t, signed char>(planOf("%d%5d%02d")));
static_assert(argumentsFit<unsigned, uint16_t, unsigned char>(planOf("%u%5u%02u")));
static_assert(argumentsFit<long long, int64_t, unsigned long long, uint64_t>(planOf("%lld%lld%llu%llu")));
static_assert(argumentsFit<>(planOf("100%% ║\n")));
static_assert(!argumentsFit<unsigned>(planOf("%d")));
static_assert(!argumentsFit<long long>(planOf("%d")));
static_assert(!argumentsFit<int>(planOf("%u")));
static_assert(!argumentsFit<int>(planOf("%lld")));
static_assert(!argumentsFit<long long>(planOf("%llu")));
static_assert(!argumentsFit<int>(planOf("%c")));
static_assert(!argumentsFit<char>(planOf("%d")));
static_assert(!argumentsFit<bool>(planOf("%d")));
static_assert(!argumentsFit<int>(planOf("%s")));
static_assert(!argumentsFit<std::string>(planOf("%s")));
static_assert(!argumentsFit<int>(planOf("%d%d")));
static_assert(!argumentsFit<int, int>(planOf("%d")));
static_assert(!argumentsFit<>(planOf("%s")));

// The formats that do not compile: conversions the formatter does not know,
// a "%" alone, flags on "%%", fields too wide, layouts too long and too
// many conversions.
static_assert(planOf("%-05d|%-5s|%03u|%20lld|%%").wellFormed);
static_assert(!planOf("%x").wellFormed);
static_assert(!planOf("%ld").wellFormed);
static_assert(!planOf("%lls").wellFormed);
static_assert(!planOf("%5.2d").wellFormed);
static_assert(!planOf("100%").wellFormed);
static_assert(!planOf("%5%").wellFormed);
static_assert(!planOf("%10000d").wellFormed);
static_assert(planOf("%300d").wellFormed);
static_assert(!planOf("%300d%30d").wellFormed);
static_assert(planOf("%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d").wellFormed);
static_assert(!planOf("%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d").wellFormed);

TEST(Formatter, PrintsEachConversionByItsRules) {
  const std::string longText(5000, 'x');
  struct Case {
    std::string printed;
    std::string expected;
  };
  const Case cases[] = {
      // Widths and flags, padded but never cut.
      {printed(TVXS_FORMAT("[%d|%5d|%-5d|%05d|%-05d|%1d]"), 42, 42, 42, 42, 42, 42), "[42|   42|42   |00042|42   |42]"},
      {printed(TVXS_FORMAT("[%d|%5d|%-5d|%05d|%2d]"), -42, -42, -42, -42, -12345), "[-42|  -42|-42  |-0042|-12345]"},
      {printed(TVXS_FORMAT("[%d|%d|%d|%02d]"), 0, INT_MIN, INT_MAX, 100), "[0|-2147483648|2147483647|100]"},
      {printed(TVXS_FORMAT("[%u|%5u|%-5u|%03u|%u]"), 7u, 7u, 7u, 7u, UINT_MAX), "[7|    7|7    |007|4294967295]"},
      {printed(TVXS_FORMAT("[%lld|%lld|%20lld|%-6lld|%05lld]"), LLONG_MIN, LLONG_MAX, 4294967296LL, -42LL, -7LL),
       "[-9223372036854775808|9223372036854775807|          4294967296|-42   |-0007]"},
      {printed(TVXS_FORMAT("[%llu|%019llu|%19llu|%20llu]"), ULLONG_MAX, 1ULL, 9999999999999999999ULL, ULLONG_MAX),
       "[18446744073709551615|0000000000000000001|9999999999999999999|18446744073709551615]"},
      {printed(TVXS_FORMAT("[%40d|%-33u|%035lld]"), 1, 2u, -3LL),
       "[" + std::string(39, ' ') + "1|2" + std::string(32, ' ') + "|-" + std::string(33, '0') + "3]"},
      // Texts and characters: a text longer than its width whole.
      {printed(TVXS_FORMAT("[%s|%5s|%-5s|%2s|%s]"), "ab", "ab", "ab", "long", ""), "[ab|   ab|ab   |long|]"},
      {printed(TVXS_FORMAT("[%3s]"), longText.c_str()), "[" + longText + "]"},
      {printed(TVXS_FORMAT("[%s|%s|%s|%s]"), "1234567", "12345678", "0123456789abcdef", "0123456789abcdefg"),
       "[1234567|12345678|0123456789abcdef|0123456789abcdefg]"},
      {printed(TVXS_FORMAT("[%-16s|%16s|%-8s]"), std::string_view("abc\0def", 7), std::string_view("ab", 1), ""),
       std::string("[abc\0def         |               a|        ]", 44)},
      {printed(TVXS_FORMAT("[%c|%3c|%-3c]"), 'x', 'y', 'z'), "[x|  y|z  ]"},
      {printed(TVXS_FORMAT("%3d%%|%%%s%%"), 5, "a"), "  5%|%a%"},
      // The literal translated, the arguments not.
      {printed(TVXS_FORMAT("║%s║%c\n"), "\xB0║\n", '\n'), "\xBA\xB0║\n\xBA\n\r\n"},
      {printed(TVXS_FORMAT("a\nb\n")), "a\r\nb\r\n"},
      {printed(TVXS_FORMAT("╔═%s═╗\n"), "║\n"), "\xC9\xCD║\n\xCD\xBB\r\n"},
      {printed(TVXS_FORMAT("é ■")), "\xC3\xA9 \xFE"},
      {printed(TVXS_TEXT("100% ║\n")), "100% \xBA\r\n"},
      {printed(TVXS_TEXT("")), ""},
      {printed(TVXS_FORMAT("")), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.printed, c.expected);
}

// Values below, at and past the edges of the rooms of every conversion
// and flag, and random ones, in the fixed layout or by the rule, alone and
// in the rows of the reports.
TEST(Formatter, TheLayoutIsThePlainRuleAtTheEdgesOfEveryRoom) {
  std::mt19937 random(20261226);
  auto pick = [&random](long long low, long long high) {
    return std::uniform_int_distribution<long long>(low, high)(random);
  };
  auto nearEdge = [&](int digits) {
    long long power = 1;
    for (int i = 0; i < digits; ++i) power *= 10;
    return power + pick(-2, 1);
  };
  for (int i = 0; i < 20000; ++i) {
    int d = static_cast<int>(i % 3 == 0 ? pick(INT_MIN, INT_MAX) : nearEdge(static_cast<int>(pick(0, 9))));
    auto u = static_cast<unsigned>(d);
    long long w = i % 5 == 0 ? -nearEdge(static_cast<int>(pick(0, 18))) : nearEdge(static_cast<int>(pick(0, 18)));
    auto n = i % 7 == 0 ? ULLONG_MAX - static_cast<unsigned long long>(pick(0, 2)) : static_cast<unsigned long long>(w);
    std::string text(static_cast<std::size_t>(pick(0, 20)), static_cast<char>(pick(1, 255)));
    auto c = static_cast<char>(pick(CHAR_MIN, CHAR_MAX));
    printed(TVXS_FORMAT("%d|%1d|%02d|%4d|%-4d|%04d|%-04d|%9d|%10d|%011d"), d, d, d, d, d, d, d, d, d, d);
    printed(TVXS_FORMAT("%u|%1u|%02u|%5u|%-5u|%05u|%9u|%10u"), u, u, u, u, u, u, u, u);
    printed(TVXS_FORMAT("%lld|%8lld|%-8lld|%019lld|%20lld|%llu|%8llu|%019llu|%20llu|%21llu"), w, w, w, w, w, n, n, n, n,
            n);
    printed(TVXS_FORMAT("%s|%1s|%7s|%-7s|%8s|%-16s|%16s|%-17s"), text.c_str(), text.c_str(), text.c_str(), text.c_str(),
            std::string_view(text), std::string_view(text), text.c_str(), text.c_str());
    printed(TVXS_FORMAT("%c|%1c|%3c|%-3c"), c, c, c, c);
    // The rows of stat.1 and stat.4.
    auto small = static_cast<int16_t>(i % 2 == 0 ? pick(-2, 101) : d);
    printed(TVXS_FORMAT("║%-16s│ %c%c%c ║ %02d:%02d:%02d-%02d:%02d:%02d ║%8lld│%8lld║ %4d║%6d║ │\n"),
            std::string_view(text), c, c, c, small, small, small, small, small, small, w, w, small, d);
    printed(TVXS_FORMAT("║ %c │%-15s│%11d│%5d║ %c │%-15s│%11d│%5d║\n"), c, std::string_view(text), d, small, c,
            text.c_str(), d, small);
  }
}

// A plan is a value of its own, made from its text: two made from one
// buffer, rewritten in between, print their own texts.
TEST(Formatter, PlansMadeFromOneBufferPrintTheirOwnText) {
  char buffer[] = "one ═%d═\n";
  const FormatPlan one = planOf(buffer);
  std::memcpy(buffer, "two", 3);
  const FormatPlan two = planOf(buffer);
  FormatArgument argument;
  ByteBuffer out;
  argument.magnitude = 1;
  formatInto(&out, one, &argument);
  argument.magnitude = 2;
  formatInto(&out, two, &argument);
  EXPECT_EQ(bytesOf(out),
            "one \xCD"
            "1\xCD\r\ntwo \xCD"
            "2\xCD\r\n");
}

}  // namespace
