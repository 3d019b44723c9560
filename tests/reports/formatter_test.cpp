#include "reports/formatter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::string bytesOf(const ByteBuffer& buffer) { return std::string(buffer.data(), buffer.size()); }

template <FormatSignature Signature, typename... Arguments>
std::string printed(const Format<Signature>& format, Arguments... arguments) {
  ByteBuffer out;
  reportInto(&out, format, arguments...);
  return bytesOf(out);
}

std::string printed(const Text& text) {
  ByteBuffer out;
  reportTextInto(&out, text);
  return bytesOf(out);
}

constexpr FormatSignature signatureOf(const char* conversions) {
  FormatSignature signature = 0;
  for (std::size_t i = 0; conversions[i] != '\0'; ++i) {
    signature |= static_cast<FormatSignature>(conversions[i] - '0') << (3 * i);
  }
  return signature;
}

// What the arguments of a print may be: each suits its conversion alone,
// and there are as many as conversions.
static_assert(formatShape("%s%c%d%u%lld%llu").signature == signatureOf("123456"));
static_assert(argumentsFit<const char*, char*, char>(formatShape("%s%-5s%c").signature));
static_assert(argumentsFit<int, int16_t, signed char>(formatShape("%d%5d%02d").signature));
static_assert(argumentsFit<unsigned, uint16_t, unsigned char>(formatShape("%u%5u%02u").signature));
static_assert(
    argumentsFit<long long, int64_t, unsigned long long, uint64_t>(formatShape("%lld%lld%llu%llu").signature));
static_assert(argumentsFit<>(formatShape("100%% ║\n").signature));
static_assert(!argumentsFit<unsigned>(formatShape("%d").signature));
static_assert(!argumentsFit<long long>(formatShape("%d").signature));
static_assert(!argumentsFit<int>(formatShape("%u").signature));
static_assert(!argumentsFit<int>(formatShape("%lld").signature));
static_assert(!argumentsFit<long long>(formatShape("%llu").signature));
static_assert(!argumentsFit<int>(formatShape("%c").signature));
static_assert(!argumentsFit<char>(formatShape("%d").signature));
static_assert(!argumentsFit<bool>(formatShape("%d").signature));
static_assert(!argumentsFit<int>(formatShape("%s").signature));
static_assert(!argumentsFit<std::string>(formatShape("%s").signature));
static_assert(!argumentsFit<int>(formatShape("%d%d").signature));
static_assert(!argumentsFit<int, int>(formatShape("%d").signature));
static_assert(!argumentsFit<>(formatShape("%s").signature));

// The formats that do not compile: conversions the formatter does not know,
// a "%" alone, flags on "%%", fields too wide and too many conversions.
static_assert(formatShape("%-05d|%-5s|%03u|%20lld|%%").wellFormed);
static_assert(!formatShape("%x").wellFormed);
static_assert(!formatShape("%ld").wellFormed);
static_assert(!formatShape("%lls").wellFormed);
static_assert(!formatShape("%5.2d").wellFormed);
static_assert(!formatShape("100%").wellFormed);
static_assert(!formatShape("%5%").wellFormed);
static_assert(!formatShape("%10000d").wellFormed);
static_assert(formatShape("%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d").wellFormed);
static_assert(!formatShape("%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d").wellFormed);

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

// A format is a value of its own, not found again by the place of its text:
// two made from one buffer, rewritten in between, print their own texts.
TEST(Formatter, FormatsMadeFromOneBufferPrintTheirOwnText) {
  char buffer[] = "one ═%d═\n";
  constexpr FormatShape kShape = formatShape("one ═%d═\n");
  const auto one = translateFormat<kShape.length, kShape.steps>(buffer);
  std::memcpy(buffer, "two", 3);
  const auto two = translateFormat<kShape.length, kShape.steps>(buffer);
  ByteBuffer out;
  reportInto(&out, Format<kShape.signature>{{one.bytes, one.steps}}, 1);
  reportInto(&out, Format<kShape.signature>{{two.bytes, two.steps}}, 2);
  EXPECT_EQ(bytesOf(out),
            "one \xCD"
            "1\xCD\r\ntwo \xCD"
            "2\xCD\r\n");
}

}  // namespace
