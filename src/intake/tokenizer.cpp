// LineWords goes from break to break, a break being a space or the NUL
// that ends the line: a word ends at the first space behind its start, and
// the next word starts behind the last space of a run, so a run separates
// like one space. The breaks are found eight bytes at a time, the last
// block of a line loaded as its last eight bytes, and byte by byte only in
// a line shorter than eight; splitWordsByteByByte, the plain rule, walks
// the line byte by byte and is what the tests hold the other to.
//
// UsualLine sorts the bytes of a line sixteen at a time into those at or
// below the space and the spaces, one bit a byte (by SSE2 where the
// processor has it, else by the marks of two blocks of eight), and reads
// the head, the line end and the words from those bits: the head as one
// comparison, the line end as the first control character, the words' ends
// and starts as the spaces behind a character and the characters behind a
// space.
//
// Every field and number is read from the word where it lies: a word has
// at most 79 characters, the most a field of the log ever held, so no cut
// is needed. The number readers accumulate in unsigned arithmetic, where
// wrap-around is defined, and convert to signed at the end.
#include "intake/tokenizer.h"

#include <cstring>

#include "base/numbers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The marks of eight bytes: the top bit of each byte that a test picks, the
// first byte in memory the lowest.

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kLowSevenBits = 0x7F * kEveryByte;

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
uint64_t zeroMarks(uint64_t word) { return ~(((word & kLowSevenBits) + kLowSevenBits) | word | kLowSevenBits); }

uint64_t spaceMarks(uint64_t word) { return zeroMarks(word ^ (' ' * kEveryByte)); }

// The breaks of a line: its spaces and NULs.
uint64_t breakMarks(uint64_t word) { return spaceMarks(word) | zeroMarks(word); }

// The marks of the block at `block` of a line of `length` bytes, eight or
// more, and none behind its end.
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

// The place of the lowest bit that is set, of bits not all zero.
std::size_t lowestBit(uint64_t bits) {
#if defined(__GNUC__)
  return static_cast<std::size_t>(__builtin_ctzll(bits));
#else
  std::size_t place = 0;
  for (; (bits & 1) == 0; bits >>= 1) ++place;
  return place;
#endif
}

std::size_t firstMarkedByte(uint64_t marks) { return lowestBit(marks) / 8; }

// The marks of eight bytes as eight bits, the first byte the lowest: each
// top bit moved down to its byte's lowest and gathered by one product.
constexpr uint32_t bitsOfMarks(uint64_t marks) {
  return static_cast<uint32_t>(((marks >> 7) * 0x0102040810204080ull) >> 56);
}
static_assert(bitsOfMarks(0x8000008000000080ull) == 0x91, "each byte's mark becomes its bit");

// The bytes at or below the space, and the spaces, among sixteen bytes.
struct ByteBits {
  uint32_t low;
  uint32_t spaces;
};

ByteBits bitsOfSixteen(const char* bytes) {
#if defined(__SSE2__)
  __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  __m128i space = _mm_set1_epi8(' ');
  __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(sixteen, space), sixteen);
  return {static_cast<uint32_t>(_mm_movemask_epi8(low)),
          static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, space)))};
#else
  // A mark on every byte at or below the space, as zeroMarks makes its
  // marks: the low seven bits of such a byte plus 0x5F stay below 0x80.
  auto lowMarks = [](uint64_t word) { return ~(((word & kLowSevenBits) + 0x5F * kEveryByte) | word | kLowSevenBits); };
  uint64_t first = loadWord(bytes);
  uint64_t second = loadWord(bytes + 8);
  return {bitsOfMarks(lowMarks(first)) | bitsOfMarks(lowMarks(second)) << 8,
          bitsOfMarks(spaceMarks(first)) | bitsOfMarks(spaceMarks(second)) << 8};
#endif
}

// The usual head, a keyword's first character behind it; its words' starts
// and ends, and its spaces as bits.
constexpr char kUsualHead[] = "+ 05 Mar 14:02:11 TVXL C";
constexpr std::size_t kHeadLength = sizeof kUsualHead - 1;
constexpr std::size_t kKeywordStart = kHeadLength - 1;
constexpr std::size_t kHeadStarts[6] = {0, 2, 5, 9, 18, kKeywordStart};
constexpr std::size_t kHeadEnds[5] = {1, 4, 8, 17, 22};
constexpr uint64_t kHeadBits = (uint64_t{1} << kHeadLength) - 1;

constexpr uint64_t headSpaces() {
  uint64_t bits = 0;
  for (std::size_t i = 0; i < kHeadLength; ++i) bits |= uint64_t{kUsualHead[i] == ' '} << i;
  return bits;
}
constexpr std::size_t kClassifiedMost = 64;  // bytes, one bit each
static_assert(kClassifiedMost <= kPieceMax, "a line the shortcut takes is one piece");

