#include "intake/tokenizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A line in a buffer of its own, as a piece's copy is: 79 characters at
// most and a NUL, followed by bytes that no split may touch.
struct Line {
  explicit Line(const std::string& text) {
    std::memset(bytes, '#', sizeof bytes);
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = '\0';
  }
  char bytes[96];
};

// The words of `text` up to the last one that is not empty.
std::vector<std::string> wordsOf(const std::string& text) {
  Line line(text);
  char* words[kWordSlots];
  splitWords(line.bytes, words);
  std::vector<std::string> found(words, words + kWordSlots);
  while (!found.empty() && found.back().empty()) found.pop_back();
  return found;
}

TEST(SplitWords, CutsTheLineAtSpaces) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"+ 05 Mar 14:02:11 TVXL Connect 9600/ARQ", {"+", "05", "Mar", "14:02:11", "TVXL", "Connect", "9600/ARQ"}},
      {"x 14:02:11 Ring", {"x", "14:02:11", "Ring"}},
      // Position 0 belongs to word 0 whatever it is.
      {"  05 Mar", {" ", "05", "Mar"}},
      {" 05 Mar", {" 05", "Mar"}},
      {" ", {" "}},
      {"a   b", {"a", "b"}},
      {"a b ", {"a", "b"}},
      {"a\tb c", {"a\tb", "c"}},
      {"", {}},
      // The line ends at its first NUL.
      {std::string("a b\0c d", 7), {"a", "b"}},
      {std::string("\0a b", 4), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(wordsOf(c.line), c.words) << '"' << c.line << '"';
}

TEST(SplitWords, PointsEmptySlotsAtTheSharedEmptyTextOrAtTheLinesEnd) {
  Line line("a b ");
  char* words[kWordSlots];
  splitWords(line.bytes, words);
  EXPECT_EQ(words[0], line.bytes);
  EXPECT_EQ(words[1], line.bytes + 2);
  // A space at the end leaves one more slot, at the line's own NUL.
  EXPECT_EQ(words[2], line.bytes + 4);
  for (int slot = 3; slot < kWordSlots; ++slot) EXPECT_EQ(words[slot], emptyWord()) << slot;
  EXPECT_STREQ(emptyWord(), "");

  Line empty("");
  splitWords(empty.bytes, words);
  EXPECT_EQ(words[0], empty.bytes);
  for (int slot = 1; slot < kWordSlots; ++slot) EXPECT_EQ(words[slot], emptyWord()) << slot;
}

TEST(SplitWords, WritesOnlyTheSpacesOfTheLineAndNotTheMainThreadsWords) {
  char* before[kWordSlots];
  std::memcpy(before, g_words, sizeof before);
  Line line(std::string("a  b c\0d e", 10));
  char* words[kWordSlots];
  splitWords(line.bytes, words);
  EXPECT_EQ(std::string(line.bytes, 11), std::string("a\0\0b\0c\0d e\0", 11));
  for (std::size_t i = 11; i < sizeof line.bytes; ++i) EXPECT_EQ(line.bytes[i], '#') << i;
  EXPECT_EQ(std::memcmp(before, g_words, sizeof before), 0);
}

TEST(SplitWords, KeepsSixteenWordsAndDropsTheRest) {
  EXPECT_EQ(wordsOf("w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17"),
            (std::vector<std::string>{"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", "w10", "w11", "w12",
                                      "w13", "w14", "w15"}));
  // Runs of spaces past the sixteenth word move nothing.
  EXPECT_EQ(wordsOf("0 1 2 3 4 5 6 7 8 9 a b c d e f   g  h ").back(), "f");
}

// The splitting rules walked byte by byte, with no short cut: the sixteen
// words of `bytes`, whose line ends at its first NUL.
std::vector<std::string> referenceWords(const std::string& bytes) {
  std::string line = bytes.substr(0, bytes.find('\0'));
  std::vector<std::string> words(kWordSlots);
  if (line.empty()) return words;
  std::size_t start[kWordSlots] = {};
  bool used[kWordSlots] = {true};
  int next = 1;
  std::vector<std::size_t> cuts;
  for (std::size_t p = 1; p < line.size(); ++p) {
    if (line[p] != ' ') continue;
    cuts.push_back(p);
    if (next == kWordSlots) continue;
    start[next] = p + 1;
    used[next] = true;
    if (p + 1 >= line.size() || line[p + 1] != ' ') ++next;
  }
  for (int i = 0; i < kWordSlots; ++i) {
    if (!used[i]) continue;
    std::size_t end = line.size();
    for (std::size_t cut : cuts) {
      if (cut >= start[i]) {
        end = cut;
        break;
      }
    }
    words[static_cast<std::size_t>(i)] = line.substr(start[i], end - start[i]);
  }
  return words;
}

