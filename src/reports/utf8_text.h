// Text of the log in the UTF-8 files of the day, "stat.html" and
// "stat.json".
//
// The reports copy addresses and file names byte for byte as code page 437;
// these files decode the same bytes into UTF-8. The data keeps what the
// bytes mean: 0x80 to 0xFF are the code page's characters, the control
// bytes 0x01 to 0x1F and 0x7F stay those code points, escaped. The page
// shows what a DOS console shows: every byte as its code page 437 glyph,
// the control bytes too (0x01 a smiling face), and the characters that
// mean something to HTML as character references. Either way every byte
// gives valid UTF-8 that no reader takes for markup or for the end of a
// string.
//
// Requires nothing; any thread may append into buffers of its own.
#pragma once

#include <cstddef>

#include "reports/formatter.h"

// The Unicode character that a DOS console shows for `byte`.
char32_t cp437Glyph(unsigned char byte);

// The `length` bytes at `text` as a JSON string, its quotes included.
void appendJsonText(ByteBuffer* out, const char* text, std::size_t length);

// The `length` bytes at `text` as HTML text, fit for an element's content
// or a quoted attribute value.
void appendHtmlText(ByteBuffer* out, const char* text, std::size_t length);

// `text`, a literal of the page or the data, as it is.
template <std::size_t N>
void appendLiteral(ByteBuffer* out, const char (&text)[N]) {
  out->append(text, N - 1);
}
