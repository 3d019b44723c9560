// Line dispatch: the layout of the log's lines and the table of event
// keywords. The layout test of the first line sets where the time word and
// the keyword word stand; the dispatch table tells which action a keyword
// word names, and the gate which of them run only in a session.
#pragma once

#include "intake/tokenizer.h"

// Where the time word and the keyword word stand: 3 and 5 in the long
// layout, 1 and 2 in the short one. Set once, by chooseLayout, before any
// line is dispatched.
extern int16_t g_timeWord, g_keywordWord;

void resetLayout();            // the long layout, as at the start of every run
const UsualHead& usualHead();  // of the chosen layout

// The layout test: `firstLine` is the first piece of the log with its
// newline still attached, `length` characters.
void chooseLayout(const char* firstLine, std::size_t length);

enum class LineAction : uint8_t { kNone, kConnect, kDialing, kRing, kAddress, kReceived, kSent, kSession, kPassword };

// The action that the keyword word names by the dispatch table, in the
// table's order: whole words, or the first five characters of "Address" and
// "Password".
LineAction keywordAction(const Word& keyword);
// The same, of a word given by its first eight characters, the first the
// lowest, zeros behind its end, and its length, or 8 for any longer.
LineAction keywordAction(uint64_t firstEight, std::size_t length);

inline bool needsOpenSession(LineAction action) {  // it runs only while one is open
  return action != LineAction::kConnect && action != LineAction::kDialing && action != LineAction::kRing;
}
