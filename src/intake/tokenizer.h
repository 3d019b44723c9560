// Line tokenizer and field splitter: every word, name and number that the
// system takes from the log passes through here.
//
// splitWords cuts a line into words in place; splitField cuts a text at a
// separator into a head and a tail; parseInt32 and parseInt16 read decimal
// numbers with two's-complement wrap-around. Nothing allocates, nothing
// keeps state and nothing fails: text of the wrong shape gives empty words,
// empty fields or zero. Any thread may call them on texts of its own.
#pragma once

#include <cstdint>

constexpr int kWordSlots = 16;
constexpr int16_t g_splitMaxHead = 79;
constexpr int16_t g_splitMaxTail = 79;

// The words of the line the main thread is handling: slots point into that
// line's copy or at one shared empty text, which is never written to.
extern char* g_words[kWordSlots];

// The shared empty text of the word slots.
extern char g_emptyWord[1];
inline char* emptyWord() { return g_emptyWord; }

// Splits the NUL-terminated `line` at its spaces, each of which becomes a
// NUL, and points the sixteen slots of `words` at its words. The first
// character always belongs to word 0; a run of spaces separates like one;
// slots past the last word point at the shared empty text; a word past the
// sixteenth stays part of nothing. Returns how many slots, from slot 0 on,
// point into the line; the others point at the empty text.
int splitWords(char* line, char* words[kWordSlots]);

// The same, the spaces found one by one: the plain rule that splitWords,
// which finds them eight bytes at a time, must agree with.
int splitWordsByteByByte(char* line, char* words[kWordSlots]);

// Skips leading spaces and separators, copies the head up to the next space
// or separator, skips again and copies the rest as the tail, each at most 79
// characters and a NUL. `head` and `tail` hold at least 80 bytes and are
// distinct from `source`.
void splitField(const char* source, char* head, char* tail, char separator);

// White space, one optional sign, digits up to the first non-digit; the
// value wraps in 32 bits. No digits give 0.
int32_t parseInt32(const char* text);

// The low 16 bits of parseInt32, read as a signed number.
int16_t parseInt16(const char* text);
