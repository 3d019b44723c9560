/*
 * Checks scanBlock, which cuts a block of log bytes into pieces and keeps those whose keyword word
 * names an action, each as an EventLine with its own text and numbers. In the main comparison,
 * scan turns event lines into plain Seen values, referenceOf gets the same values by splitting,
 * looking up and reading one step at a time, and the two must agree. Both depend on the layout in
 * globals, which must be set before a scan. Other tests fix exact numbers, the life of the copies
 * and the room for large blocks.
 */
#include "intake/event_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "intake/dispatch.h"
#include "intake/log_reader.h"
#include "intake/tokenizer.h"

namespace {

using namespace std::string_literals;

// Puts all fields into one text, so that a single string comparison covers them and a failure
// shows both sides in full. The int{} makes the last two print as numbers even if their type is
// character-sized.
std::string describe(const EventNumbers& n) {
  std::ostringstream text;
  text << "time " << n.time.hours << ':' << n.time.minutes << ':' << n.time.seconds << " speed " << n.connectSpeed
       << " aborted " << n.aborted << " cps word " << n.hasCpsWord << " size " << n.size << " cps " << n.cps
       << " address at " << int{n.addressStart} << " name length " << int{n.nameLength};
  return text.str();
}

// An event line as the main thread sees it: its action, its sixteen words
// and its numbers.
struct Seen {
  // Holds strings of its own, so it stays valid after the event lines are scanned over or
  // destroyed. Each word is copied up to its first NUL.
  LineAction action;
  std::vector<std::string> words;
  std::string numbers;

  bool operator==(const Seen& other) const {
    return action == other.action && words == other.words && numbers == other.numbers;
  }
};

// Lets the test library print a failed comparison of Seen values readably; it finds this operator
// because it stands in the same namespace as the type.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  out << static_cast<int>(seen.action) << " [";
  for (const std::string& word : seen.words) out << '"' << word << "\" ";
  return out << "] " << seen.numbers;
}

// The event lines of `block`, checked to be copies of their own: every word
// is the shared empty text or lies in the line's text, which is not in the
// block.
std::vector<Seen> scan(const std::string& block, EventLines& events) {
  scanBlock(block.data(), block.size(), &events);
  std::vector<Seen> seen;
  for (EventLine& line : events) {
    char* words[kWordSlots];
    takeWords(line, words);
    // Ordering pointers into different arrays with < has no specified result, so the addresses are
    // compared as integers.
    auto at = [](const char* p) { return reinterpret_cast<std::uintptr_t>(p); };
    EXPECT_TRUE(at(line.text) < at(block.data()) || at(line.text) >= at(block.data() + block.size()));
    Seen one{line.action, {}, describe(line.numbers)};
    for (char* word : words) {
      // The end is included because an empty word may point at the NUL that closes a piece of full
      // length.
      EXPECT_TRUE(word == emptyWord() || (word >= line.text && word <= line.text + kPieceMax));
      one.words.emplace_back(word);
    }
    seen.push_back(one);
  }
  return seen;
}

std::vector<Seen> scan(const std::string& block) {
  // The room goes away on return, which is fine because each Seen owns its strings.
  EventLines events;
  return scan(block, events);
}

// What a line gives by the rules taken one at a time: split, the keyword
// looked up, the numbers read.
std::vector<Seen> referenceOf(const std::string& piece) {
  // Splitting works on a writable text that ends in NUL, so the piece is copied. The words point
  // into this copy and must be turned into strings before it goes.
  std::vector<char> text(piece.begin(), piece.end());
  text.push_back('\0');
  char* words[kWordSlots];
  splitWords(text.data(), words);
  LineAction action = keywordAction(words[g_keywordWord]);
  // A piece without a keyword gives no event, which is an empty list here, so callers can compare
  // or append the result without a special case.
  if (action == LineAction::kNone) return {};
  // Must come before the words are copied: reading the numbers of a transfer with a speed word
  // also cuts the last character off its size word, and a scanned line shows the word already cut.
  EventNumbers numbers = readEventNumbers(action, words);
  return {Seen{action, std::vector<std::string>(words, words + kWordSlots), describe(numbers)}};
}

void useShortLayout() {
  resetLayout();
  char firstLine[] = "x 14:02:11 Ring\n";
  chooseLayout(firstLine);
  // ASSERT leaves just this function, so a failure is recorded but the calling test goes on.
  ASSERT_EQ(g_keywordWord, 2);
}

