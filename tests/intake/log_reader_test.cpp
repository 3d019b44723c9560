#include "intake/log_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// The pieces of `bytes` as the reader hands them out, each with its newline.
std::vector<std::string> piecesOf(const std::string& bytes) {
  ScratchDir dir;
  writeFile("torvex.log", bytes);
  LogReader reader;
  EXPECT_TRUE(reader.open("torvex.log"));
  std::vector<std::string> pieces;
  LogPiece piece;
  while (reader.nextPiece(&piece)) {
    EXPECT_LE(piece.length + (piece.newline ? 1 : 0), kPieceMax);
    pieces.emplace_back(std::string(piece.text, piece.length) + (piece.newline ? "\n" : ""));
  }
  return pieces;
}

TEST(LogReader, ReadsAsADosTextStream) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"plain lines", "a b\nc\n", {"a b\n", "c\n"}},
      {"no final newline", "a\nlast", {"a\n", "last"}},
      {"empty log", "", {}},
      {"carriage returns dropped anywhere", "a\r\nb\rc\r\n\r", {"a\n", "bc\n"}},
      {"ctrl-z ends the input",
       "a\nb\x1A"
       "c\nd\n",
       {"a\n", "b"}},
      {"ctrl-z first",
       "\x1A"
       "a\n",
       {}},
      {"empty lines", "\n\n", {"\n", "\n"}},
      {"a lone carriage return line", "\r\n\r\r\n", {"\n", "\n"}},
      {"a NUL stays in its piece", std::string("a\0b\r\n", 5), {std::string("a\0b\n", 4)}},
      {"CR LF across a block edge", "abcdefg\r\nabcdefgh\r\n", {"abcdefg\n", "abcdefgh\n"}},
      {"two CRs before the newline", "abcdefg\r\r\nh\n", {"abcdefg\n", "h\n"}},
      {"a CR in a later block", "abcdefghij\rk\r\nz\n", {"abcdefghijk\n", "z\n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(piecesOf(c.bytes), c.pieces) << c.name;
}

TEST(LogReader, CutsLongLinesIntoPiecesOfSeventyNine) {
  std::string line(100, 'x');
  std::vector<std::string> pieces = piecesOf(line + "\nnext\n");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], std::string(79, 'x'));
  EXPECT_EQ(pieces[1], std::string(21, 'x') + "\n");
  EXPECT_EQ(pieces[2], "next\n");
  // 79 characters and a newline: the newline comes as a piece of its own.
  pieces = piecesOf(std::string(79, 'y') + "\n");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[1], "\n");
}

TEST(LogReader, PiecesOfSeventyNineCountTheNewlineButNoCarriageReturn) {
  struct Case {
    std::size_t characters;
    const char* lineEnd;
    std::vector<std::string> pieces;
  };
  const std::string x78(78, 'x');
  const Case cases[] = {
      {78, "\r\n", {x78 + "\n", "next\n"}},
      {78, "\n", {x78 + "\n", "next\n"}},
      {79, "\r\n", {x78 + "x", "\n", "next\n"}},
      {80, "\r\n", {x78 + "x", "x\n", "next\n"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(piecesOf(std::string(c.characters, 'x') + c.lineEnd + "next\r\n"), c.pieces)
        << c.characters << " characters";
  }
}

TEST(LogReader, CountsCharactersAfterCarriageReturnsAreDropped) {
  std::string line;
  for (int i = 0; i < 79; ++i) line += "x\r";
  std::vector<std::string> pieces = piecesOf(line + "\n");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], std::string(79, 'x'));
}

// The rules applied to one byte at a time: CRs dropped, Ctrl-Z ends the
// input, a piece ends after its newline or at 79 characters.
std::vector<std::string> modelPieces(const std::string& bytes) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : bytes) {
    if (c == '\x1A') break;
    if (c == '\r') continue;
    piece += c;
    if (c == '\n' || piece.size() == kPieceMax) pieces.push_back(std::move(piece)), piece.clear();
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

// Lines of every length up to past a piece, with CRs, LFs and NULs at every
// place the eight-byte scan of a line can meet them.
TEST(LogReader, MatchesTheRulesByteByByteOnRandomLines) {
  unsigned state = 12345;
  auto next = [&state]() { return (state = state * 1103515245u + 12345u) >> 16; };
  const char kAlphabet[] = {'a', ' ', '\r', '\n', '\0', '\t'};
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    while (bytes.size() < 2000) {
      std::size_t length = next() % 90;
      for (std::size_t i = 0; i < length; ++i) bytes += next() % 8 < 6 ? 'x' : kAlphabet[next() % 6];
      bytes += next() % 4 == 0 ? "\n" : "\r\n";
    }
    if (round % 2 == 1) bytes.resize(bytes.size() - next() % 5);  // an unfinished last line
    ASSERT_EQ(piecesOf(bytes), modelPieces(bytes)) << "round " << round;
  }
}

TEST(LogReader, KeepsPieceBoundariesAcrossBufferRefills) {
  std::string bytes;
  for (int i = 0; i < 40000; ++i) {
    // Every third line has a stray CR, so pieces put together byte by byte also meet the refills.
    bytes += std::string(i % 3 == 0 ? "+ 05 Mar 14:02:11 TVXL Ring\r" : "+ 05 Mar 14:02:11 TVXL Ring") + " number " +
             std::to_string(i) + "\r\n";
  }
  std::vector<std::string> pieces = piecesOf(bytes);
  ASSERT_EQ(pieces.size(), 40000u);
  EXPECT_EQ(pieces[12345], "+ 05 Mar 14:02:11 TVXL Ring number 12345\n");
  EXPECT_EQ(pieces.back(), "+ 05 Mar 14:02:11 TVXL Ring number 39999\n");
}

TEST(LogReader, RefusesWhatCannotBeRead) {
  ScratchDir dir;
  LogReader missing;
  EXPECT_FALSE(missing.open("torvex.log"));
  std::filesystem::create_directory("torvex.log");
  LogReader directory;
  EXPECT_FALSE(directory.open("torvex.log"));
}

}  // namespace
