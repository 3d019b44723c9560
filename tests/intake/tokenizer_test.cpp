#include "intake/tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "intake/dispatch.h"
#include "intake/log_reader.h"

namespace {

// A copy of some bytes on the heap, exactly as long as they are, so that
// the sanitizer stops any read past their end.
class HeapText {
 public:
  explicit HeapText(const std::string& bytes) : bytes_(new char[bytes.size()]), size_(bytes.size()) {
    std::memcpy(bytes_.get(), bytes.data(), bytes.size());
  }

  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  // The first `length` bytes (all of them by default) as a word, the rest
  // still behind it in memory.
  Word word(std::size_t length) const { return {bytes_.get(), length}; }
  Word word() const { return word(size_); }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

std::string textOf(const Word& word) { return std::string(word.text, word.length); }

// Printable bytes of a line for failure messages.
std::string shown(const char* line, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += line[i] == '\0' ? std::string("\\0") : std::string(1, line[i]);
  return '"' + text + '"';
}

// The split of a line as the tests compare it: how many slots hold words,
// and every slot as where its word starts in the line and what it says (an
// empty word has no place).
struct Split {
  int count;
  std::vector<std::string> slots;

  bool operator==(const Split& other) const { return count == other.count && slots == other.slots; }
};

std::string placed(const Word& word, const char* line) {
  if (word.length == 0) return "";
  return std::to_string(word.text - line) + ":" + textOf(word);
}

void PrintTo(const Split& split, std::ostream* out) {
  *out << split.count << " {";
  for (const std::string& slot : split.slots) *out << " [" << slot << "]";
  *out << " }";
}

Split splitOf(const LineWords& words, const char* line) {
  Split result{words.count(), {}};
  for (int slot = 0; slot < kWordSlots; ++slot) result.slots.push_back(placed(words[slot], line));
  return result;
}

Split splitByTheRule(const char* line, std::size_t length) { return splitOf(LineWords(line, length), line); }

// What the usual line's shortcut makes of the line at the start of
// `bytes`, and what the piece scanner and LineWords make of it.
struct LineRead {
  std::string piece;  // with its newline, if any
  std::size_t size;   // of the bytes passed over
  Split split;
  LineAction action;
};

std::string textOf(const LogPiece& piece) {
  return std::string(piece.text, piece.length) + (piece.newline ? "\n" : "");
}

bool readByShortcut(const UsualHead& head, const std::string& bytes, LineRead* read) {
  HeapText copy(bytes);
  UsualLine line;
  if (!line.find(head, copy.data(), copy.size())) return false;
  read->action = keywordAction(line.keywordStart(), line.keywordLength());
  read->piece = textOf(line.piece());
  read->size = line.size();
  read->split = splitOf(line.words(), line.piece().text);
  return true;
}

LineRead readByTheRule(const UsualHead& head, const std::string& bytes) {
  HeapText copy(bytes);
  PieceScanner pieces(copy.data(), copy.size());
  LogPiece piece;
  if (!pieces.next(&piece)) piece = {"", 0, false};
  LineWords words(piece.text, piece.length);
  return {textOf(piece), static_cast<std::size_t>(pieces.rest() - copy.data()), splitOf(words, piece.text),
          keywordAction(words[head.keywordWord])};
}

// Holds the shortcut to the rule on the line at the start of `bytes`, when
// it takes the line; says whether it did.
bool expectShortcutAsTheRule(const std::string& bytes, const UsualHead& head = kLongLayoutHead) {
  LineRead shortcut;
  if (!readByShortcut(head, bytes, &shortcut)) return false;
  LineRead rule = readByTheRule(head, bytes);
  EXPECT_EQ(shortcut.piece, rule.piece) << shown(bytes.data(), bytes.size());
  EXPECT_EQ(shortcut.size, rule.size) << shown(bytes.data(), bytes.size());
  EXPECT_EQ(shortcut.split, rule.split) << shown(bytes.data(), bytes.size());
  EXPECT_EQ(shortcut.action, rule.action) << shown(bytes.data(), bytes.size());
  return true;
}

// Bytes that follow a line in a block: enough for the shortcut to look at.
const std::string kNextLines = "+ 05 Mar 14:02:12 TVXL Waiting for calls and more calls and more\n";

// Holds the shortcut to the rule on the line in a block, with each line end
// and the head of each layout.
void expectShortcutAsTheRuleOn(const std::string& line) {
  for (const char* end : {"\n", "\r\n"}) {
    for (const UsualHead* head : {&kLongLayoutHead, &kShortLayoutHead})
      expectShortcutAsTheRule(line + end + kNextLines, *head);
  }
}

const std::string kUsualLine = "+ 05 Mar 14:02:11 TVXL Connect 9600/ARQ";
const std::string kUsualShortLine = "+ 14:02:11 Connect 9600/ARQ";
constexpr std::size_t kUsualHeadLength = 23;  // "+ 05 Mar 14:02:11 TVXL ", the keyword behind it

TEST(SplitWords, CutsTheLineByTheRule) {
  struct Case {
    std::string line;
    std::vector<std::string> words;  // slots 0 to count - 1; the others empty
  };
  const Case cases[] = {
      {kUsualLine, {"+", "05", "Mar", "14:02:11", "TVXL", "Connect", "9600/ARQ"}},
      {"x 14:02:11 Ring", {"x", "14:02:11", "Ring"}},
      // The first character belongs to word 0, whatever it is.
      {"  05 Mar", {" ", "05", "Mar"}},
      {" 05 Mar", {" 05", "Mar"}},
      {" ", {" "}},
      {"  ", {" ", ""}},
      {"a   b", {"a", "b"}},
      // Spaces at the end leave one more slot, empty.
      {"a b ", {"a", "b", ""}},
      {"a b   ", {"a", "b", ""}},
      // Only the space separates.
      {"a\tb c\r\n", {"a\tb", "c\r\n"}},
      {"", {""}},
      // The line ends at its first NUL.
      {std::string("a b\0c d", 7), {"a", "b"}},
      {std::string("a \0c d", 6), {"a", ""}},
      {std::string("\0a b", 4), {""}},
      {std::string("+ 05 Mar 14:02:11 TVXL Connect\0 9600", 36), {"+", "05", "Mar", "14:02:11", "TVXL", "Connect"}},
      // Sixteen slots: a word past the sixteenth is part of none.
      {"w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17",
       {"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", "w10", "w11", "w12", "w13", "w14", "w15"}},
      {"0 1 2 3 4 5 6 7 8 9 a b c d e f   g  h ",
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b", "c", "d", "e", "f"}},
      {"0 1 2 3 4 5 6 7 8 9 a b c d e f ",
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b", "c", "d", "e", "f"}},
      {"0 1 2 3 4 5 6 7 8 9 a b c d e  ",
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b", "c", "d", "e", ""}},
  };
  for (const Case& c : cases) {
    HeapText line(c.line);
    SCOPED_TRACE(shown(line.data(), line.size()));
    LineWords words(line.data(), line.size());
    ASSERT_EQ(words.count(), static_cast<int>(c.words.size()));
    for (int slot = 0; slot < kWordSlots; ++slot) {
      const Word& word = words[slot];
      std::size_t at = static_cast<std::size_t>(slot);
      EXPECT_EQ(textOf(word), at < c.words.size() ? c.words[at] : "") << "slot " << slot;
      if (word.length > 0) {
        EXPECT_TRUE(word.text >= line.data() && word.text + word.length <= line.data() + line.size())
            << "slot " << slot << " lies outside the line";
      }
    }
    expectShortcutAsTheRuleOn(c.line);
  }
}

// Every change of one byte of the usual heads, and every swap of two
// neighbours in them, at lengths on either side of the head's end: lines
// that the shortcut takes and lines that only look close to them.
TEST(UsualLine, FollowsTheRuleOnLinesCloseToTheUsualHeads) {
  std::vector<std::string> lines;
  for (const std::string& usual : {kUsualLine, kUsualShortLine}) {
    for (std::size_t at = 0; at + 1 < usual.size(); ++at) {
      for (char byte : {' ', '\0', 'x', '\r', '\n'}) {
        std::string line = usual;
        line[at] = byte;
        lines.push_back(line);
      }
      std::string swapped = usual;
      std::swap(swapped[at], swapped[at + 1]);
      lines.push_back(swapped);
    }
  }
  for (const std::string& line : lines) {
    for (std::size_t length : {kUsualHeadLength - 12, kUsualHeadLength, kUsualHeadLength + 1, line.size()}) {
      expectShortcutAsTheRuleOn(line.substr(0, length));
    }
  }
}

// A NUL where the head has a space ends the line there, as anywhere else:
// the shortcut does not take such a line.
TEST(UsualLine, TakesNoLineWithANulInPlaceOfAHeadSpace) {
  for (std::size_t at : {1u, 4u, 8u, 17u, 22u}) {
    std::string line = kUsualLine;
    line[at] = '\0';
    EXPECT_FALSE(expectShortcutAsTheRule(line + "\n" + kNextLines)) << at;
  }
  EXPECT_TRUE(expectShortcutAsTheRule(kUsualLine + "\n" + kNextLines));
  EXPECT_TRUE(expectShortcutAsTheRule(kUsualShortLine + "\n" + kNextLines, kShortLayoutHead));
  EXPECT_FALSE(expectShortcutAsTheRule(kUsualShortLine + "\n" + kNextLines));
  EXPECT_FALSE(expectShortcutAsTheRule(kUsualLine + "\n" + kNextLines, kShortLayoutHead));
}

// The line ends that the shortcut takes, and those it leaves to the piece
// scanner: a CR anywhere but before the LF, any other control character,
// a line too long, or too near the end of the bytes.
TEST(UsualLine, TakesALineThatEndsInItsLfAsOnePiece) {
  const std::string head = "* 05 Mar 14:02:11 TVXL ";
  struct Case {
    std::string bytes;
    bool taken;
  };
  const Case cases[] = {
      {head + "J-recv 1000b A.PKT cps:500\n", true},
      {head + "J-recv 1000b A.PKT cps:500\r\n", true},
      {head + "Ring\n", true},
      {head + "Ring\r\n", true},
      {head + "Ring \r\n", true},
      {head + "Ring   \n", true},
      {head + "Address:2:5020/1234.5\n", true},
      {head + "a  b   c d e f g h i j k l m n o p q r s\n", true},
      {head + std::string(39, 'x') + "\r\n", true},
      {head + std::string(40, 'x') + "\n", true},
      {head + std::string(40, 'x') + "\r\n", true},
      {head + std::string(41, 'x') + "\n", false},
      {head + "Ring\r\r\n", false},
      {head + "Ri\rng\n", false},
      {head + "J-recv 1000b A.PKT\rcps:500\n", false},
      {head + "J-recv 1000b\tA.PKT cps:500\n", false},
      {head + "J-recv 1000b A.PKT cps:500" + std::string(1, '\0') + "\n", false},
      {head + "Ring\r", false},
      {head + "Ring", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expectShortcutAsTheRule(c.bytes + kNextLines), c.taken) << shown(c.bytes.data(), c.bytes.size());
    // Fewer than 64 bytes are left to look at.
    std::string bytes = c.bytes + kNextLines;
    EXPECT_FALSE(expectShortcutAsTheRule(bytes.substr(0, 63))) << shown(c.bytes.data(), c.bytes.size());
  }
}

// Random lines behind the usual heads, now and then with a control
// character, each with one of the line ends: the shortcut takes a good
// share and reads them as the rule does.
TEST(UsualLine, FollowsTheRuleOnRandomLines) {
  std::mt19937 random(20261227);
  const char kBytes[] = {' ', ' ', ' ', 'a', 'b', ':', '\xE9'};
  const char kControls[] = {'\r', '\t', '\0', '\n'};
  const char* const kEnds[] = {"\n", "\r\n", "\r\r\n", ""};
  int rounds = 20000;
  int taken = 0;
  for (int round = 0; round < rounds; ++round) {
    bool shortLayout = random() % 2 == 0;
    std::string line = shortLayout ? kUsualShortLine.substr(0, 12) : kUsualLine.substr(0, kUsualHeadLength + 1);
    for (std::size_t length = random() % 50; length > 0; --length) {
      line += random() % 200 == 0 ? kControls[random() % 4] : kBytes[random() % sizeof kBytes];
    }
    const UsualHead& head = shortLayout ? kShortLayoutHead : kLongLayoutHead;
    if (expectShortcutAsTheRule(line + kEnds[random() % 4] + kNextLines, head)) ++taken;
    if (HasFailure()) return;
  }
  EXPECT_GT(taken, rounds / 4);
}

// The bytes behind the given length are none of the line's: spaces there
// would add a word if they were read.
TEST(SplitWords, ReadsNothingPastTheGivenLength) {
  const std::string lines[] = {kUsualLine + " 2:5020/1 cps:2933", "a b c d e f g h i j k l m n o p q r s"};
  for (const std::string& line : lines) {
    for (std::size_t length = 0; length <= line.size(); ++length) {
      std::string prefix = line.substr(0, length);
      HeapText exact(prefix);
      HeapText followed(prefix + "        x");
      EXPECT_EQ(splitByTheRule(followed.data(), length), splitByTheRule(exact.data(), length))
          << shown(prefix.data(), length);
    }
  }
}

TEST(IsWord, ComparesTheWholeWordByteForByte) {
  HeapText keyword("TVXLX");
  EXPECT_TRUE(isWord(keyword.word(4), "TVXL"));
  EXPECT_FALSE(isWord(keyword.word(), "TVXL"));
  EXPECT_FALSE(isWord(keyword.word(3), "TVXL"));
  EXPECT_FALSE(isWord(wordOf("tvxl"), "TVXL"));
  EXPECT_TRUE(isWord(keyword.word(0), ""));
  EXPECT_EQ(wordOf("Connect").length, 7u);
  EXPECT_EQ(wordOf("").length, 0u);
}

constexpr std::size_t kWhole = SIZE_MAX;

TEST(SplitField, CutsAHeadAndATail) {
  struct Case {
    std::string source;
    char separator;
    const char* head;
    const char* tail;
    std::size_t length = kWhole;  // of the word, the rest of the source behind it in memory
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
      // Spaces break like the separator; the tail keeps both.
      {" ab  cd ef", ':', "ab", "cd ef"},
      {"ab: :cd: ef ", ':', "ab", "cd: ef "},
      {"/ARQ", '/', "ARQ", ""},
      {"a:b", '/', "a:b", ""},
      {"a\tb:c", ':', "a\tb", "c"},
      {": :", ':', "", ""},
      {"", ':', "", ""},
      // The word ends where its length says.
      {"14:02:11", ':', "14", "", 2},
      {"14:02:11", ':', "14", "", 3},
      {"14:02:11", ':', "14", "0", 4},
      {"::7", ':', "", "", 2},
  };
  for (const Case& c : cases) {
    HeapText source(c.source);
    Word word = source.word(c.length == kWhole ? source.size() : c.length);
    Field field = splitField(word, c.separator);
    EXPECT_EQ(textOf(field.head), c.head) << c.source << " " << c.length;
    EXPECT_EQ(textOf(field.tail), c.tail) << c.source << " " << c.length;
    EXPECT_EQ(field.tail.text + field.tail.length, word.text + word.length) << c.source << " " << c.length;
  }
}

TEST(ParseNumbers, ReadLeadingDigitsWithWrapAround) {
  struct Case {
    std::string text;
    int32_t value32;
    int16_t value16;
    std::size_t length = kWhole;  // of the word, the rest of the text behind it in memory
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
      // Digits behind the word's end are not its digits.
      {"12345", 12, 12, 2},
      {"-5", 0, 0, 1},
      {"  7", 0, 0, 2},
      {"2147483648", 214748364, -13108, 9},
      {"7", 0, 0, 0},
  };
  for (const Case& c : cases) {
    HeapText text(c.text);
    Word word = text.word(c.length == kWhole ? text.size() : c.length);
    EXPECT_EQ(parseInt32(word), c.value32) << '"' << c.text << "\" " << c.length;
    EXPECT_EQ(parseInt16(word), c.value16) << '"' << c.text << "\" " << c.length;
  }
}

TEST(ReadTimeOfDay, TakesHoursMinutesAndSecondsAtTheirColons) {
  struct Case {
    std::string text;
    TimeOfDay time;
    std::size_t length = kWhole;  // of the word, the rest of the text behind it in memory
  };
  const Case cases[] = {
      {"14:02:11", {14, 2, 11}},   {"9:5:7", {9, 5, 7}},
      {"00:00:00", {0, 0, 0}},     {"14:02", {14, 2, 0}},
      {"14", {14, 0, 0}},          {"", {0, 0, 0}},
      {"14::02:11", {14, 2, 11}},  {"1:2:3:4", {1, 2, 3}},
      {"14:x:11", {14, 0, 11}},    {"99999:70000:-1", {-31073, 4464, -1}},
      {"14:02:11", {14, 2, 0}, 5}, {"14:02:11", {14, 2, 1}, 7},
  };
  for (const Case& c : cases) {
    HeapText text(c.text);
    TimeOfDay time = readTimeOfDay(text.word(c.length == kWhole ? text.size() : c.length));
    EXPECT_EQ(time.hours, c.time.hours) << c.text << " " << c.length;
    EXPECT_EQ(time.minutes, c.time.minutes) << c.text << " " << c.length;
    EXPECT_EQ(time.seconds, c.time.seconds) << c.text << " " << c.length;
  }
}

// Words of eight characters near the usual "hh:mm:ss", by one to three
// changed bytes: read at once or by their fields, each gives what its
// fields give.
TEST(ReadTimeOfDay, ReadsTheUsualShapeAsItsFieldsDo) {
  std::mt19937 random(20261228);
  const char kBytes[] = {'0', '5', '9', ':', ';', '/', '9' + 1, ' ', '-', '\t', '\xB0', '\xBA', '\0'};
  for (int round = 0; round < 20000; ++round) {
    std::string word = "14:02:11";
    for (auto changes = random() % 4; changes > 0; --changes) word[random() % 8] = kBytes[random() % sizeof kBytes];
    HeapText text(word);
    TimeOfDay time = readTimeOfDay(text.word());
    TimeOfDay rule = readTimeOfDayByFields(text.word());
    EXPECT_EQ(time.hours, rule.hours) << shown(word.data(), word.size());
    EXPECT_EQ(time.minutes, rule.minutes) << shown(word.data(), word.size());
    EXPECT_EQ(time.seconds, rule.seconds) << shown(word.data(), word.size());
  }
}

}  // namespace
