/*
 * Checks the decisions taken on a log line before it is handled: which words hold the time and the
 * keyword, which action a keyword word names, and whether that action needs a session that is
 * already open. The layout is kept in globals, so its test resets it, lets a first line choose,
 * and reads the word indexes back. Keyword matching is checked twice, against a hand-written list
 * and against a slow table lookup run over generated near misses.
 */
#include "intake/dispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Word indexes counted from 0. In "+ 05 Mar 14:02:11 TVXL Connect" the time is word 3 and the
// keyword word 5; in "x 14:02:11 Ring" they are words 1 and 2.
struct Layout {
  int16_t timeWord;
  int16_t keywordWord;
};
constexpr Layout kLong = {3, 5};
constexpr Layout kShort = {1, 2};

// Resets first, because the chosen layout stays in globals and a case must not rest on the one
// before it. The length goes along with the pointer, so the empty line is passed with size 0.
Layout layoutOf(const std::string& firstLine) {
  resetLayout();
  chooseLayout(firstLine.data(), firstLine.size());
  return {g_timeWord, g_keywordWord};
}

TEST(ChooseLayout, TakesTheLongLayoutWhenWordFourIsExactlyTVXL) {
  struct Case {
    const char* firstLine;  // as read for the test, its newline still attached
    Layout layout;
  };
  const Case cases[] = {
      {"+ 05 Mar 14:02:11 TVXL Connect 9600/ARQ\n", kLong},
      {"+ 05 Mar 14:02:11 TVXL x\n", kLong},
      {"+ 05  Mar 14:02:11   TVXL x\n", kLong},
      // Two spaces first: word 0 is a space and the words line up as above.
      {"  05 Mar 14:02:11 TVXL x\n", kLong},
      // The last line of a log that has no newline.
      {"+ 05 Mar 14:02:11 TVXL", kLong},
      // The newline is still part of the last word.
      {"+ 05 Mar 14:02:11 TVXL\n", kShort},
      {" 05 Mar 14:02:11 TVXL x\n", kShort},
      {"+ 05 Mar 14:02:11 TVXLX Connect\n", kShort},
      {"+ 05 Mar 14:02:11 TVX Connect\n", kShort},
      {"+ 05 Mar 14:02:11 tvxl Connect\n", kShort},
      {"+ 05 Mar 14:02:11 TVXL\tConnect\n", kShort},
      {"+ 05 Mar TVXL 14:02:11 Connect\n", kShort},
      {"x 14:02:11 Ring\n", kShort},
      {"\n", kShort},
      {"", kShort},
  };
  for (const Case& c : cases) {
    Layout layout = layoutOf(c.firstLine);
    EXPECT_EQ(layout.timeWord, c.layout.timeWord) << '"' << c.firstLine << '"';
    EXPECT_EQ(layout.keywordWord, c.layout.keywordWord) << '"' << c.firstLine << '"';
  }
  // The globals outlive this test, so a test that runs later in the process starts from the reset
  // layout.
  resetLayout();
}