// The layout is global and a test may switch to the short one, so it is reset on both sides of
// each test. The layout after a reset is the long one, which the tests rely on when they choose
// none.
class EventLinesTest : public testing::Test {
 protected:
  void SetUp() override { resetLayout(); }
  void TearDown() override { resetLayout(); }
};

// Names one event line by its action and the full text of its keyword word, such as "Addressee"
// for kAddress.
struct Expected {
  LineAction action;
  const char* keyword;
};

void expectEventLines(const std::string& block, const std::vector<Expected>& expected) {
  std::vector<Seen> seen = scan(block);
  // ASSERT, because the loop below indexes both lists by the same number.
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].action, expected[i].action) << i;
    EXPECT_EQ(seen[i].words[static_cast<std::size_t>(g_keywordWord)], expected[i].keyword) << i;
  }
}

// A NUL ends the text of a piece, so "Ri\0ng" is no Ring while "Ring\0 junk" is one. A CR is
// dropped wherever it stands, so "Rin\rg" is a Ring, and a tab does not separate words. The long
// line starts with 28 characters and 51 times 'p', which fills a piece of 79; the rest becomes a
// piece of its own with "Dialing" as word 5. The last line counts although it has no newline.
TEST_F(EventLinesTest, AreThePiecesWhoseKeywordWordNamesAnActionInTheLongLayout) {
  const std::string lines[] = {
      "+ 05 Mar 14:02:11 TVXL Connect 9600/ARQ\n",
      "+ 05 Mar 14:02:12 TVXL Dialing 2:5020/1\n",
      "+ 05 Mar 14:02:13 TVXL Ringing\n",
      "+ 05 Mar 14:02:14 TVXL Address:2:5020/1.0\r\n",
      "+ 05 Mar 14:02:15 TVXL Addressee\n",
      "+ 05 Mar 14:02:16 TVXL Addr 2:5020/1\n",
      "x 14:02:17 Ring\n",
      "+ 05 Mar 14:02:18 TVXL Z-recv 100b A.PKT cps:100\n",
      "+ 05 Mar 14:02:19 TVXL H-sent 100b A.PKT cps:100\n",
      "+ 05 Mar 14:02:20 TVXL Passwd\n",
      "+ 05 Mar 14:02:21 TVXL Session ok\r\n",
      "\n",
      "  05 Mar 14:02:22 TVXL Ring\n",
      " 05 Mar 14:02:23 TVXL Ring\n",
      "+ 05 Mar 14:02:24 TVXL Connected\n",
      "+ 05 Mar 14:02:25 TVXL Ri\0ng\n"s,
      "+ 05 Mar 14:02:26 TVXL Ring\0 junk\n"s,
      "+ 05 Mar 14:02:27 TVXL\tRing\n",
      "+ 05 Mar 14:02:28 TVXL Rin\rg\n",
      // A long line: its second piece is a line of its own.
      "+ 05 Mar 14:02:29 TVXL Ring " + std::string(79 - 28, 'p') + "a b c d e Dialing\n",
      "+ 05 Mar 14:02:30 TVXL Session",
  };
  std::string block;
  for (const std::string& line : lines) block += line;
  expectEventLines(block, {
                              {LineAction::kConnect, "Connect"},
                              {LineAction::kDialing, "Dialing"},
                              {LineAction::kAddress, "Address:2:5020/1.0"},
                              {LineAction::kAddress, "Addressee"},
                              {LineAction::kReceived, "Z-recv"},
                              {LineAction::kSent, "H-sent"},
                              {LineAction::kPassword, "Passwd"},
                              {LineAction::kSession, "Session"},
                              {LineAction::kRing, "Ring"},
                              {LineAction::kRing, "Ring"},
                              {LineAction::kRing, "Ring"},
                              {LineAction::kRing, "Ring"},
                              {LineAction::kDialing, "Dialing"},
                              {LineAction::kSession, "Session"},
                          });
}

