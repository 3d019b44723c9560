#include "reports/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string jsonOf(const std::string& bytes) {
  ByteBuffer out;
  appendJsonText(&out, bytes.data(), bytes.size());
  return std::string(out.data(), out.size());
}

std::string htmlOf(const std::string& bytes) {
  ByteBuffer out;
  appendHtmlText(&out, bytes.data(), bytes.size());
  return std::string(out.data(), out.size());
}

TEST(Utf8Text, TheDataKeepsCodePointsAndThePageShowsGlyphs) {
  struct Case {
    std::string bytes;
    const char* json;
    const char* html;
  };
  const Case cases[] = {
      {"2:5049/12", "\"2:5049/12\"", "2:5049/12"},
      {"", "\"\"", ""},
      {"\"", "\"\\\"\"", "&quot;"},
      {"\\", "\"\\\\\"", "\\"},
      {"'", "\"'\"", "&#39;"},
      {"<script>&amp;", "\"<script>&amp;\"", "&lt;script&gt;&amp;amp;"},
      {"\x01", "\"\\u0001\"", "☺"},
      {"\x09\x0A\x0D", "\"\\u0009\\u000a\\u000d\"", "○◙♪"},
      {"\x1B\x1F", "\"\\u001b\\u001f\"", "←▼"},
      {"\x7F", "\"\\u007f\"", "⌂"},
      {std::string(1, '\0'), "\"\\u0000\"", " "},
      {"\x80\x9B\xA8", "\"Ç¢¿\"", "Ç¢¿"},
      {"\xB3\xBA\xC9\xDB\xFE", "\"│║╔█■\"", "│║╔█■"},
      {"\xE0\xE1\xFD\xFF", "\"αß²\xC2\xA0\"", "αß²\xC2\xA0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jsonOf(c.bytes), c.json) << c.json;
    EXPECT_EQ(htmlOf(c.bytes), c.html) << c.html;
  }
}

// The length of the UTF-8 sequence at `at` of `text` that encodes `expected`,
// or 0 when it does not.
std::size_t utf8Sequence(const std::string& text, std::size_t at, char32_t expected) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // The lead byte gives its low bits and each further byte adds six: for E2 96 A0, c goes 0x2,
  // 0x96, 0x25A0.
  char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  // An overlong form is refused: C0 80 decodes to 0, which fits in one byte.
  bool shortest = length == 1 || (length == 2 && c >= 0x80) || (length == 3 && c >= 0x800);
  return shortest && c == expected ? length : 0;
}

TEST(Utf8Text, EveryByteGivesValidUtf8AndNoRawControlCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    std::string one(1, static_cast<char>(byte));
    std::string json = jsonOf(one);
    std::string html = htmlOf(one);
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and fail
    // the comparison.
    for (char c : json) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << byte;
    std::string inner = json.substr(1, json.size() - 2);
    // A bare quote inside would end the JSON string early, so only the escaped one may appear.
    EXPECT_TRUE(inner == "\\\"" || inner.find('"') == std::string::npos) << byte;
    bool special = std::string("&<>\"'").find(static_cast<char>(byte)) != std::string::npos;
    if (!special) {
      EXPECT_EQ(utf8Sequence(html, 0, cp437Glyph(static_cast<unsigned char>(byte))), html.size()) << byte;
    }
    // Lower bytes may be escapes in JSON, so only the upper half is compared with its glyph,
    // between the two quotes.
    if (byte >= 0x80) {
      EXPECT_EQ(utf8Sequence(json, 1, cp437Glyph(static_cast<unsigned char>(byte))), json.size() - 2) << byte;
    }
  }
}

}  // namespace
