// UsualLine sorts the bytes of a line sixteen at a time into those at or
// below the space and the spaces, one bit a byte (by SSE2 where the
// processor has it, else byte by byte), and reads from those bits the head
// as one comparison, the line end as the first control character, the
// words' ends and starts as the spaces behind a character and the
// characters behind a space. LineWords, the rule, is its oracle in the tests.
//
// Every field and number is read from the word where it lies: a word has
// at most 79 characters, the most a field of the log ever held, so no cut
// is needed. The number readers accumulate in unsigned arithmetic, where
// wrap-around is defined, and convert to signed at the end.
#include "intake/tokenizer.h"

#include "base/numbers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint64_t kLowSevenBits = 0x7F7F7F7F7F7F7F7Full;

// Eight bytes of a text as one word, the first the lowest.
uint64_t loadWord(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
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

struct ByteBits {  // the bytes at or below the space, and the spaces, of sixteen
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
  ByteBits bits = {0, 0};
  for (uint32_t i = 0; i < 16; ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    bits.low |= uint32_t{byte <= ' '} << i;
    bits.spaces |= uint32_t{byte == ' '} << i;
  }
  return bits;
#endif
}

constexpr std::size_t kClassifiedMost = 64;  // bytes, one bit each
static_assert(kClassifiedMost <= kPieceMax, "a line the shortcut takes is one piece");
static_assert(kLongLayoutHead.length + 8 <= 32 && kShortLayoutHead.length + 8 <= 32,
              "the head and the keyword's first eight characters lie among the first 32 bytes");
constexpr int kHeadWordsMost = 6;  // the words of a head, and its keyword's start
static_assert(kLongLayoutHead.keywordWord < kHeadWordsMost && kShortLayoutHead.keywordWord < kHeadWordsMost,
              "a head's words are copied as kHeadWordsMost");

bool isNumberSpace(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }
bool isFieldBreak(char c, char separator) { return c == ' ' || c == separator; }

int32_t toSigned32(uint32_t value) {
  return value <= 0x7FFFFFFFu ? static_cast<int32_t>(value) : -static_cast<int32_t>(~value) - 1;
}

}  // namespace

Word wordOf(const char* text) { return {text, std::strlen(text)}; }

bool UsualLine::find(const UsualHead& head, const char* bytes, std::size_t size) {
  if (size < kClassifiedMost) return false;
  // The bits are kept in locals: a store through `bytes` could change the
  // members, as far as the compiler knows.
  uint64_t low = 0, spaces = 0;
  auto classify = [&](std::size_t at) {
    ByteBits bits = bitsOfSixteen(bytes + at);
    low |= uint64_t{bits.low} << at;
    spaces |= uint64_t{bits.spaces} << at;
  };
  classify(0);
  classify(16);
  if ((((low ^ head.spaces) | (spaces ^ head.spaces)) & head.bits) != 0) return false;
  uint64_t behindFirst = low >> (head.length + 1) & 0x7F;
  std::size_t keywordLength = behindFirst == 0 ? 8 : 1 + lowestBit(behindFirst);
  uint64_t keywordStart = loadWord(bytes + head.length);
  if (keywordLength < 8) keywordStart &= (uint64_t{1} << (8 * keywordLength)) - 1;
  for (std::size_t at = 32; (low & ~spaces) == 0; at += 16) {
    if (at == kClassifiedMost) return false;
    classify(at);
  }
  std::size_t textLength = lowestBit(low & ~spaces);
  std::size_t lineFeed = textLength;
  if (bytes[lineFeed] == '\r' && lineFeed + 1 < size) ++lineFeed;
  if (bytes[lineFeed] != '\n') return false;
  head_ = &head;
  bytes_ = bytes;
  spaces_ = spaces;
  keywordStart_ = keywordStart;
  keywordLength_ = keywordLength;
  textLength_ = textLength;
  lineSize_ = lineFeed + 1;
  return true;
}

// The head's words as the head has them. Behind the keyword's start, a
// space behind a character ends a word, and a character (or the line's
// end) behind a space starts one: they take turns.
LineWords UsualLine::words() const {
  const UsualHead& head = *head_;
  LineWords words;
  words.line_ = bytes_;
  std::memcpy(words.start_, head.starts, sizeof words.start_[0] * kHeadWordsMost);
  std::memcpy(words.end_, head.ends, sizeof words.end_[0] * kHeadWordsMost);
  std::size_t length = textLength_;
  uint64_t spaces = spaces_ & ((uint64_t{1} << length) - 1) & ~((uint64_t{1} << head.length) - 1);
  uint64_t ends = spaces & ~(spaces << 1);
  uint64_t starts = (spaces << 1) & ~spaces;
  int slot = head.keywordWord;
  for (;; ends &= ends - 1, starts &= starts - 1) {
    words.end_[slot] = ends == 0 ? length : lowestBit(ends);
    if (ends == 0 || slot + 1 == kWordSlots) break;
    words.start_[++slot] = lowestBit(starts);
  }
  words.count_ = slot + 1;
  return words;
}

LineWords::LineWords(const char* line, std::size_t length) : line_(line), count_(1), start_{0} {
  const void* nul = std::memchr(line, '\0', length);
  if (nul != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(nul) - line);
  for (std::size_t at = 1; at < length; ++at) {
    if (line[at] != ' ' || count_ == kWordSlots) continue;
    if (at + 1 < length && line[at + 1] == ' ') continue;
    start_[count_++] = at + 1;
  }
  for (int slot = 0; slot < count_; ++slot) {
    std::size_t end = start_[slot] + (slot == 0 ? 1 : 0);
    if (end > length) end = length;
    while (end < length && line[end] != ' ') ++end;
    end_[slot] = end;
  }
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
