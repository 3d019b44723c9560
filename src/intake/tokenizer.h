// Line tokenizer and field splitter: every word, name and number that the
// system takes from the log passes through here.
//
// LineWords cuts a line into its words by the rule. UsualLine, the one
// shortcut, reads a line of either layout as it usually comes where it lies
// in a block: its head, its line end and, when needed, its words.
// splitField cuts a word at a separator into a head and a tail; parseInt32
// and parseInt16 read decimal numbers with two's-complement wrap-around.
// Nothing allocates, is copied or fails: text of the wrong shape gives
// empty words, empty fields or zero. Any thread may use them on its lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "intake/log_reader.h"

constexpr int kWordSlots = 16;

struct Word {  // where it lies; an empty word has length 0
  const char* text;
  std::size_t length;
};

// `word` is `literal`, byte for byte and whole.
inline bool isWord(const Word& word, const char* literal) {
  std::size_t length = std::strlen(literal);
  return word.length == length && std::memcmp(word.text, literal, length) == 0;
}

// The words of one line of `length` characters, by the rule: the line
// ends at its first NUL; its first character always belongs to word 0; a
// space ends a word and the last space of a run starts the next, up to the
// sixteenth, so a run separates like one space and spaces at the end leave
// one more, empty word; a slot past the last word is empty; a word past the
// sixteenth stays part of nothing. The rule is followed byte by byte.
class LineWords {
 public:
  LineWords(const char* line, std::size_t length);
  Word operator[](int slot) const {  // slot 0 to kWordSlots - 1
    if (slot >= count_) return {"", 0};
    return {line_ + start_[slot], end_[slot] - start_[slot]};
  }
  int count() const { return count_; }  // slots, from 0 on, that hold words

 private:
  friend class UsualLine;  // finds the words of its line by their bits
  LineWords() = default;
  const char* line_;
  int count_;
  std::size_t start_[kWordSlots], end_[kWordSlots];
};

// The head of a layout's usual line, as the words of `shape` stand: words of
// their lengths, of characters above the space, each followed by one space,
// and the keyword word's first character right behind; 24 bytes at most.
struct UsualHead {
  constexpr explicit UsualHead(const char* shape) {
    for (; shape[length] != '\0'; ++length) {
      if (shape[length] != ' ') continue;
      spaces |= uint64_t{1} << length;
      ends[keywordWord] = length;
      starts[++keywordWord] = length + 1;
    }
    bits = (uint64_t{2} << length) - 1;
  }
  uint64_t spaces = 0;  // one bit a byte, the first byte the lowest bit
  uint64_t bits = 0;    // those of the head and the keyword's first character
  std::size_t length = 0;
  int keywordWord = 0;
  std::size_t starts[kWordSlots] = {}, ends[kWordSlots] = {};
};

constexpr UsualHead kLongLayoutHead("+ 05 Mar 14:02:11 TVXL ");
constexpr UsualHead kShortLayoutHead("+ 14:02:11 ");

// The one shortcut of the piece scan and the word split, for a layout's
// lines as they usually come, read where they lie in a block: a line that
// starts with the layout's usual head, whose first control character, in
// its first 64 bytes, is the LF that ends it or a CR right before that LF,
// and that starts 64 bytes or more before the end of the bytes. Any other
// line is the piece scanner's and LineWords'.
class UsualLine {
 public:
  // The line at the start of the `size` bytes at `bytes`, with `head`:
  // false when it is not one of the shortcut's.
  bool find(const UsualHead& head, const char* bytes, std::size_t size);
  // The keyword word's first eight characters, the first the lowest, zeros
  // behind the word; its length, or 8 if it is longer.
  uint64_t keywordStart() const { return keywordStart_; }
  std::size_t keywordLength() const { return keywordLength_; }
  // The line as the piece scanner gives it, the bytes it takes with its
  // line end, and its words as LineWords cuts them.
  LogPiece piece() const { return {bytes_, textLength_, true}; }
  std::size_t size() const { return lineSize_; }
  LineWords words() const;

 private:
  const UsualHead* head_;
  const char* bytes_;
  uint64_t spaces_;  // one bit a byte, the first byte the lowest bit
  uint64_t keywordStart_;
  std::size_t keywordLength_, textLength_, lineSize_;
};

// A text cut at a separator: its head up to the first separator or space
// after the leading ones, and the tail behind the separators and spaces
// that follow the head.
struct Field {
  Word head, tail;
};
Field splitField(const Word& word, char separator);

// White space, one optional sign, digits up to the first non-digit or the
// end of the word; the value wraps in 32 bits. No digits give 0.
int32_t parseInt32(const Word& word);
int16_t parseInt16(const Word& word);  // the low 16 bits of parseInt32, signed

struct TimeOfDay {
  int16_t hours, minutes, seconds;
};

// A time word h:m:s as its three 16-bit parts: its fields, split at ":",
// read by parseInt16. ByFields is the plain rule, every word by its fields:
// the oracle that the tests hold readTimeOfDay to.
TimeOfDay readTimeOfDay(const Word& word);
TimeOfDay readTimeOfDayByFields(const Word& word);

// A C string as a word, for the words that do not come from a line.
Word wordOf(const char* text);
