// splitWords walks the line once, turning each space into a NUL and pointing
// the next slot just past it; only a space followed by a non-space advances
// the slot number, so the word after a run of spaces lands in one slot.
// locateWord walks the same way without writing: past a word to the next
// space, past the run of spaces, and so on until it stands at the word
// asked for. Both take a short cut over the first five words of a
// long-layout line when they have the widths every mailer line has, and
// both find the end of a word eight bytes at a time (byte_blocks.h).
// The number readers accumulate in unsigned arithmetic, where wrap-around is
// defined, and convert to signed at the end.
#include "intake/tokenizer.h"

#include <cstring>

#include "intake/byte_blocks.h"
#include "intake/scratch.h"

namespace {

char g_emptyText[1] = {'\0'};

bool isSplitBreak(char c, char separator) { return c == ' ' || c == separator; }

// One test for the two bytes that end a word: 0x20 and 0x00 are the only
// bytes with no bit set but 0x20.
bool isSpaceOrNul(char c) { return (static_cast<unsigned char>(c) & 0xDFu) == 0; }

bool isNumberSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int32_t toSigned32(uint32_t value) {
  if (value <= 0x7FFFFFFFu) return static_cast<int32_t>(value);
  return -static_cast<int32_t>(~value) - 1;
}

// A long-layout line as the mailer writes it opens with five words of fixed
// width, each followed by one space, "+ 05 Mar 14:02:11 TVXL ", and then the
// keyword. kPrefixShape has spaces where such a line has them in its first
// 24 bytes and other characters elsewhere.
constexpr char kPrefixShape[] = "x xx xxx xxxxxxxx xxxx x";
constexpr std::size_t kPrefixChecked = sizeof kPrefixShape - 1;
constexpr std::size_t kPrefixBlocks = kPrefixChecked / 8;
constexpr int kPrefixWords = 6;
constexpr std::size_t kPrefixWordStart[kPrefixWords] = {0, 2, 5, 9, 18, 23};
static_assert(kPrefixWordStart[kPrefixWords - 1] == kMailerKeywordStart, "the keyword follows the prefix");

using byte_blocks::load8;
using byte_blocks::zeroBytes;

uint64_t spaceBytes(uint64_t block) { return byte_blocks::bytesEqual(block, ' '); }

// The first space or NUL in [p, end), looked for eight bytes at a time while
// eight remain; `end` if there is none. A block is tested for any byte up to
// the space, which takes one test for both; another control byte found
// that way belongs to the word, and the search goes on behind it.
const char* findSpaceOrNul(const char* p, const char* end) {
  if (byte_blocks::kBlocksFindFirst) {
    while (end - p >= 8) {
      uint64_t marks = byte_blocks::bytesBelow(load8(p), ' ' + 1);
      if (marks == 0) {
        p += 8;
        continue;
      }
      const char* found = p + byte_blocks::firstMarkedByte(marks);
      if (isSpaceOrNul(*found)) return found;
      p = found + 1;
    }
  }
  while (p < end && !isSpaceOrNul(*p)) ++p;
  return p;
}

// True when the first 24 bytes of `line` (at least that many readable) have
// spaces exactly where kPrefixShape has them and no other byte up to the
// space (so no NUL): words 0 to 4 and the start of word 5 then stand at the
// shape's places. The bytes are tested eight at a time against marks of
// the shape made the same way, so the order of the bytes in a word of the
// machine does not matter.
struct PrefixMarks {
  uint64_t lowBytes[kPrefixBlocks];  // a mark on each byte up to the space
  uint64_t spaces[kPrefixBlocks];    // 0xFF on each space
};

PrefixMarks markPrefixShape() {
  PrefixMarks marks = {};
  for (std::size_t i = 0; i < kPrefixBlocks; ++i) {
    uint64_t shape = load8(kPrefixShape + 8 * i);
    marks.lowBytes[i] = byte_blocks::bytesUpToSpace(shape);
    marks.spaces[i] = (spaceBytes(shape) >> 7) * 0xFFu;
  }
  return marks;
}

const PrefixMarks kPrefixMarks = markPrefixShape();

bool hasStandardPrefix(const char* line) {
  uint64_t differs = 0;
  for (std::size_t i = 0; i < kPrefixBlocks; ++i) {
    uint64_t block = load8(line + 8 * i);
    uint64_t notSpace = (block ^ (byte_blocks::kEveryByte * ' ')) & kPrefixMarks.spaces[i];
    differs |= (byte_blocks::bytesUpToSpace(block) ^ kPrefixMarks.lowBytes[i]) | notSpace;
  }
  return differs == 0;
}

}  // namespace

char* g_words[kWordSlots];

namespace {

void splitLine(bool knownMailerPrefix) {
  char* line = g_scratch[kLineSlot];
  for (char*& word : g_words) word = g_emptyText;
  g_words[0] = line;
  if (line[0] == '\0') return;
  int next = 1;
  char* p = line + 1;
  if (knownMailerPrefix || hasStandardPrefix(line)) {
    // What the walk below does over positions 1 to 22 of such a line.
    for (int word = 1; word < kPrefixWords; ++word) {
      g_words[word] = line + kPrefixWordStart[word];
      g_words[word][-1] = '\0';
    }
    next = kPrefixWords;
    p = line + kPrefixWordStart[kPrefixWords - 1];
  }
  // The line ends at a NUL inside the buffer, so the search stops there.
  const char* bufferEnd = line + kScratchSize;
  for (;; ++p) {
    p += findSpaceOrNul(p, bufferEnd) - p;
    if (*p == '\0') break;
    *p = '\0';
    if (next == kWordSlots) continue;
    g_words[next] = p + 1;
    if (p[1] != ' ') ++next;
  }
}

}  // namespace

void splitWords() { splitLine(false); }

void splitMailerWords() { splitLine(true); }

bool hasMailerPrefix(const char* line, std::size_t length) {
  return length >= kPrefixChecked && hasStandardPrefix(line);
}

WordSpan locateWord(const char* line, std::size_t length, int index) {
  const char* end = line + length;
  // A NUL ends the text of the line as it ends the line buffer.
  auto wordEnd = [end](const char* p) { return findSpaceOrNul(p, end); };
  if (length == 0 || line[0] == '\0') return {line, 0};
  if (index < kPrefixWords && length >= kPrefixChecked && hasStandardPrefix(line)) {
    const char* start = line + kPrefixWordStart[index];
    return {start, static_cast<std::size_t>(wordEnd(start + (index == 0 ? 1 : 0)) - start)};
  }
  const char* p = line + 1;  // the first character belongs to word 0 whatever it is
  for (int word = 1; word <= index; ++word) {
    p = wordEnd(p);
    if (p == end || *p == '\0') return {p, 0};
    while (p < end && *p == ' ') ++p;
  }
  const char* start = index == 0 ? line : p;
  return {start, static_cast<std::size_t>(wordEnd(p) - start)};
}

void splitField(const char* source, char* head, char* tail, char separator) {
  const char* p = source;
  while (*p != '\0' && isSplitBreak(*p, separator)) ++p;
  int n = 0;
  while (*p != '\0' && !isSplitBreak(*p, separator) && n < g_splitMaxHead) head[n++] = *p++;
  head[n] = '\0';
  while (*p != '\0' && isSplitBreak(*p, separator)) ++p;
  // memchr reads no further than the NUL it finds.
  const void* end = std::memchr(p, '\0', static_cast<std::size_t>(g_splitMaxTail));
  std::size_t length = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - p) : g_splitMaxTail;
  std::memcpy(tail, p, length);
  tail[length] = '\0';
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
