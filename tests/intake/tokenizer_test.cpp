#include "intake/tokenizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "intake/scratch.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> wordsOf(const char* line) {
  setLine(line);
  std::vector<std::string> words;
  for (const char* word : g_words) words.emplace_back(word);
  while (!words.empty() && words.back().empty()) words.pop_back();
  return words;
}

TEST(SplitWords, CutsTheLineAtSpaces) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"+ 05 Mar 14:02:11 TVXL Connect 9600/ARQ", {"+", "05", "Mar", "14:02:11", "TVXL", "Connect", "9600/ARQ"}},
      {"x 14:02:11 Ring", {"x", "14:02:11", "Ring"}},
      {"  05 Mar", {" ", "05", "Mar"}},
      {" 05 Mar", {" 05", "Mar"}},
      {"a   b", {"a", "b"}},
      {"a\tb c", {"a\tb", "c"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(wordsOf(c.line), c.words) << '"' << c.line << '"';
}

TEST(SplitWords, TrailingSpaceLeavesOneEmptySlotInsideTheLine) {
  setLine("a b ");
  EXPECT_STREQ(g_words[2], "");
  EXPECT_GE(g_words[2], g_words[0]);  // points at the line's own NUL
  EXPECT_LT(g_words[2], g_words[0] + 80);
}

TEST(SplitWords, DropsWordsPastTheSixteenth) {
  setLine("w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17");
  EXPECT_STREQ(g_words[15], "w15");
}

// The splitting rules walked byte by byte, with no short cut: the sixteen
// words of `line`, which ends at its first NUL.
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
// changed, so that the short cut over the fixed-width words meets near
// misses at every place.
std::string randomLine(std::mt19937& random, int round) {
  const char alphabet[] = {' ', ' ', ' ', 'a', 'b', '\t', '\0', 'x'};
  std::string line;
  if (round % 2 == 0) {
    std::size_t length = random() % 80;
    for (std::size_t i = 0; i < length; ++i) line += alphabet[random() % sizeof alphabet];
    return line;
  }
  line = "+ 05 Mar 14:02:11 TVXL J-recv 73115b 087AAC56.TU0 cps:2933";
  for (unsigned changes = random() % 4; changes > 0; --changes) {
    line[random() % line.size()] = alphabet[random() % sizeof alphabet];
  }
  line.resize(random() % (line.size() + 1));
  return line;
}

TEST(SplitWords, AndLocateWordFollowTheSplittingRulesOnRandomLines) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 40000; ++round) {
    std::string line = randomLine(random, round);
    std::vector<std::string> expected = referenceWords(line);
    std::memcpy(g_scratch[kLineSlot], line.data(), line.size());
    g_scratch[kLineSlot][line.size()] = '\0';
    splitWords();
    for (int index = 0; index < kWordSlots; ++index) {
      std::size_t i = static_cast<std::size_t>(index);
      ASSERT_EQ(std::string(g_words[index]), expected[i]) << "splitWords, word " << index << " of \"" << line << '"';
      WordSpan span = locateWord(line.data(), line.size(), index);
      ASSERT_EQ(std::string(span.start, span.length), expected[i])
          << "locateWord, word " << index << " of \"" << line << '"';
    }
  }
}

TEST(LocateWord, FindsTheKeywordOfEachLayout) {
  const char line[] = "+ 05 Mar 14:02:11 TVXL Connect 9600/ARQ";
  WordSpan keyword = locateWord(line, sizeof line - 1, 5);
  EXPECT_EQ(std::string(keyword.start, keyword.length), "Connect");
  EXPECT_EQ(keyword.start, line + 23);  // in place, not a copy
  const char shortLine[] = "x 14:02:11 Ring";
  keyword = locateWord(shortLine, sizeof shortLine - 1, 2);
  EXPECT_EQ(std::string(keyword.start, keyword.length), "Ring");
  // The length bounds the line: nothing past it is read.
  keyword = locateWord(line, 26, 5);
  EXPECT_EQ(std::string(keyword.start, keyword.length), "Con");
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
      {"a::b", ':', "a", "b"},
      {"::7", ':', "7", ""},
      {"14", ':', "14", ""},
      {" ab  cd ef", ':', "ab", "cd ef"},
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

TEST(SplitField, StopsTheHeadAfterSeventyNineCharacters) {
  std::string source(79, 'h');
  source += "xyz";
  char head[80];
  char tail[80];
  splitField(source.c_str(), head, tail, ':');
  EXPECT_EQ(std::string(head), std::string(79, 'h'));
  EXPECT_STREQ(tail, "xyz");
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
      {" 42", 42, 42},
      {"\t\n+5", 5, 5},
      {"abc", 0, 0},
      {"", 0, 0},
      {"1:23", 1, 1},
      {"40000", 40000, -25536},
      {"- 5", 0, 0},
      {"4294967296", 0, 0},
      {"2147483648", INT32_MIN, 0},
      {"-2147483648", INT32_MIN, 0},
      {"99999999999999999999", 1661992959, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseInt32(c.text), c.value32) << c.text;
    EXPECT_EQ(parseInt16(c.text), c.value16) << c.text;
  }
}

}  // namespace
