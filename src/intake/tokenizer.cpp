// splitWords turns each space of the line into a NUL and points the next
// slot just past it; only a space followed by a non-space advances the slot
// number, so the word after a run of spaces lands in one slot. The line ends
// at its first NUL. Every line of the log is split, so its spaces are found
// eight bytes at a time where the compiler gives a way to find the first
// marked byte of a word; splitWordsByteByByte, the plain rule, finds them one
// by one and is what the tests hold the other to.
// The number readers accumulate in unsigned arithmetic, where wrap-around is
// defined, and convert to signed at the end.
#include "intake/tokenizer.h"

#include <cstdint>
#include <cstring>

#include "base/numbers.h"

namespace {

bool isSplitBreak(char c, char separator) { return c == ' ' || c == separator; }

bool isNumberSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int32_t toSigned32(uint32_t value) {
  if (value <= 0x7FFFFFFFu) return static_cast<int32_t>(value);
  return -static_cast<int32_t>(~value) - 1;
}

// Copies at most `limit` characters of `from` up to the first break (or any
// NUL, when `stopAtBreak` is false) into `to`, with a NUL; returns where the
// copy stopped in `from`.
const char* copyRun(const char* from, char* to, int limit, bool stopAtBreak, char separator) {
  int n = 0;
  while (n < limit && *from != '\0' && !(stopAtBreak && isSplitBreak(*from, separator))) to[n++] = *from++;
  to[n] = '\0';
  return from;
}

const char* skipBreaks(const char* p, char separator) {
  while (*p != '\0' && isSplitBreak(*p, separator)) ++p;
  return p;
}

}  // namespace

char* g_words[kWordSlots];
char g_emptyWord[1] = {'\0'};

namespace {

// Where the slot numbers stand while a line is split.
struct WordSlots {
  char** words;
  int next;

  // The space at `line[at]` ends a word.
  void atSpace(char* line, std::size_t at) {
    line[at] = '\0';
    if (next == kWordSlots) return;
    words[next] = line + at + 1;
    if (line[at + 1] != ' ') ++next;
  }
};

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Eight bytes at a time: a mark (the top bit) on every space of a block
// loaded as one word, the first byte in memory the lowest, and nothing
// else; adding 0x7F to the low seven bits of a byte sets its top bit unless
// they are all zero, and never carries into the next byte.
constexpr bool kScanByBlocks = true;

uint64_t spaceMarks(const char* bytes) {
  constexpr uint64_t kLowSevenBits = 0x7F7F7F7F7F7F7F7Full;
  uint64_t block;
  std::memcpy(&block, bytes, sizeof block);
  uint64_t x = block ^ 0x2020202020202020ull;
  return ~(((x & kLowSevenBits) + kLowSevenBits) | x | kLowSevenBits);
}

std::size_t firstMarkedByte(uint64_t marks) { return static_cast<std::size_t>(__builtin_ctzll(marks)) / 8; }
#else
constexpr bool kScanByBlocks = false;
uint64_t spaceMarks(const char*) { return 0; }
std::size_t firstMarkedByte(uint64_t) { return 0; }
#endif

// The spaces are found eight bytes at a time while eight remain, when
// `byBlocks`, and byte by byte after that; both find every space of the
// line, in order.
int splitLine(char* line, char* words[kWordSlots], bool byBlocks) {
  for (int slot = 0; slot < kWordSlots; ++slot) words[slot] = g_emptyWord;
  words[0] = line;
  if (line[0] == '\0') return 1;
  std::size_t length = std::strlen(line);
  WordSlots slots = {words, 1};
  std::size_t at = 1;  // the first character is never a separator
  if (byBlocks) {
    for (; length - at >= 8; at += 8) {
      for (uint64_t marks = spaceMarks(line + at); marks != 0; marks &= marks - 1) {
        slots.atSpace(line, at + firstMarkedByte(marks));
      }
    }
  }
  for (; at < length; ++at) {
    if (line[at] == ' ') slots.atSpace(line, at);
  }
  return slots.next;
}

}  // namespace

int splitWords(char* line, char* words[kWordSlots]) { return splitLine(line, words, kScanByBlocks); }

int splitWordsByteByByte(char* line, char* words[kWordSlots]) { return splitLine(line, words, false); }

void splitField(const char* source, char* head, char* tail, char separator) {
  const char* p = skipBreaks(source, separator);
  p = copyRun(p, head, g_splitMaxHead, true, separator);
  p = skipBreaks(p, separator);
  copyRun(p, tail, g_splitMaxTail, false, separator);
}

int32_t parseInt32(const char* text) {
  const char* p = text;
  while (isNumberSpace(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  return toSigned32(negative ? 0u - value : value);
}

int16_t parseInt16(const char* text) { return wrap16(parseInt32(text)); }
