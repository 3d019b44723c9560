// Every entry of the table is compared as the dispatch rules say; no
// keyword word can match two entries. A word is compared as one number,
// its first eight characters, and only with the entry that the hash of
// those picks: the hash reads characters that every entry compares, so a
// word that matches an entry has the entry's hash, and no two entries
// share one.
#include "intake/dispatch.h"

#include <array>

#include "intake/tokenizer.h"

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

constexpr std::size_t kPrefixLength = 5;
constexpr std::size_t kPackedLength = 8;  // a longer word counts as this long

// An entry as it is compared: the characters it compares as one number,
// and the word lengths it takes, `shortest` and up to `longer` more.
struct ComparedEntry {
  uint64_t characters = 0;
  uint64_t mask = ~uint64_t{0};
  std::size_t shortest = 1;
  std::size_t longer = 0;
  LineAction action = LineAction::kNone;
};

constexpr ComparedEntry comparedEntry(const KeywordEntry& entry) {
  ComparedEntry compared;
  std::size_t length = 0;
  while (entry.keyword[length] != '\0') ++length;
  compared.shortest = entry.wholeWord ? length : kPrefixLength;
  for (std::size_t i = 0; i < compared.shortest; ++i) {
    compared.characters |= uint64_t{static_cast<unsigned char>(entry.keyword[i])} << (8 * i);
  }
  if (!entry.wholeWord) compared.mask = (uint64_t{1} << (8 * kPrefixLength)) - 1;
  compared.longer = entry.wholeWord ? 0 : kPackedLength - kPrefixLength;
  compared.action = entry.action;
  return compared;
}

// Bits of the first three characters that tell the entries apart.
constexpr std::size_t kHashSlots = 32;
constexpr std::size_t hashOf(uint64_t firstEight) {
  return static_cast<std::size_t>(firstEight ^ (firstEight >> 14)) % kHashSlots;
}

constexpr std::array<ComparedEntry, kHashSlots> entriesByHash() {
  std::array<ComparedEntry, kHashSlots> slots{};
  for (const KeywordEntry& entry : kDispatchTable) {
    ComparedEntry compared = comparedEntry(entry);
    slots[hashOf(compared.characters)] = compared;
  }
  return slots;
}

constexpr std::array<ComparedEntry, kHashSlots> kEntriesByHash = entriesByHash();

// Each entry compares the characters its hash reads, in a slot of its own;
// a whole word is shorter than a word counted as kPackedLength.
constexpr bool everyEntryIsFoundByItsHash() {
  for (const KeywordEntry& entry : kDispatchTable) {
    ComparedEntry compared = comparedEntry(entry);
    if (compared.shortest < 3 || compared.shortest >= kPackedLength) return false;
    if (kEntriesByHash[hashOf(compared.characters)].characters != compared.characters) return false;
  }
  return true;
}
static_assert(everyEntryIsFoundByItsHash(), "the hash picks the one entry a word may match");

}  // namespace

void resetLayout() {
  g_timeWord = 3;
  g_keywordWord = 5;
}

void chooseLayout(const char* firstLine, std::size_t length) {
  LineWords words(firstLine, length);
  if (!isWord(words[4], "TVXL")) {
    g_timeWord = 1;
    g_keywordWord = 2;
  }
}

LineAction keywordAction(uint64_t firstEight, std::size_t length) {
  const ComparedEntry& entry = kEntriesByHash[hashOf(firstEight)];
  bool matches = (firstEight & entry.mask) == entry.characters && length - entry.shortest <= entry.longer;
  return matches ? entry.action : LineAction::kNone;
}

LineAction keywordAction(const Word& keyword) {
  std::size_t length = keyword.length < kPackedLength ? keyword.length : kPackedLength;
  uint64_t firstEight = 0;
  for (std::size_t i = 0; i < length; ++i) {
    firstEight |= uint64_t{static_cast<unsigned char>(keyword.text[i])} << (8 * i);
  }
  return keywordAction(firstEight, length);
}