// Random lines of every length a piece can have: free mixes of spaces, NULs,
// tabs and letters, and lines shaped like a mailer's with a few bytes
// changed.
std::string randomLine(std::mt19937& random, int round) {
  const char alphabet[] = {' ', ' ', ' ', 'a', 'b', '\t', '\0', 'x'};
  std::string line;
  if (round % 2 == 0) {
    std::size_t length = random() % 80;
    for (std::size_t i = 0; i < length; ++i) line += alphabet[random() % sizeof alphabet];
    return line;
  }
  line = "+ 05 Mar 14:02:11 TVXL J-recv 73115b 087AAC56.TU0 cps:2933 x y z w v u t s";
  for (unsigned changes = random() % 4; changes > 0; --changes) {
    line[random() % line.size()] = alphabet[random() % sizeof alphabet];
  }
  line.resize(random() % (line.size() + 1));
  return line;
}

TEST(SplitWords, FollowsTheSplittingRulesOnRandomLines) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 40000; ++round) {
    std::string text = randomLine(random, round);
    std::vector<std::string> expected = referenceWords(text);
    Line line(text);
    char* words[kWordSlots];
    splitWords(line.bytes, words);
    for (int slot = 0; slot < kWordSlots; ++slot) {
      ASSERT_EQ(std::string(words[slot]), expected[static_cast<std::size_t>(slot)])
          << "word " << slot << " of \"" << text << '"';
      ASSERT_TRUE(words[slot] == emptyWord() || (words[slot] >= line.bytes && words[slot] <= line.bytes + text.size()))
          << "word " << slot << " of \"" << text << '"';
    }
  }
}

TEST(SplitField, CutsHeadAndTail) {
  struct Case {
    const char* source;
    char separator;
    const char* head;
    const char* tail;
  };
  const Case cases[] = {
      {"14:02:11", ':', "14", "02:11"},
      {"02:11", ':', "02", "11"},
      {"9600/ARQ/V42", '/', "9600", "ARQ/V42"},
      {"Address:1:23/45", ':', "Address", "1:23/45"},
      {"Address::1:23/45.6", ':', "Address", "1:23/45.6"},
      {"Address", ':', "Address", ""},
      {"a::b", ':', "a", "b"},
      {"::7", ':', "7", ""},
      {"14", ':', "14", ""},
      {" ab  cd ef", ':', "ab", "cd ef"},
      {"ab: :cd: ef ", ':', "ab", "cd: ef "},
      {"/ARQ", '/', "ARQ", ""},
      {"a:b", '/', "a:b", ""},
      {"", ':', "", ""},
  };
  for (const Case& c : cases) {
    char head[80];
    char tail[80];
    splitField(c.source, head, tail, c.separator);
    EXPECT_STREQ(head, c.head) << c.source;
    EXPECT_STREQ(tail, c.tail) << c.source;
  }
}

TEST(SplitField, CopiesAtMostSeventyNineCharactersIntoEachPart) {
  char head[80];
  char tail[80];
  // A head of 79 characters ends there; the rest of its run begins the tail.
  splitField((std::string(79, 'h') + "xyz:w").c_str(), head, tail, ':');
  EXPECT_EQ(std::string(head), std::string(79, 'h'));
  EXPECT_STREQ(tail, "xyz:w");
  splitField((std::string(200, 'h') + ":" + std::string(200, 't')).c_str(), head, tail, ':');
  EXPECT_EQ(std::string(head), std::string(79, 'h'));
  EXPECT_EQ(std::string(tail), std::string(79, 'h'));
  splitField(("h:" + std::string(100, 't')).c_str(), head, tail, ':');
  EXPECT_EQ(std::string(tail), std::string(79, 't'));
}

TEST(ParseNumbers, ReadLeadingDigitsWithWrapAround) {
  struct Case {
    const char* text;
    int32_t value32;
    int16_t value16;
  };
  const Case cases[] = {
      {"0815", 815, 815},
      {"12abc", 12, 12},
      {"-7", -7, -7},
      {"+5", 5, 5},
      {" 42", 42, 42},
      {" \t\n\v\f\r7", 7, 7},
      {"abc", 0, 0},
      {"", 0, 0},
      {"-", 0, 0},
      {"- 5", 0, 0},
      {"+-5", 0, 0},
      {"--5", 0, 0},
      {"0x10", 0, 0},
      {"1:23", 1, 1},
      {"00000000000000000042", 42, 42},
      {"32767", 32767, 32767},
      {"32768", 32768, -32768},
      {"40000", 40000, -25536},
      {"65536", 65536, 0},
      {"-32769", -32769, 32767},
      {"2147483647", INT32_MAX, -1},
      {"2147483648", INT32_MIN, 0},
      {"-2147483648", INT32_MIN, 0},
      {"-2147483649", INT32_MAX, -1},
      {"3000000000", -1294967296, 24064},
      {"4294967296", 0, 0},
      {"99999999999999999999", 1661992959, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseInt32(c.text), c.value32) << c.text;
    EXPECT_EQ(parseInt16(c.text), c.value16) << c.text;
  }
}

}  // namespace
