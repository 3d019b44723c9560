// Event lines: the pieces of a block whose keyword names an action, each
// with its words and the numbers its event reads, found by scanBlock.
//
// Everything here depends only on the bytes of the block and on the layout,
// so blocks may be scanned on any thread, several at once; what the events
// do with the lines, and whether they may act at all, is decided later,
// line by line in log order.
//
// Requires: the layout has been chosen (chooseLayout) before any block is
// scanned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "intake/dispatch.h"
#include "intake/tokenizer.h"

// Plain data: room for many of them is made without writing to it.
struct TimeOfDay {
  int16_t hours;
  int16_t minutes;
  int16_t seconds;
};

// The numbers that an event line carries, as its event reads them; all
// zero for a number the line's event does not read.
struct EventNumbers {
  TimeOfDay time;        // "Connect": the start; "Session": the end
  int32_t connectSpeed;  // "Connect": the head of the word behind the keyword split at "/"
  bool aborted;          // "Session": the word behind the keyword is "aborted"
  bool hasCpsWord;       // transfer: the speed word is there
  int32_t size;          // transfer: the size word without its last character
  int16_t cps;           // transfer: the speed word from its fifth character
  uint8_t addressStart;  // address line: where the tail of the keyword word split at ":" begins in it
  uint8_t nameLength;    // transfer: the characters of the file name word
};

// The numbers of the line the main thread is handling, beside its words
// in g_words.
extern EventNumbers g_numbers;

// One event line as scanBlock leaves it: its action, its numbers and the
// copy of its piece split into words, which is writable and stays valid
// until the block is scanned again.
struct EventLine {
  LineAction action;
  EventNumbers numbers;
  char* text;                     // the piece's copy
  uint8_t wordStart[kWordSlots];  // where each word starts in text; an empty slot at its NUL
};

// Points `words` at the words of `line`; a slot past the last word points
// at the NUL that ends the copy, which reads as the empty text too.
void takeWords(const EventLine& line, char* words[kWordSlots]);

// The event lines of one block, in log order, in room that is used again for
// every block scanned into it.
class EventLines {
 public:
  EventLine* begin() { return lines_.get(); }
  EventLine* end() { return lines_.get() + count_; }
  std::size_t size() const { return count_; }

 private:
  friend void scanBlock(const char* bytes, std::size_t size, EventLines* events);
  void clear(std::size_t blockSize);

  std::unique_ptr<EventLine[]> lines_;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
  std::unique_ptr<char[]> texts_;
  std::size_t textUsed_ = 0;
  std::size_t textCapacity_ = 0;
};

// The event lines of the `size` bytes at `bytes`, a block of the log.
void scanBlock(const char* bytes, std::size_t size, EventLines* events);

// The numbers of an event line by its action, read from its words (which
// the size word of a transfer loses its last character in).
EventNumbers readEventNumbers(LineAction action, char* words[kWordSlots]);

// A time word h:m:s as its three 16-bit parts.
TimeOfDay readTimeOfDay(const char* word);
