// splitWords goes from space to space (memchr), turning each into a NUL and
// pointing the next slot just past it; only a space followed by a non-space
// advances the slot number, so the word after a run of spaces lands in one
// slot. The line ends at its first NUL.
// The number readers accumulate in unsigned arithmetic, where wrap-around is
// defined, and convert to signed at the end.
#include "intake/tokenizer.h"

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

void splitWords(char* line, char* words[kWordSlots]) {
  for (int slot = 0; slot < kWordSlots; ++slot) words[slot] = g_emptyWord;
  words[0] = line;
  if (line[0] == '\0') return;
  char* end = line + std::strlen(line);
  int next = 1;
  for (char* p = line + 1;;) {
    char* space = static_cast<char*>(std::memchr(p, ' ', static_cast<std::size_t>(end - p)));
    if (space == nullptr) return;
    *space = '\0';
    if (next < kWordSlots) {
      words[next] = space + 1;
      if (space[1] != ' ') ++next;
    }
    p = space + 1;
  }
}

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