TEST_F(EventLinesTest, AreThePiecesWhoseKeywordWordNamesAnActionInTheShortLayout) {
  // Now word 2 is the keyword: a full mailer line has "Mar" there and "14:02:12 Ring" has nothing,
  // so neither is an event. The time word is not looked at, as "a b Ring" shows.
  useShortLayout();
  expectEventLines(
      "x 14:02:11 Connect 9600/ARQ\n"
      "+ 05 Mar 14:02:11 TVXL Connect 9600/ARQ\n"
      "14:02:12 Ring\n"
      "x 14:02:12 Dialing\r\n"
      "x  14:02:12   Ring\n"
      "x 14:02:13 J-sent 10b A cps:1\n"
      "a b Ring\n"
      "a b Addre\n"
      "x 14:02:14 Session aborted",
      {
          {LineAction::kConnect, "Connect"},
          {LineAction::kDialing, "Dialing"},
          {LineAction::kRing, "Ring"},
          {LineAction::kSent, "J-sent"},
          {LineAction::kRing, "Ring"},
          {LineAction::kAddress, "Addre"},
          {LineAction::kSession, "Session"},
      });
}

TEST_F(EventLinesTest, CarryTheWordsOfTheirPieceWithTheSizeWordShortened) {
  // None of these has a speed word, so their words stay as split. The Password line has 19 words,
  // more than the 16 slots, and the scan must treat the surplus just as splitWords does.
  const char* const lines[] = {
      "+ 05 Mar 14:02:11 TVXL Connect 9600/ARQ",
      "  05 Mar 14:02:11 TVXL Ring   x  ",
      "+ 05 Mar 14:02:11 TVXL Address:2:5020/1.0",
      "+ 05 Mar 14:02:11 TVXL Session aborted ",
      "+ 05 Mar 14:02:11 TVXL Password 0 1 2 3 4 5 6 7 8 9 10 11 12",
      "+ 05 Mar 14:02:11 TVXL J-recv 100b",
  };
  for (const char* text : lines) {
    std::vector<Seen> seen = scan(std::string(text) + "\n");
    ASSERT_EQ(seen.size(), 1u) << text;
    EXPECT_EQ(seen, referenceOf(text)) << text;
  }
  // A transfer line with a speed word loses the last character of its size
  // word, in the line's own words.
  std::vector<Seen> seen = scan("+ 05 Mar 14:02:11 TVXL J-recv 73115b 087AAC56.TU0 cps:2933 x\n");
  ASSERT_EQ(seen.size(), 1u);
  // All 16 slots are listed: ten words and six empty ones. Word 6 was "73115b" in the block.
  EXPECT_EQ(seen[0].words, (std::vector<std::string>{"+", "05", "Mar", "14:02:11", "TVXL", "J-recv", "73115",
                                                     "087AAC56.TU0", "cps:2933", "x", "", "", "", "", "", ""}));
  // Without one the size word stays whole.
  seen = scan("+ 05 Mar 14:02:11 TVXL J-recv 73115b\n");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].words[6], "73115b");
}

TEST_F(EventLinesTest, AreWritableCopiesThatStayUntilTheNextScan) {
  // The first line has its keyword in word 2 and is no event under the long layout, so the first
  // event comes from the second line.
  std::string block = "x 14:02:11 Ring\n+ 05 Mar 14:02:11 TVXL Ring\n+ 05 Mar 14:02:12 TVXL Dialing now\n";
  EventLines events;
  scanBlock(block.data(), block.size(), &events);
  ASSERT_EQ(events.size(), 2u);
  // Overwrites the bytes that were scanned; a word still pointing into the block would now read as
  // '#'.
  block.assign(block.size(), '#');  // the block's buffer is used for the next read
  char* words[kWordSlots];
  takeWords(*events.begin(), words);
  EXPECT_STREQ(words[5], "Ring");
  words[5][0] = 'X';  // a handler may write into its words
  takeWords(*(events.begin() + 1), words);
  EXPECT_STREQ(words[5], "Dialing");
  EXPECT_STREQ(words[6], "now");
  // Taking the words again does not restore them: they point into the event line's own text, so
  // the written 'X' is still there.
  takeWords(*events.begin(), words);
  EXPECT_STREQ(words[5], "Xing");
}

