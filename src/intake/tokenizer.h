// Line tokenizer and field splitter: every word, name and number that the
// system takes from the log passes through here.
//
// splitWords cuts the line buffer (g_scratch[kLineSlot]) into words in
// place; splitField cuts a text at a separator into a head and a tail;
// parseInt32 and parseInt16 read decimal numbers with two's-complement
// wrap-around. Nothing allocates and nothing fails: text of the wrong shape
// gives empty words, empty fields or zero.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kWordSlots = 16;
constexpr int16_t g_splitMaxHead = 79;
constexpr int16_t g_splitMaxTail = 79;

// The words of the current line. A slot points into the line buffer or at
// one shared empty text, which is never written to.
extern char* g_words[kWordSlots];

// Splits the line buffer at spaces. The first character always belongs to
// word 0; a run of spaces separates like one; words past the sixteenth are
// dropped.
void splitWords();

// True when the line of `length` bytes opens the way a long-layout line
// does as the mailer writes it: five words of fixed widths, each followed
// by one space, "+ 05 Mar 14:02:11 TVXL ", and the first character of the
// keyword, no NUL among them. The keyword word then starts at
// kMailerKeywordStart.
constexpr std::size_t kMailerKeywordStart = 23;
bool hasMailerPrefix(const char* line, std::size_t length);

// splitWords for a line buffer that holds a line with the mailer's prefix,
// which it does not test again.
void splitMailerWords();

// Where word `index` (0 to 15) of a line of `length` bytes would stand after
// splitWords, found without changing the line: the same rules, including a
// text that ends at a NUL, position 0 always belonging to word 0 and a run
// of spaces separating like one. A word the line does not have is empty.
struct WordSpan {
  const char* start;
  std::size_t length;
};
WordSpan locateWord(const char* line, std::size_t length, int index);

// Skips leading spaces and separators, copies the head up to the next space
// or separator, skips again and copies the rest as the tail. `head` and
// `tail` hold at least 80 bytes and are distinct from `source`.
void splitField(const char* source, char* head, char* tail, char separator);

// White space, one optional sign, digits up to the first non-digit; the
// value wraps in 32 bits. No digits give 0.
int32_t parseInt32(const char* text);

// The low 16 bits of parseInt32, read as a signed number.
int16_t parseInt16(const char* text);

// The low 16 bits of `value`, read as a signed number: the system's 16-bit
// counters, times and speeds wrap this way.
inline int16_t wrap16(int64_t value) {
  int low = static_cast<int>(static_cast<uint64_t>(value) & 0xFFFFu);
  return static_cast<int16_t>(low <= 0x7FFF ? low : low - 0x10000);
}