TEST(KeywordAction, MatchesWholeWordsAndTheFirstFiveOfAddressAndPassword) {
  struct Case {
    const char* word;
    LineAction action;
  };
  const Case cases[] = {
      {"Connect", LineAction::kConnect},
      {"Dialing", LineAction::kDialing},
      {"Ring", LineAction::kRing},
      {"Address", LineAction::kAddress},
      {"J-recv", LineAction::kReceived},
      {"H-recv", LineAction::kReceived},
      {"Z-recv", LineAction::kReceived},
      {"J-sent", LineAction::kSent},
      {"H-sent", LineAction::kSent},
      {"Z-sent", LineAction::kSent},
      {"Session", LineAction::kSession},
      {"Password", LineAction::kPassword},
      // The first five characters are all that counts for these two.
      {"Address:1:23/45", LineAction::kAddress},
      {"Addressee", LineAction::kAddress},
      {"Addre", LineAction::kAddress},
      {"Addrexyz", LineAction::kAddress},
      {"Passwd", LineAction::kPassword},
      {"Passw", LineAction::kPassword},
      {"Password:", LineAction::kPassword},
      {"Addr", LineAction::kNone},
      {"Pass", LineAction::kNone},
      {"Adress", LineAction::kNone},
      {"address", LineAction::kNone},
      {"ADDRESS", LineAction::kNone},
      {"password", LineAction::kNone},
      // The others match whole, case and all.
      {"Connected", LineAction::kNone},
      {"Connect:", LineAction::kNone},
      {"Connec", LineAction::kNone},
      {"connect", LineAction::kNone},
      {"Sessions", LineAction::kNone},
      {"Sessio", LineAction::kNone},
      {"Rings", LineAction::kNone},
      {"Rin", LineAction::kNone},
      {"RING", LineAction::kNone},
      {"Dialing...", LineAction::kNone},
      {"J-recvd", LineAction::kNone},
      {"j-recv", LineAction::kNone},
      {"X-recv", LineAction::kNone},
      {"Z-sen", LineAction::kNone},
      {"Z-send", LineAction::kNone},
      {"Connect\t", LineAction::kNone},
      {"TVXL", LineAction::kNone},
      {"", LineAction::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(keywordAction(wordOf(c.word)), c.action) << '"' << c.word << '"';
}

// The table as written, compared entry by entry with no short cut.
LineAction referenceAction(const std::string& word) {
  // With wholeWord false, just the first five characters of the keyword are compared; the rest of
  // "Address" and "Password" has no effect here.
  struct Entry {
    const char* keyword;
    bool wholeWord;
    LineAction action;
  };
  const Entry table[] = {
      {"Connect", true, LineAction::kConnect}, {"Dialing", true, LineAction::kDialing},
      {"Ring", true, LineAction::kRing},       {"Address", false, LineAction::kAddress},
      {"J-recv", true, LineAction::kReceived}, {"H-recv", true, LineAction::kReceived},
      {"Z-recv", true, LineAction::kReceived}, {"J-sent", true, LineAction::kSent},
      {"H-sent", true, LineAction::kSent},     {"Z-sent", true, LineAction::kSent},
      {"Session", true, LineAction::kSession}, {"Password", false, LineAction::kPassword},
  };
  LineAction action = LineAction::kNone;
  // The loop runs on after a match, but no word can match two entries, so the order of the table
  // does not matter.
  for (const Entry& entry : table) {
    std::string keyword = entry.keyword;
    // "Addr" has 4 characters and fails the length test, while "Addrexyz" is compared as "Addre"
    // and matches.
    bool match = entry.wholeWord ? word == keyword : word.size() >= 5 && word.compare(0, 5, keyword, 0, 5) == 0;
    if (match) action = entry.action;
  }
  return action;
}

// Every keyword cut short, lengthened by one character, and with each of its
// characters changed to its neighbours in the code page.
TEST(KeywordAction, AgreesWithTheTableOnEveryNearMiss) {
  const char* const keywords[] = {"Connect", "Dialing", "Ring",   "Address", "J-recv",  "H-recv",
                                  "Z-recv",  "J-sent",  "H-sent", "Z-sent",  "Session", "Password"};
  std::vector<std::string> words;
  for (std::string keyword : keywords) {
    // Runs from the empty word up to and including the whole keyword: "Ring" gives "", "R", "Ri",
    // "Rin" and "Ring".
    for (std::size_t length = 0; length <= keyword.size(); ++length) words.push_back(keyword.substr(0, length));
    // The last two are bytes above 127, which are negative where char is signed.
    for (char extra : {'s', ':', ' ', '\x80', '\xFF'}) words.push_back(keyword + extra);
    for (std::size_t place = 0; place < keyword.size(); ++place) {
      // A step of 32 switches the case of an ASCII letter: 'R' is 82 and 'r' is 114.
      for (int change : {-1, 1, 32, -32}) {
        std::string word = keyword;
        word[place] = static_cast<char>(word[place] + change);
        if (word[place] != '\0') words.push_back(word);
      }
    }
  }
  // A change after the fifth character still matches for the two short-matched keywords: "Addrest"
  // stays kAddress, whereas "Connecu" gives kNone.
  for (const std::string& word : words)
    EXPECT_EQ(keywordAction({word.data(), word.size()}), referenceAction(word)) << word;
}

// Connect opens the session itself, and Dialing and Ring set a direction that may be known before
// there is one. The other five act on a session that must already be open.
TEST(NeedsOpenSession, ExceptForConnectDialingAndRing) {
  struct Case {
    LineAction action;
    bool needsSession;
  };
  const Case cases[] = {
      {LineAction::kConnect, false}, {LineAction::kDialing, false}, {LineAction::kRing, false},
      {LineAction::kAddress, true},  {LineAction::kReceived, true}, {LineAction::kSent, true},
      {LineAction::kSession, true},  {LineAction::kPassword, true},
  };
  for (const Case& c : cases) EXPECT_EQ(needsOpenSession(c.action), c.needsSession) << static_cast<int>(c.action);
}

}  // namespace
