// Each byte has its encoded form in a table made at compile time, one for
// the data and one for the page: at most seven bytes, stored in eight, so
// that a text is appended byte by byte with one copy of a whole entry each
// and its length added, in room taken once for the longest forms.
#include "reports/utf8_text.h"

#include <cstdint>
#include <cstring>

namespace {

// The glyphs of the control bytes 0x00 to 0x1F (0x00 shows as a blank),
// 0x7F, and 0x80 to 0xFF.
constexpr char16_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char16_t kDeleteGlyph = 0x2302;
constexpr char16_t kHighGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Bytes 0x20 to 0x7E fall through to the last line, since there the code page and Unicode agree.
// The high table starts at 0x80, so byte 0x80 takes entry 0, 0x00C7.
constexpr char32_t glyphOf(unsigned char byte) {
  if (byte < 0x20) return kControlGlyphs[byte];
  if (byte == 0x7F) return kDeleteGlyph;
  if (byte >= 0x80) return kHighGlyphs[byte - 0x80];
  return byte;
}

// The encoded form of one byte.
struct Encoded {
  // Zeroed in full because appendForms copies all eight bytes, whatever the length.
  char bytes[8] = {};
  std::size_t length = 0;

  constexpr void put(char c) { bytes[length++] = c; }
  constexpr void put(const char* text) {
    while (*text != '\0') put(*text++);
  }
  // Three bytes are the most needed, as the glyph tables hold 16-bit values. 0x00C7 becomes C3 87,
  // and 0x263A becomes E2 98 BA.
  constexpr void putUtf8(char32_t c) {
    if (c < 0x80) {
      put(static_cast<char>(c));
    } else if (c < 0x800) {
      put(static_cast<char>(0xC0 | (c >> 6)));
      put(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      put(static_cast<char>(0xE0 | (c >> 12)));
      put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      put(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
};
// One less than the room in Encoded; the longest forms made below take six bytes.
constexpr std::size_t kLongestForm = 7;

struct EncodingTable {
  Encoded of[256];
};

constexpr char kHexDigits[] = "0123456789abcdef";

// Control bytes are caught before glyphOf could turn them into pictures: 0x1F gives a backslash
// and u001f, six bytes. The quote and the backslash get a backslash in front, and the rest goes
// out as UTF-8.
constexpr Encoded jsonFormOf(unsigned char byte) {
  Encoded form;
  if (byte < 0x20 || byte == 0x7F) {
    form.put("\\u00");
    form.put(kHexDigits[byte >> 4]);
    form.put(kHexDigits[byte & 0xF]);
  } else if (byte == '"' || byte == '\\') {
    form.put('\\');
    form.put(static_cast<char>(byte));
  } else {
    form.putUtf8(glyphOf(byte));
  }
  return form;
}

// Control bytes have no case of their own, so they reach glyphOf and come out as visible glyphs.
// Both kinds of quote are replaced, so the text fits an attribute quoted either way.
constexpr Encoded htmlFormOf(unsigned char byte) {
  Encoded form;
  switch (byte) {
    case '&': form.put("&amp;"); break;
    case '<': form.put("&lt;"); break;
    case '>': form.put("&gt;"); break;
    case '"': form.put("&quot;"); break;
    case '\'': form.put("&#39;"); break;
    default: form.putUtf8(glyphOf(byte));
  }
  return form;
}

template <typename FormOf>
constexpr EncodingTable makeTable(FormOf formOf) {
  EncodingTable table;
  // The counter is wider than a byte: an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (unsigned byte = 0; byte < 256; ++byte) table.of[byte] = formOf(static_cast<unsigned char>(byte));
  return table;
}

constexpr EncodingTable kJsonForms = makeTable(jsonFormOf);
constexpr EncodingTable kHtmlForms = makeTable(htmlFormOf);

// A length of zero would drop a byte of the text without notice. The upper bound keeps each form
// within its entry, which the fixed-size copy in appendForms relies on.
constexpr bool formsFit(const EncodingTable& table) {
  for (const Encoded& form : table.of) {
    if (form.length == 0 || form.length > kLongestForm) return false;
  }
  return true;
}
static_assert(formsFit(kJsonForms) && formsFit(kHtmlForms), "every form one to seven bytes");

// Room is taken at eight bytes for each input byte, and only the bytes used are committed. Each
// copy writes a whole entry but moves on by the form's length, so the next copy overwrites the
// padding. For the letter a and a less-than sign in HTML, 16 bytes are reserved and 1 + 4 = 5
// committed. Taking less room would let the last copy run past the end.
void appendForms(ByteBuffer* out, const EncodingTable& table, const char* text, std::size_t length) {
  char* start = out->room(length * sizeof(Encoded::bytes));
  char* at = start;
  for (std::size_t i = 0; i < length; ++i) {
    // Where char is signed, bytes from 0x80 up are negative and would index before the table
    // without the cast.
    const Encoded& form = table.of[static_cast<unsigned char>(text[i])];
    std::memcpy(at, form.bytes, sizeof form.bytes);
    at += form.length;
  }
  out->commit(static_cast<std::size_t>(at - start));
}

}  // namespace

char32_t cp437Glyph(unsigned char byte) { return glyphOf(byte); }

// The quotes are added outside the table, which would escape them; an empty text gives just the
// two quotes.
void appendJsonText(ByteBuffer* out, const char* text, std::size_t length) {
  out->append("\"", 1);
  appendForms(out, kJsonForms, text, length);
  out->append("\"", 1);
}

// No quotes are added here, so a caller writing an attribute value supplies them.
void appendHtmlText(ByteBuffer* out, const char* text, std::size_t length) {
  appendForms(out, kHtmlForms, text, length);
}