bool isNumberSpace(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }
bool isFieldBreak(char c, char separator) { return c == ' ' || c == separator; }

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

bool UsualLine::find(const char* bytes, std::size_t size) {
  if (size < kClassifiedMost) return false;
  // The bits are kept in locals: a store through `bytes` could change the
  // members, as far as the compiler knows.
  uint64_t low = 0;
  uint64_t spaces = 0;
  auto classify = [&](std::size_t at) {
    ByteBits bits = bitsOfSixteen(bytes + at);
    low |= uint64_t{bits.low} << at;
    spaces |= uint64_t{bits.spaces} << at;
  };
  classify(0);
  classify(16);
  if ((((low ^ headSpaces()) | (spaces ^ headSpaces())) & kHeadBits) != 0) return false;
  uint64_t behindFirst = low >> (kKeywordStart + 1) & 0x7F;
  std::size_t keywordLength = behindFirst == 0 ? 8 : 1 + lowestBit(behindFirst);
  uint64_t keywordStart = loadWord(bytes + kKeywordStart);
  if (keywordLength < 8) keywordStart &= (uint64_t{1} << (8 * keywordLength)) - 1;
  // The line ends at its first control character, which must be its LF or
  // a CR right before it.
  if ((low & ~spaces) == 0) {
    classify(32);
    classify(48);
    if ((low & ~spaces) == 0) return false;
  }
  std::size_t textLength = lowestBit(low & ~spaces);
  std::size_t lineFeed = textLength;
  if (bytes[lineFeed] == '\r' && lineFeed + 1 < size) ++lineFeed;
  if (bytes[lineFeed] != '\n') return false;
  bytes_ = bytes;
  spaces_ = spaces;
  keywordStart_ = keywordStart;
  keywordLength_ = keywordLength;
  textLength_ = textLength;
  lineSize_ = lineFeed + 1;
  return true;
}

// Behind the keyword's start, a space behind a character ends a word, and
// a character (or the line's end) behind a space starts one: they take
// turns.
void UsualLine::findWords() {
  LineWords& words = words_;
  words.line_ = bytes_;
  std::memcpy(words.start_, kHeadStarts, sizeof kHeadStarts);
  std::memcpy(words.end_, kHeadEnds, sizeof kHeadEnds);
  std::size_t length = textLength_;
  uint64_t spaces = spaces_ & ((uint64_t{1} << length) - 1) & ~kHeadBits;
  uint64_t ends = spaces & ~(spaces << 1);
  uint64_t starts = (spaces << 1) & ~spaces;
  int slot = UsualLine::kKeywordWord;
  for (;; ends &= ends - 1, starts &= starts - 1) {
    words.end_[slot] = ends == 0 ? length : lowestBit(ends);
    if (ends == 0 || slot + 1 == kWordSlots) break;
    words.start_[++slot] = lowestBit(starts);
  }
  words.length_ = length;
  words.found_ = words.endsKnown_ = slot + 1;
  words.ended_ = true;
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
  const char* p = word.text;
  const char* end = word.text + word.length;
  while (p < end && isFieldBreak(*p, separator)) ++p;
  const char* headStart = p;
  while (p < end && !isFieldBreak(*p, separator)) ++p;
  Field field;
  field.head = {headStart, static_cast<std::size_t>(p - headStart)};
  while (p < end && isFieldBreak(*p, separator)) ++p;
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
  for (; p < end; ++p) {
    uint32_t digit = static_cast<unsigned char>(*p) - uint32_t{'0'};
    if (digit > 9) break;
    value = value * 10u + digit;
  }
  return toSigned32(negative ? 0u - value : value);
}

int16_t parseInt16(const Word& word) { return wrap16(parseInt32(word)); }

TimeOfDay readTimeOfDayByFields(const Word& word) {
  Field hours = splitField(word, ':');
  Field minutes = splitField(hours.tail, ':');
  return {parseInt16(hours.head), parseInt16(minutes.head), parseInt16(minutes.tail)};
}

// The usual time word, two digits, a colon, two, a colon and two, is read
// at once: each byte of it less the byte of "00:00:00" must be at most 9
// where a digit stands, 0 where a colon does.
TimeOfDay readTimeOfDay(const Word& word) {
  if (word.length != 8) return readTimeOfDayByFields(word);
  uint64_t digits = loadWord(word.text) ^ 0x30303A30303A3030ull;
  if ((((digits & kLowSevenBits) + 0x76767F76767F7676ull) | digits) & ~kLowSevenBits) {
    return readTimeOfDayByFields(word);
  }
  auto twoDigits = [digits](int at) {
    return static_cast<int16_t>(10 * (digits >> (8 * at) & 0xFF) + (digits >> (8 * at + 8) & 0xFF));
  };
  return {twoDigits(0), twoDigits(3), twoDigits(6)};
}
