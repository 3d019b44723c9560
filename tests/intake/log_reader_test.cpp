#include "intake/log_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// The pieces of `bytes` as the reader hands them out, each up to its NUL.
std::vector<std::string> piecesOf(const std::string& bytes) {
  ScratchDir dir;
  writeFile("torvex.log", bytes);
  LogReader reader;
  EXPECT_TRUE(reader.open("torvex.log"));
  std::vector<std::string> pieces;
  char line[80];
  while (std::size_t length = reader.readPiece(line)) pieces.emplace_back(line, length);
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
      {"ctrl-z ends the input", "a\nb\x1A" "c\nd\n", {"a\n", "b"}},
      {"ctrl-z first", "\x1A" "a\n", {}},
      {"empty lines", "\n\n", {"\n", "\n"}},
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

TEST(LogReader, CountsCharactersAfterCarriageReturnsAreDropped) {
  std::string line;
  for (int i = 0; i < 79; ++i) line += "x\r";
  std::vector<std::string> pieces = piecesOf(line + "\n");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], std::string(79, 'x'));
}

TEST(LogReader, KeepsPieceBoundariesAcrossBufferRefills) {
  std::string bytes;
  for (int i = 0; i < 40000; ++i) bytes += "+ 05 Mar 14:02:11 TVXL Ring number " + std::to_string(i) + "\r\n";
  std::vector<std::string> pieces = piecesOf(bytes);
  ASSERT_EQ(pieces.size(), 40000u);
  EXPECT_EQ(pieces[12345], "+ 05 Mar 14:02:11 TVXL Ring number 12345\n");
  EXPECT_EQ(pieces.back(), "+ 05 Mar 14:02:11 TVXL Ring number 39999\n");
}

TEST(LogReader, RewindsToTheFirstPiece) {
  ScratchDir dir;
  writeFile("torvex.log", "first\r\nsecond\r\n");
  LogReader reader;
  ASSERT_TRUE(reader.open("torvex.log"));
  char line[80];
  reader.readPiece(line);
  reader.rewindToStart();
  reader.readPiece(line);
  EXPECT_STREQ(line, "first\n");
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
