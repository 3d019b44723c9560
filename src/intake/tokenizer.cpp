// LineWords goes from break to break, a break being a space or the NUL
// that ends the line: a word ends at the first space behind its start, and
// the next word starts behind the last space of a run, so a run separates
// like one space. The breaks are found eight bytes at a time, the last
// block of a line loaded as its last eight bytes, and byte by byte only in
// a line shorter than eight; splitWordsByteByByte, the plain rule, walks
// the line byte by byte and is what the tests hold the other to.
//
// Every field and number is read from the word where it lies: a word has
// at most 79 characters, the most a field of the log ever held, so no cut
// is needed. The number readers accumulate in unsigned arithmetic, where
// wrap-around is defined, and convert to signed at the end.
#include "intake/tokenizer.h"

#include <cstring>

#include "base/numbers.h"

namespace {

// The marks of eight bytes: the top bit of each byte that a test picks, the
// first byte in memory the lowest.

// Eight bytes of a text as one word, the first the lowest.
uint64_t loadWord(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

// A mark on every byte that is zero, and nothing else: adding 0x7F to the
// low seven bits of a byte sets its top bit unless they are all zero, and
// never carries into the next byte.
uint64_t zeroMarks(uint64_t word) {
  constexpr uint64_t kLowSevenBits = 0x7F7F7F7F7F7F7F7Full;
  return ~(((word & kLowSevenBits) + kLowSevenBits) | word | kLowSevenBits);
}

uint64_t spaceMarks(uint64_t word) { return zeroMarks(word ^ 0x2020202020202020ull); }

// The breaks of a line: its spaces and NULs.
uint64_t breakMarks(uint64_t word) { return spaceMarks(word) | zeroMarks(word); }

// A mark on every byte below 0x21 (the space and the control characters),
// and perhaps on some byte above one of those: a subtraction that borrows
// from the byte after. A byte of 0x80 or more is never marked.
uint64_t controlMarks(uint64_t word) { return (word - 0x2121212121212121ull) & ~word & 0x8080808080808080ull; }

// The marks of the block at `block` of a line of `length` bytes, eight or
// more: the last block is loaded as the line's last eight bytes, which lie
// in the line, and the bytes before the block shifted out. A borrow of
// controlMarks from a byte before the block may mark the block's first
// byte: its callers read the byte they find marked.
template <uint64_t (*Marks)(uint64_t)>
uint64_t marksOfBlock(const char* line, std::size_t block, std::size_t length) {
  std::size_t left = length - block;
  if (left >= 8) return Marks(loadWord(line + block));
  return Marks(loadWord(line + length - 8)) >> (8 * (8 - left));
}

// The breaks of the block, also of a line shorter than eight bytes.
uint64_t breaksOfBlock(const char* line, std::size_t block, std::size_t length) {
  if (length >= 8) return marksOfBlock<breakMarks>(line, block, length);
  uint64_t marks = 0;
  for (std::size_t i = block; i < length; ++i) {
    if (line[i] == ' ' || line[i] == '\0') marks |= uint64_t{0x80} << (8 * (i - block));
  }
  return marks;
}

std::size_t firstMarkedByte(uint64_t marks) {
#if defined(__GNUC__)
  return static_cast<std::size_t>(__builtin_ctzll(marks)) / 8;
#else
  std::size_t byte = 0;
  for (; (marks & 0x80) == 0; marks >>= 8) ++byte;
  return byte;
#endif
}

bool isNumberSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int32_t toSigned32(uint32_t value) {
  if (value <= 0x7FFFFFFFu) return static_cast<int32_t>(value);
  return -static_cast<int32_t>(~value) - 1;
}

}  // namespace

bool isWord(const Word& word, const char* literal) {
  std::size_t length = std::strlen(literal);
  return word.length == length && std::memcmp(word.text, literal, length) == 0;
}

Word wordOf(const char* text) { return {text, std::strlen(text)}; }

// The first character is no break, whatever it is, but for the NUL that
// leaves the line empty.
LineWords::LineWords(const char* line, std::size_t length)
    : line_(line), length_(length), block_(0), marks_(breaksOfBlock(line, 0, length) & ~uint64_t{0xFF}), found_(1) {
  start_[0] = 0;
  if (length > 0 && line[0] == '\0') length_ = 0;
  if (length_ == 0) {
    end_[0] = 0;
    endsKnown_ = 1;
    ended_ = true;
  }
}

namespace {

// The usual head: its spaces, as the marks of its three eight-byte blocks
// (the first byte in memory the lowest), its words' starts and ends.
constexpr std::size_t kHeadLength = 24;
constexpr uint64_t kHeadSpaces[3] = {(uint64_t{0x80} << 8) | (uint64_t{0x80} << 32), uint64_t{0x80},
                                     (uint64_t{0x80} << 8) | (uint64_t{0x80} << 48)};
constexpr std::size_t kHeadStarts[6] = {0, 2, 5, 9, 18, kUsualKeywordStart};
constexpr std::size_t kHeadEnds[5] = {1, 4, 8, 17, 22};

}  // namespace

LineWords::LineWords(const char* line, std::size_t length, std::size_t keywordEnd)
    : line_(line), length_(length), block_(keywordEnd & ~std::size_t{7}), marks_(0), found_(6), endsKnown_(6) {
  std::memcpy(start_, kHeadStarts, sizeof kHeadStarts);
  std::memcpy(end_, kHeadEnds, sizeof kHeadEnds);
  end_[5] = keywordEnd;
  if (keywordEnd == length || line[keywordEnd] == '\0') {
    length_ = keywordEnd;
    ended_ = true;
    return;
  }
  // The space that ends the keyword word is the first break still ahead.
  marks_ = breaksOfBlock(line, block_, length) & (~uint64_t{0} << (8 * (keywordEnd - block_)));
}

bool findUsualHead(const char* line, std::size_t length, std::size_t* keywordEnd) {
  if (length < kHeadLength) return false;
  uint64_t differences = 0;
  for (std::size_t block = 0; block < 3; ++block) {
    uint64_t bytes = loadWord(line + 8 * block);
    differences |= (spaceMarks(bytes) ^ kHeadSpaces[block]) | (controlMarks(bytes) ^ kHeadSpaces[block]);
  }
  if (differences != 0) return false;
  // The keyword word ends at the first space, NUL or control character
  // behind its start; any but the first two are the general search's.
  for (std::size_t block = kHeadLength; block < length; block += 8) {
    uint64_t marks = marksOfBlock<controlMarks>(line, block, length);
    if (marks == 0) continue;
    std::size_t at = block + firstMarkedByte(marks);
    if (line[at] != ' ' && line[at] != '\0') return false;
    *keywordEnd = at;
    return true;
  }
  *keywordEnd = length;
  return true;
}

// From break to break until the end of word `slot` is known or the line
// ends: a space ends the word that is open and may start the next one. The
// search runs on local copies of the state, stored back once.
void LineWords::scanTo(int slot) {
  const char* line = line_;
  std::size_t length = length_;
  std::size_t block = block_;
  uint64_t marks = marks_;
  int found = found_;
  int endsKnown = endsKnown_;
  bool ended = false;
  while (endsKnown <= slot) {
    while (marks == 0 && length - block > 8) {
      block += 8;
      marks = breaksOfBlock(line, block, length);
    }
    std::size_t at = length;
    if (marks != 0) {
      at = block + firstMarkedByte(marks);
      marks &= marks - 1;
    }
    if (at == length || line[at] == '\0') {
      length = at;
      if (endsKnown < found) end_[endsKnown++] = at;
      ended = true;
      break;
    }
    if (endsKnown < found) end_[endsKnown++] = at;
    if (found == kWordSlots) {
      ended = true;  // a word past the sixteenth stays part of nothing
      break;
    }
    if (at + 1 < length && line[at + 1] == ' ') continue;  // the run goes on
    start_[found++] = at + 1;
  }
  length_ = length;
  block_ = block;
  marks_ = marks;
  found_ = found;
  endsKnown_ = endsKnown;
  ended_ = ended;
}

int LineWords::count() {
  if (!ended_) scanTo(kWordSlots);
  return found_;
}

int splitWords(const char* line, std::size_t length, Word words[kWordSlots]) {
  LineWords found(line, length);
  for (int slot = 0; slot < kWordSlots; ++slot) words[slot] = found[slot];
  return found.count();
}

int splitWordsByteByByte(const char* line, std::size_t length, Word words[kWordSlots]) {
  const void* nul = std::memchr(line, '\0', length);
  if (nul != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(nul) - line);
  // Every space but the first character's ends a word; the last space of a
  // run starts the next one, up to the sixteenth.
  std::size_t starts[kWordSlots] = {0};
  int next = 1;
  for (std::size_t at = 1; at < length; ++at) {
    if (line[at] != ' ' || next == kWordSlots) continue;
    if (at + 1 < length && line[at + 1] == ' ') continue;
    starts[next++] = at + 1;
  }
  for (int slot = 0; slot < kWordSlots; ++slot) words[slot] = {"", 0};
  for (int slot = 0; slot < next; ++slot) {
    std::size_t end = starts[slot] + (slot == 0 ? 1 : 0);
    if (end > length) end = length;
    while (end < length && line[end] != ' ') ++end;
    words[slot] = {line + starts[slot], end - starts[slot]};
  }
  return next;
}

Field splitField(const Word& word, char separator) {
  auto isBreak = [separator](char c) { return c == ' ' || c == separator; };
  const char* p = word.text;
  const char* end = word.text + word.length;
  while (p < end && isBreak(*p)) ++p;
  const char* headStart = p;
  while (p < end && !isBreak(*p)) ++p;
  Field field;
  field.head = {headStart, static_cast<std::size_t>(p - headStart)};
  while (p < end && isBreak(*p)) ++p;
  field.tail = {p, static_cast<std::size_t>(end - p)};
  return field;
}

int32_t parseInt32(const Word& word) {
  const char* p = word.text;
  const char* end = word.text + word.length;
  while (p < end && isNumberSpace(*p)) ++p;
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  uint32_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  return toSigned32(negative ? 0u - value : value);
}

int16_t parseInt16(const Word& word) { return wrap16(parseInt32(word)); }

TimeOfDay readTimeOfDay(const Word& word) {
  Field hours = splitField(word, ':');
  Field minutes = splitField(hours.tail, ':');
  return {parseInt16(hours.head), parseInt16(minutes.head), parseInt16(minutes.tail)};
}
