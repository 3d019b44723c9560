// Every entry of the table is compared as the dispatch rules say; no
// keyword word can match two entries. A word is compared as one number,
// its first eight characters, with the one entry that the hash of those
// picks: the hash reads characters that every entry compares, so a word
// that matches an entry has its hash, and no two entries share one.
#include "intake/dispatch.h"

#include <array>

int16_t g_timeWord = 3;
int16_t g_keywordWord = 5;

namespace {

struct KeywordEntry {
  const char* keyword;
  bool wholeWord;  // else the first five characters
  LineAction action;
};

constexpr KeywordEntry kDispatchTable[] = {
    {"Connect", true, LineAction::kConnect}, {"Dialing", true, LineAction::kDialing},
    {"Ring", true, LineAction::kRing},       {"Address", false, LineAction::kAddress},
    {"J-recv", true, LineAction::kReceived}, {"H-recv", true, LineAction::kReceived},
    {"Z-recv", true, LineAction::kReceived}, {"J-sent", true, LineAction::kSent},
    {"H-sent", true, LineAction::kSent},     {"Z-sent", true, LineAction::kSent},
    {"Session", true, LineAction::kSession}, {"Password", false, LineAction::kPassword},
};

constexpr std::size_t kPrefix = 5;  // the characters of "Address" and "Password" compared
constexpr std::size_t kPacked = 8;  // a longer word counts as this long

// An entry as it is compared: its characters as one number, their mask,
// and the lengths of the words it takes; an empty slot gives kNone.
struct Compared {
  uint64_t characters, mask;
  std::size_t shortest, longest;
  LineAction action;
};

constexpr Compared compared(const KeywordEntry& entry) {
  std::size_t length = 0;
  while (entry.keyword[length] != '\0') ++length;
  Compared c = {0, ~uint64_t{0}, length, length, entry.action};
  if (!entry.wholeWord) c = {0, (uint64_t{1} << (8 * kPrefix)) - 1, kPrefix, kPacked, entry.action};
  for (std::size_t i = 0; i < c.shortest; ++i) {
    c.characters |= uint64_t{static_cast<unsigned char>(entry.keyword[i])} << (8 * i);
  }
  return c;
}

// Bits of the first three characters that tell the entries apart.
constexpr std::size_t kSlots = 32;
constexpr std::size_t hashOf(uint64_t firstEight) {
  return static_cast<std::size_t>(firstEight ^ (firstEight >> 14)) % kSlots;
}

constexpr std::array<Compared, kSlots> kEntriesByHash = [] {
  std::array<Compared, kSlots> slots{};
  for (const KeywordEntry& entry : kDispatchTable) slots[hashOf(compared(entry).characters)] = compared(entry);
  return slots;
}();
// Each entry compares the characters its hash reads and has a slot of its
// own; a whole word is shorter than a word counted as kPacked.
constexpr bool everyEntryIsFoundByItsHash() {
  for (const KeywordEntry& entry : kDispatchTable) {
    Compared c = compared(entry);
    if (c.shortest < 3 || (entry.wholeWord && c.longest >= kPacked)) return false;
    if (kEntriesByHash[hashOf(c.characters)].characters != c.characters) return false;
  }
  return true;
}
static_assert(everyEntryIsFoundByItsHash(), "the hash picks the one entry a word may match");
static_assert(kLongLayoutHead.keywordWord == 5 && kShortLayoutHead.keywordWord == 2, "the usual heads of the layouts");

}  // namespace

void resetLayout() {
  g_timeWord = 3;
  g_keywordWord = 5;
}

const UsualHead& usualHead() {
  return g_keywordWord == kLongLayoutHead.keywordWord ? kLongLayoutHead : kShortLayoutHead;
}

void chooseLayout(const char* firstLine, std::size_t length) {
  if (!isWord(LineWords(firstLine, length)[4], "TVXL")) {
    g_timeWord = 1;
    g_keywordWord = 2;
  }
}

LineAction keywordAction(uint64_t firstEight, std::size_t length) {
  const Compared& entry = kEntriesByHash[hashOf(firstEight)];
  bool matches = (firstEight & entry.mask) == entry.characters && length >= entry.shortest && length <= entry.longest;
  return matches ? entry.action : LineAction::kNone;
}

LineAction keywordAction(const Word& keyword) {
  std::size_t length = keyword.length < kPacked ? keyword.length : kPacked;
  uint64_t firstEight = 0;
  for (std::size_t i = 0; i < length; ++i)
    firstEight |= uint64_t{static_cast<unsigned char>(keyword.text[i])} << (8 * i);
  return keywordAction(firstEight, length);
}