// A run of colons separates like one and leading colons are skipped, so "::7" gives hours 7. Each
// part is read up to its first non-digit, missing parts are 0 and a fourth part is ignored. Values
// are cut to 16 bits: 99999 - 131072 = -31073 and 70000 - 65536 = 4464.
TEST(ReadTimeOfDay, SplitsTheTimeWordAtItsColons) {
  struct Case {
    const char* word;
    int16_t hours, minutes, seconds;
  };
  const Case cases[] = {
      {"14:02:11", 14, 2, 11},
      {"08:15:42", 8, 15, 42},
      {"8:5", 8, 5, 0},
      {"23", 23, 0, 0},
      {"::7", 7, 0, 0},
      {"1::2:3", 1, 2, 3},
      {"14:02:11:99", 14, 2, 11},
      {"-1:-2:-3", -1, -2, -3},
      {"99999:70000:11", -31073, 4464, 11},
      {"14.02.11", 14, 0, 0},
      {"1a:2b:3c", 1, 2, 3},
      {"x", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    TimeOfDay time = readTimeOfDay(c.word);
    EXPECT_EQ(time.hours, c.hours) << c.word;
    EXPECT_EQ(time.minutes, c.minutes) << c.word;
    EXPECT_EQ(time.seconds, c.seconds) << c.word;
  }
}

// Reads the numbers step by step and checks that a scan of the same line gives them too. The line
// must be a single piece that names an action, otherwise the count of events fails.
EventNumbers numbersOf(const std::string& line) {
  std::vector<char> text;
  // Line ends are taken out by hand here, as splitWords gets the bare piece, while the scan below
  // gets the line with them.
  for (char c : line) {
    if (c != '\r' && c != '\n') text.push_back(c);
  }
  text.push_back('\0');
  char* words[kWordSlots];
  splitWords(text.data(), words);
  EventNumbers numbers = readEventNumbers(keywordAction(words[g_keywordWord]), words);
  // A scan of the line as a block gives the same.
  EventLines events;
  scanBlock(line.data(), line.size(), &events);
  EXPECT_EQ(events.size(), 1u) << line;
  // Guards the use of begin(), which has no event to give when the scan found none.
  if (events.size() == 1) {
    EXPECT_EQ(describe(events.begin()->numbers), describe(numbers)) << line;
  }
  return numbers;
}

struct NumbersCase {
  std::string line;
  EventNumbers numbers;
};

void expectNumbers(const std::vector<NumbersCase>& cases) {
  // The numbers are compared as text, so a failure names each field that differs.
  for (const NumbersCase& c : cases) EXPECT_EQ(describe(numbersOf(c.line)), describe(c.numbers)) << c.line;
}

TEST_F(EventLinesTest, CarryTheNumbersTheirEventReads) {
  // Word 3 of this prefix is the time that t holds. Just Connect and Session lines read it; the
  // other events expect none.
  const std::string at = "+ 05 Mar 14:02:11 TVXL ";
  const TimeOfDay t = {14, 2, 11};
  const TimeOfDay none = {0, 0, 0};
  //            time    speed  aborted cpsWord size cps address name
  expectNumbers({
      {at + "Connect 9600/ARQ", {t, 9600, false, false, 0, 0, 0, 0}},
      {"+ 05 Mar 08:15:42 TVXL Connect 2400", {{8, 15, 42}, 2400, false, false, 0, 0, 0, 0}},
      {at + "Connect 28800/V34/LAPM", {t, 28800, false, false, 0, 0, 0, 0}},
      {at + "Connect", {t, 0, false, false, 0, 0, 0, 0}},
      {at + "Connect /ARQ", {t, 0, false, false, 0, 0, 0, 0}},
      {at + "Connect //9600/ARQ", {t, 9600, false, false, 0, 0, 0, 0}},
      {at + "Connect ARQ/9600", {t, 0, false, false, 0, 0, 0, 0}},
      {at + "Connect -5/ARQ", {t, -5, false, false, 0, 0, 0, 0}},
      {at + "Connect 3000000000/ARQ", {t, -1294967296, false, false, 0, 0, 0, 0}},
      {"+ 05 Mar 8:5 TVXL Connect 9600", {{8, 5, 0}, 9600, false, false, 0, 0, 0, 0}},
      {at + "Session ok", {t, 0, false, false, 0, 0, 0, 0}},
      {at + "Session", {t, 0, false, false, 0, 0, 0, 0}},
      {at + "Session aborted", {t, 0, true, false, 0, 0, 0, 0}},
      {at + "Session aborted\r\n", {t, 0, true, false, 0, 0, 0, 0}},
      {at + "Session Aborted", {t, 0, false, false, 0, 0, 0, 0}},
      {at + "Session aborted!", {t, 0, false, false, 0, 0, 0, 0}},
      {at + "Session abort", {t, 0, false, false, 0, 0, 0, 0}},
      {at + "Session ok aborted", {t, 0, false, false, 0, 0, 0, 0}},
      {"+ 05 Mar x TVXL Session aborted", {none, 0, true, false, 0, 0, 0, 0}},
      {at + "J-recv 73115b 087AAC56.TU0 cps:2933", {none, 0, false, true, 73115, 2933, 0, 12}},
      {at + "Z-sent 73115 F.TXT cps:2933", {none, 0, false, true, 7311, 2933, 0, 5}},
      {at + "H-recv 1b2 F.TXT cps:7", {none, 0, false, true, 1, 7, 0, 5}},
      {at + "H-recv 100b F.TXT cps:", {none, 0, false, true, 100, 0, 0, 5}},
      {at + "H-recv 100b F.TXT cps", {none, 0, false, true, 100, 0, 0, 5}},
      {at + "H-recv 100b F.TXT c", {none, 0, false, true, 100, 0, 0, 5}},
      {at + "J-sent 100b F.TXT CPS:-12", {none, 0, false, true, 100, -12, 0, 5}},
      {at + "J-sent 100b F.TXT cps:40000", {none, 0, false, true, 100, -25536, 0, 5}},
      {at + "J-sent 100b F.TXT abcd2933x", {none, 0, false, true, 100, 2933, 0, 5}},
      {at + "J-sent 100b F.TXT cps:2933 more", {none, 0, false, true, 100, 2933, 0, 5}},
      {at + "J-recv 0b F.TXT cps:100", {none, 0, false, true, 0, 100, 0, 5}},
      {at + "J-recv b F.TXT cps:100", {none, 0, false, true, 0, 100, 0, 5}},
      {at + "J-recv -5b F.TXT cps:100", {none, 0, false, true, -5, 100, 0, 5}},
      {at + "J-recv 5000000000b F.TXT cps:100", {none, 0, false, true, 705032704, 100, 0, 5}},
      // No speed word: nothing is read, not even the size.
      {at + "J-recv 100b F.TXT", {none, 0, false, false, 0, 0, 0, 0}},
      {at + "J-recv 100b F.TXT ", {none, 0, false, false, 0, 0, 0, 0}},
      {at + "J-recv", {none, 0, false, false, 0, 0, 0, 0}},
      // The other events read no number.
      {at + "Address:1:2/3", {none, 0, false, false, 0, 0, 8, 0}},
      {at + "Address::: 1:2/3", {none, 0, false, false, 0, 0, 10, 0}},
      {at + "Address", {none, 0, false, false, 0, 0, 7, 0}},
      {at + "Ring 9600/ARQ", {none, 0, false, false, 0, 0, 0, 0}},
      {at + "Dialing 9600/ARQ", {none, 0, false, false, 0, 0, 0, 0}},
      {at + "Password 100b F.TXT cps:100", {none, 0, false, false, 0, 0, 0, 0}},
  });
  // The same numbers must come from words 1 and 2 onward once the layout changes; TearDown sets it
  // back.
  useShortLayout();
  expectNumbers({
      {"x 14:02:11 Connect 9600/ARQ", {t, 9600, false, false, 0, 0, 0, 0}},
      {"x 14:02:11 Session aborted", {t, 0, true, false, 0, 0, 0, 0}},
      {"x 14:02:11 J-recv 100b F.TXT cps:5", {none, 0, false, true, 100, 5, 0, 5}},
  });
}

// A random log of lines that are each one piece: event lines of every kind
// with numbers of every shape, and lines that only look like them, with
// CR LF and LF ends, stray CRs and NULs.
std::vector<std::string> randomLines(std::mt19937& random, std::size_t count) {
  const char* const keywords[] = {"Connect", "Dialing", "Ring",   "Address:2:5020/", "J-recv", "H-recv",    "Z-recv",
                                  "J-sent",  "H-sent",  "Z-sent", "Session",         "Passwd", "Connected", "Addr",
                                  "Rings",   "x"};
  const char* const tails[] = {"",
                               " 9600/ARQ",
                               " aborted",
                               " ok",
                               " 73115b F.TXT cps:2933",
                               " 7b F cps:",
                               " 1b F",
                               " -5/x",
                               " 3000000000b N.PKT cps:40000",
                               "  a  b "};
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    // The prefix and the "TVXL" below are drawn separately, so some lines fit the long layout,
    // some the short one, and some have their keyword in a word that neither looks at.
    std::string line = random() % 2 == 0 ? "+ 05 Mar " : "x ";
    line += std::to_string(random() % 30) + ":" + std::to_string(random() % 70) + ":" + std::to_string(random() % 70);
    line += random() % 2 == 0 ? " TVXL " : " ";
    line += keywords[random() % (sizeof keywords / sizeof keywords[0])];
    // Only the address keyword ends in '/', and it gets its last number here.
    if (line.back() == '/') line += std::to_string(random() % 100);
    line += tails[random() % (sizeof tails / sizeof tails[0])];
    if (random() % 8 == 0) line.insert(random() % line.size(), 1, random() % 2 == 0 ? '\r' : '\0');
    // A piece holds 79 characters, so 78 and a newline still fit into one; a longer line would
    // split and no longer match its single reference.
    line.resize(line.size() < 78 ? line.size() : 78);
    lines.push_back(line);
  }
  return lines;
}

