#include "intake/log_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "intake/byte_blocks.h"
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

// Random lines of every length up to past a piece, with CRs, LFs and NULs
// at every place the scans of a line can meet them, to about `size` bytes.
std::string randomLines(unsigned& state, std::size_t size) {
  auto next = [&state]() { return (state = state * 1103515245u + 12345u) >> 16; };
  const char kAlphabet[] = {'a', ' ', '\r', '\n', '\0', '\t'};
  std::string bytes;
  while (bytes.size() < size) {
    std::size_t length = next() % 90;
    for (std::size_t i = 0; i < length; ++i) bytes += next() % 8 < 6 ? 'x' : kAlphabet[next() % 6];
    bytes += next() % 4 == 0 ? "\n" : "\r\n";
  }
  if (next() % 2 == 1) bytes.resize(bytes.size() - next() % 5);  // an unfinished last line
  return bytes;
}

TEST(LogReader, MatchesTheRulesByteByByteOnRandomLines) {
  unsigned state = 12345;
  for (int round = 0; round < 200; ++round) {
    std::string bytes = randomLines(state, 2000);
    ASSERT_EQ(piecesOf(bytes), modelPieces(bytes)) << "round " << round;
  }
  // Logs past the buffer, so that refills fall at random places in a line.
  for (int round = 0; round < 3; ++round) {
    std::string bytes = randomLines(state, (1u << 20) * 5 / 2);
    ASSERT_EQ(piecesOf(bytes), modelPieces(bytes)) << "long round " << round;
  }
}

// Every place of a first line end across the 80 bytes the scans look at,
// with other line ends behind it and bytes that differ from CR and LF in
// one bit around it.
TEST(ByteBlocks, FindsTheFirstLineEnd) {
  for (char end : {'\n', '\r'}) {
    for (std::size_t place = 0; place <= 80; ++place) {
      std::string bytes(96, static_cast<char>(0x8A));
      for (std::size_t i = 0; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(i % 2 == 0 ? 0x0B : 0x0C);
      for (std::size_t i = place; i < bytes.size(); i += 5) bytes[i] = i % 2 == 0 ? '\r' : '\n';
      if (place < bytes.size()) bytes[place] = end;
      std::size_t in64 = byte_blocks::firstLineEndIn64(bytes.data());
      if (place < 64) {
        EXPECT_EQ(in64, place) << place;
      } else {
        EXPECT_GE(in64, 64u) << place;
      }
      if (place == 80) continue;
      std::size_t block = place / 16 * 16;
      EXPECT_EQ(byte_blocks::firstLineEndIn16(bytes.data() + block), place % 16) << place;
      if (block > 0) {
        EXPECT_GE(byte_blocks::firstLineEndIn16(bytes.data() + block - 16), 16u) << place;
      }
    }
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
