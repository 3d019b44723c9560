// Every piece of the block is copied to the free end of the text room and
// split there; the copy is kept only when its keyword word names an action.
// A piece that names one has at least kShortestEventPiece characters, so a
// block of n bytes holds at most n / 8 event lines and n + n / 8 bytes of
// their texts: the room is made that large once, and pages of it that no
// block needs are never touched.
#include "intake/event_lines.h"

#include <cstring>

#include "base/scratch.h"
#include "intake/log_reader.h"

namespace {

EventNumbers readTransferNumbers(char* words[kWordSlots]) {
  EventNumbers numbers = {};
  const char* cpsWord = words[g_keywordWord + 3];
  numbers.hasCpsWord = cpsWord[0] != '\0';
  if (!numbers.hasCpsWord) return numbers;
  char* sizeWord = words[g_keywordWord + 1];
  std::size_t sizeLength = std::strlen(sizeWord);
  if (sizeLength > 0) sizeWord[sizeLength - 1] = '\0';
  numbers.size = parseInt32(sizeWord);
  // The first four characters of the speed word are not part of the number;
  // a word of fewer has none.
  numbers.cps = std::strlen(cpsWord) >= 4 ? parseInt16(cpsWord + 4) : 0;
  numbers.nameLength = static_cast<uint8_t>(std::strlen(words[g_keywordWord + 2]));
  return numbers;
}

// The tail of a split is what is left of the word behind its head and the
// separators after it, so it is where it ends the word.
uint8_t readAddressStart(const char* word) {
  char head[kScratchSize];
  char tail[kScratchSize];
  splitField(word, head, tail, ':');
  return static_cast<uint8_t>(std::strlen(word) - std::strlen(tail));
}

int32_t readConnectSpeed(const char* word) {
  char head[kScratchSize];
  char tail[kScratchSize];
  splitField(word, head, tail, '/');
  return parseInt32(head);
}

}  // namespace

EventNumbers g_numbers = {};

TimeOfDay readTimeOfDay(const char* word) {
  char head[kScratchSize];
  char rest[kScratchSize];
  char seconds[kScratchSize];
  TimeOfDay time = {};
  splitField(word, head, rest, ':');
  time.hours = parseInt16(head);
  splitField(rest, head, seconds, ':');
  time.minutes = parseInt16(head);
  time.seconds = parseInt16(seconds);
  return time;
}

EventNumbers readEventNumbers(LineAction action, char* words[kWordSlots]) {
  EventNumbers numbers = {};
  switch (action) {
    case LineAction::kConnect:
      numbers.time = readTimeOfDay(words[g_timeWord]);
      numbers.connectSpeed = readConnectSpeed(words[g_keywordWord + 1]);
      break;
    case LineAction::kSession:
      numbers.time = readTimeOfDay(words[g_timeWord]);
      numbers.aborted = std::strcmp(words[g_keywordWord + 1], "aborted") == 0;
      break;
    case LineAction::kAddress: numbers.addressStart = readAddressStart(words[g_keywordWord]); break;
    case LineAction::kReceived:
    case LineAction::kSent: numbers = readTransferNumbers(words); break;
    default: break;
  }
  return numbers;
}

void takeWords(const EventLine& line, char* words[kWordSlots]) {
  char* text = line.text;
  uint8_t start[kWordSlots];
  std::memcpy(start, line.wordStart, sizeof start);  // no store to words can change them
  for (int slot = 0; slot < kWordSlots; ++slot) words[slot] = text + start[slot];
}

void EventLines::clear(std::size_t blockSize) {
  std::size_t lines = blockSize / static_cast<std::size_t>(kShortestEventPiece) + 1;
  std::size_t texts = blockSize + lines + kPieceMax + 1;
  if (lines > capacity_) {
    lines_.reset(new EventLine[lines]);
    capacity_ = lines;
  }
  if (texts > textCapacity_) {
    texts_.reset(new char[texts]);
    textCapacity_ = texts;
  }
  count_ = 0;
  textUsed_ = 0;
}

void scanBlock(const char* bytes, std::size_t size, EventLines* events) {
  events->clear(size);
  PieceScanner pieces(bytes, size);
  LogPiece piece;
  while (pieces.next(&piece)) {
    // The copy is split at the free end of the text room and kept there only
    // if it is an event line.
    char* text = events->texts_.get() + events->textUsed_;
    std::memcpy(text, piece.text, piece.length);
    text[piece.length] = '\0';
    char* words[kWordSlots];
    int wordsInLine = splitWords(text, words);
    LineAction action = keywordAction(words[g_keywordWord]);
    if (action == LineAction::kNone) continue;
    EventLine& line = events->lines_[events->count_++];
    events->textUsed_ += piece.length + 1;
    line.action = action;
    line.numbers = readEventNumbers(action, words);
    line.text = text;
    for (int slot = 0; slot < kWordSlots; ++slot) {
      std::size_t start = slot < wordsInLine ? static_cast<std::size_t>(words[slot] - text) : piece.length;
      line.wordStart[slot] = static_cast<uint8_t>(start);
    }
  }
}