TEST_F(EventLinesTest, AreTheSameHoweverTheBlockIsCutAtLineEnds) {
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 random(20261223);
  EventLines events;  // one room for every scan, small blocks and large in turn
  for (int round = 0; round < 40; ++round) {
    // Rounds 0 to 19 use the long layout, 20 to 39 the short one.
    if (round == 20) useShortLayout();
    std::vector<std::string> lines = randomLines(random, 300);
    std::string block;
    std::vector<std::size_t> lineEnds;
    std::vector<Seen> expected;
    for (const std::string& line : lines) {
      block += line + (random() % 2 == 0 ? "\r\n" : "\n");
      lineEnds.push_back(block.size());
      // CRs are removed because the scan drops them; NULs stay in, and must end the text in the
      // same place both ways.
      std::string piece = line;
      piece.erase(std::remove(piece.begin(), piece.end(), '\r'), piece.end());
      for (const Seen& seen : referenceOf(piece)) expected.push_back(seen);
    }
    std::vector<Seen> cutUp;
    std::size_t start = 0;
    for (std::size_t end : lineEnds) {
      // Cuts at about one line end in sixteen, so 300 lines make some 19 blocks. The second
      // condition makes sure that the last part is scanned, wherever the previous cut fell.
      if (random() % 16 != 0 && end != block.size()) continue;
      for (const Seen& seen : scan(block.substr(start, end - start), events)) cutUp.push_back(seen);
      start = end;
    }
    // ASSERT stops at the first round that differs, before the long lists of later rounds are
    // printed as well.
    ASSERT_EQ(cutUp, expected) << "round " << round;
    ASSERT_EQ(scan(block, events), expected) << "round " << round;
  }
}

