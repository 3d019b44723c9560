// splitWords walks the line once, turning each space into a NUL and pointing
// the next slot just past it; only a space followed by a non-space advances
// the slot number, so the word after a run of spaces lands in one slot.
// The number readers accumulate in unsigned arithmetic, where wrap-around is
// defined, and convert to signed at the end.
#include "intake/tokenizer.h"

#include "intake/scratch.h"

namespace {

char g_emptyText[1] = {'\0'};

bool isSplitBreak(char c, char separator) { return c == ' ' || c == separator; }

bool isNumberSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int32_t toSigned32(uint32_t value) {
  if (value <= 0x7FFFFFFFu) return static_cast<int32_t>(value);
  return -static_cast<int32_t>(~value) - 1;
}

}  // namespace

char* g_words[kWordSlots];

void splitWords() {
  char* line = g_scratch[kLineSlot];
  for (char*& word : g_words) word = g_emptyText;
  g_words[0] = line;
  if (line[0] == '\0') return;
  int next = 1;
  for (char* p = line + 1; *p != '\0'; ++p) {
    if (*p != ' ') continue;
    *p = '\0';
    if (next == kWordSlots) continue;
    g_words[next] = p + 1;
    if (p[1] != ' ') ++next;
  }
}

void splitField(const char* source, char* head, char* tail, char separator) {
  const char* p = source;
  while (*p != '\0' && isSplitBreak(*p, separator)) ++p;
  int n = 0;
  while (*p != '\0' && !isSplitBreak(*p, separator) && n < g_splitMaxHead) head[n++] = *p++;
  head[n] = '\0';
  while (*p != '\0' && isSplitBreak(*p, separator)) ++p;
  n = 0;
  while (*p != '\0' && n < g_splitMaxTail) tail[n++] = *p++;
  tail[n] = '\0';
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

int16_t wrap16(int64_t value) {
  int low = static_cast<int>(static_cast<uint64_t>(value) & 0xFFFFu);
  return static_cast<int16_t>(low <= 0x7FFF ? low : low - 0x10000);
}
