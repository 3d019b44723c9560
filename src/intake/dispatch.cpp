// Every entry of the table is compared, in the table's order, as the
// dispatch rules say; no keyword word can match two entries. Entries are
// found by the first byte of the word, which they all begin with: a word
// that begins with no keyword's letter leaves at once, and the others are
// compared only with the one or two entries of their letter.
#include "intake/dispatch.h"

#include <array>
#include <cstring>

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

constexpr int comparedLength(const KeywordEntry& entry) {
  int length = 0;
  while (entry.keyword[length] != '\0') ++length;
  return entry.wholeWord ? length : 5;
}

constexpr bool everyEntryComparesItsFirstCharacter() {
  for (const KeywordEntry& entry : kDispatchTable) {
    if (comparedLength(entry) < 1) return false;
  }
  return true;
}
static_assert(everyEntryComparesItsFirstCharacter(), "entries are found by their first character");

// An entry as it is compared, its length counted once.
struct ComparedEntry {
  const KeywordEntry* entry = nullptr;
  std::size_t length = 0;
};

// The first character is the entry's, as the index found it; the others are
// compared as one block.
bool matches(const ComparedEntry& compared, const Word& word) {
  const KeywordEntry& entry = *compared.entry;
  std::size_t length = compared.length;
  if (entry.wholeWord ? word.length != length : word.length < length) return false;
  return std::memcmp(word.text + 1, entry.keyword + 1, length - 1) == 0;
}

// The entries of each first byte, in the table's order: at most two.
struct EntriesOfLetter {
  ComparedEntry entries[2];
};

std::array<EntriesOfLetter, 256> indexByLetter() {
  std::array<EntriesOfLetter, 256> index{};
  for (const KeywordEntry& entry : kDispatchTable) {
    EntriesOfLetter& letter = index[static_cast<unsigned char>(entry.keyword[0])];
    letter.entries[letter.entries[0].entry == nullptr ? 0 : 1] = {&entry,
                                                                  static_cast<std::size_t>(comparedLength(entry))};
  }
  return index;
}

const std::array<EntriesOfLetter, 256> kEntriesByLetter = indexByLetter();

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

LineAction keywordAction(const Word& keyword) {
  LineAction action = LineAction::kNone;
  if (keyword.length == 0) return action;
  for (const ComparedEntry& entry : kEntriesByLetter[static_cast<unsigned char>(keyword.text[0])].entries) {
    if (entry.entry != nullptr && matches(entry, keyword)) action = entry.entry->action;
  }
  return action;
}
