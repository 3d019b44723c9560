// Line tokenizer and field splitter: every word, name and number that the
// system takes from the log passes through here.
//
// The words of a line are read where the line lies, as far as they are
// asked for: LineWords finds word after word by the rule of splitWords and
// stops at the last one asked. UsualLine, the one shortcut, reads the usual
// line of the long layout where it lies in a block: its head at once, its
// line end and all its words in one walk. splitField cuts a word at a
// separator into a head and a tail; parseInt32 and parseInt16 read decimal
// numbers with two's-complement wrap-around. Nothing allocates, nothing is
// copied, nothing keeps state beyond the line, and nothing fails: text of
// the wrong shape gives empty words, empty fields or zero. Any thread may
// use them on lines of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "intake/log_reader.h"

constexpr int kWordSlots = 16;

// A word of a line, where it lies; an empty word has length 0.
struct Word {
  const char* text;
  std::size_t length;
};

// `word` is `literal`, byte for byte and whole.
bool isWord(const Word& word, const char* literal);

// The words of one line of `length` characters, as splitWords cuts them:
// the line ends at its first NUL; its first character always belongs to
// word 0; a run of spaces separates like one; a slot past the last word is
// an empty word; a word past the sixteenth stays part of nothing. The line
// is searched only as far as the words asked for, in any order, need.
class LineWords {
 public:
  LineWords(const char* line, std::size_t length);

  // The word in `slot` (0 to kWordSlots - 1).
  Word operator[](int slot) {
    if (slot >= endsKnown_ && !ended_) scanTo(slot);
    if (slot >= endsKnown_) return {"", 0};
    return {line_ + start_[slot], end_[slot] - start_[slot]};
  }

  // How many slots, from slot 0 on, hold words of the line, once every
  // word is found.
  int count();

 private:
  friend class UsualLine;  // finds all the words of its line at once
  LineWords() = default;
  void scanTo(int slot);

  const char* line_;
  std::size_t length_;  // up to the first NUL, once the search has come to it
  std::size_t block_;   // where the eight bytes of marks_ start
  uint64_t marks_;      // the breaks among them that are still ahead
  int found_;           // slots whose start is known
  int endsKnown_ = 0;   // slots whose end is known
  bool ended_ = false;  // no more breaks to find
  std::size_t start_[kWordSlots];
  std::size_t end_[kWordSlots];
};

// The one shortcut of the piece scan and the search, for the lines of the
// long layout as they usually come, read where they lie among the bytes of
// a block: a line whose first 24 bytes are the head "+ 05 Mar 14:02:11 TVXL "
// (one character, a space, two, a space, three, a space, eight, a space,
// four and a space, each character above the space, a keyword's first
// right behind), whose first control character, among its first 64 bytes,
// is the LF that ends it or a CR right before that LF, and that starts 64
// bytes or more before the end of the bytes. Any other line is the piece
// scanner's and LineWords'.
class UsualLine {
 public:
  static constexpr int kKeywordWord = 5;

  // The line at the start of the `size` bytes at `bytes`, its head and its
  // end: false when it is not one of the shortcut's.
  bool find(const char* bytes, std::size_t size);

  // The first eight characters of the keyword word (the sixth), the first
  // the lowest, zeros behind the word; its length, or 8 if it is longer.
  uint64_t keywordStart() const { return keywordStart_; }
  std::size_t keywordLength() const { return keywordLength_; }

  // All the words of the line, once it is found.
  void findWords();

  // The line as the piece scanner gives it, the bytes it takes with its
  // line end, and, once they are found, its words.
  LogPiece piece() const { return {bytes_, textLength_, true}; }
  std::size_t size() const { return lineSize_; }
  LineWords& words() { return words_; }

 private:
  const char* bytes_;
  uint64_t spaces_;  // one bit a byte, the first byte the lowest bit
  uint64_t keywordStart_;
  std::size_t keywordLength_;
  std::size_t textLength_;
  std::size_t lineSize_;
  LineWords words_;
};

// Every word of the line into `words`; returns how many slots, from slot 0
// on, hold words of the line. The rule that LineWords follows.
int splitWords(const char* line, std::size_t length, Word words[kWordSlots]);

// The same, the spaces found one by one, as a plain loop over the line: the
// oracle that the tests hold the search of LineWords to.
int splitWordsByteByByte(const char* line, std::size_t length, Word words[kWordSlots]);

// A text cut at a separator: its head up to the first separator or space
// after the leading ones, and the tail behind the separators and spaces
// that follow the head.
struct Field {
  Word head;
  Word tail;
};
Field splitField(const Word& word, char separator);

// White space, one optional sign, digits up to the first non-digit or the
// end of the word; the value wraps in 32 bits. No digits give 0.
int32_t parseInt32(const Word& word);

// The low 16 bits of parseInt32, read as a signed number.
int16_t parseInt16(const Word& word);

struct TimeOfDay {
  int16_t hours;
  int16_t minutes;
  int16_t seconds;
};

// A time word h:m:s as its three 16-bit parts: its fields, split at ":",
// read by parseInt16.
TimeOfDay readTimeOfDay(const Word& word);

// The same by the plain rule, every word by its fields: the oracle that the
// tests hold readTimeOfDay to.
TimeOfDay readTimeOfDayByFields(const Word& word);

// A C string as a word, for the words that do not come from a line.
Word wordOf(const char* text);