// The densest blocks of event lines: the shortest event lines one after
// another, and a line that is nothing but pieces of 79 characters that are
// each an event line (no newline between them, so each copy needs a byte
// more than the block gives). The room made for a block's event lines
// holds them all, and grows when a larger block comes after a small one.
TEST_F(EventLinesTest, FitTheRoomOfTheDensestBlocks) {
  struct Case {
    bool shortLayout;
    std::string piece;
  };
  // The two long pieces are filled up to exactly 79 characters: 9 + 70 and 31 + 48.
  const Case cases[] = {
      {true, "a b Ring\n"},
      {true, "a b Addre\n"},
      {false, "a b c d e Ring\n"},
      {true, "a b Ring " + std::string(79 - 9, 'p')},
      {false, "+ 05 Mar 14:02:11 TVXL Session " + std::string(79 - 31, 'p')},
  };
  for (const Case& c : cases) {
    if (c.shortLayout) useShortLayout();
    EventLines events;
    // The small scan comes first, so that the same room has to grow for the 5000 pieces that
    // follow.
    EXPECT_EQ(scan(c.piece, events).size(), 1u) << c.piece;
    std::string block;
    for (int i = 0; i < 5000; ++i) block += c.piece;
    EXPECT_EQ(scan(block, events).size(), 5000u) << c.piece;
    // Without its last byte the final piece has lost its newline or one 'p', and is still an event
    // line.
    block.pop_back();  // the last piece cut short
    EXPECT_EQ(scan(block, events).size(), 5000u) << c.piece;
    // The next case may need the long layout, and the fixture resets only between tests.
    resetLayout();
  }
}

}  // namespace
