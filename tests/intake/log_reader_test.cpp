#include "intake/log_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace std::string_literals;

// A piece as text, its newline put back.
std::string asText(const LogPiece& piece) {
  return std::string(piece.text, piece.length) + (piece.newline ? "\n" : "");
}

// The pieces of one block, checked against what a piece may be.
std::vector<std::string> piecesOfBlock(const char* bytes, std::size_t size) {
  std::vector<std::string> pieces;
  PieceScanner scanner(bytes, size);
  LogPiece piece;
  while (scanner.next(&piece)) {
    std::string text = asText(piece);
    EXPECT_LE(text.size(), kPieceMax) << text;
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), piece.newline ? text.size() - 1 : std::string::npos) << text;
    pieces.push_back(text);
  }
  return pieces;
}

std::vector<std::string> piecesOf(const std::string& bytes) { return piecesOfBlock(bytes.data(), bytes.size()); }

struct Reading {
  std::vector<std::string> blocks;
  std::vector<std::string> pieces;
  bool failed;
};

// Reads "torvex.log" of the current directory in blocks of `blockSize`.
Reading readLog(std::size_t blockSize, const char* path = "torvex.log") {
  Reading reading = {{}, {}, false};
  LogReader reader(blockSize);
  if (!reader.open(path)) {
    ADD_FAILURE() << "cannot open " << path;
    return reading;
  }
  const std::size_t most = (blockSize > kPieceMax ? blockSize : kPieceMax + 1) + kPieceMax - 1;
  LogBlock block;
  int emptyBlocks = 0;
  while (reader.readBlock(&block)) {
    // A block holds at most one read and the carry of the last one.
    EXPECT_GT(block.size, 0u);
    EXPECT_LE(block.size, most) << "block size " << blockSize;
    std::vector<std::string> pieces = piecesOfBlock(block.bytes.get(), block.size);
    // Only the last block, of nothing but CRs, may hold no piece.
    EXPECT_TRUE(emptyBlocks == 0) << "an empty block before the last, block size " << blockSize;
    if (pieces.empty()) ++emptyBlocks;
    reading.pieces.insert(reading.pieces.end(), pieces.begin(), pieces.end());
    reading.blocks.emplace_back(block.bytes.get(), block.size);
  }
  EXPECT_FALSE(reader.readBlock(&block)) << "the log stays exhausted";
  reading.failed = reader.failed();
  return reading;
}

std::vector<std::string> piecesOfLog(const std::string& bytes, std::size_t blockSize) {
  ScratchDir dir;
  writeFile("torvex.log", bytes);
  Reading reading = readLog(blockSize);
  EXPECT_FALSE(reading.failed);
  return reading.pieces;
}

// The log as a DOS text-mode stream hands it over, read with fgets into a
// buffer of 80: CRs dropped, the first 0x1A ends the input, a piece ends
// after its newline or at 79 characters.
std::vector<std::string> modelPieces(const std::string& bytes) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : bytes) {
    if (c == '\x1A') break;
    if (c == '\r') continue;
    piece += c;
    if (c == '\n' || piece.size() == kPieceMax) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

const std::string x78(78, 'x');
const std::string x79(79, 'x');

struct PiecesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> pieces;
};

const PiecesCase kPiecesCases[] = {
    {"plain lines", "a b\nc\n", {"a b\n", "c\n"}},
    {"empty", "", {}},
    {"empty lines", "\n\n", {"\n", "\n"}},
    {"the last line without a newline", "a\nlast", {"a\n", "last"}},
    {"the last line ending in a CR", "a\nlast\r", {"a\n", "last"}},
    {"CR LF", "a\r\nb\r\n", {"a\n", "b\n"}},
    {"CRs anywhere", "\ra\r\rb\r\r\n\r", {"ab\n"}},
    {"lines of CRs", "\r\n\r\r\n", {"\n", "\n"}},
    {"nothing but CRs", "\r\r\r", {}},
    {"NULs stay in their piece", "a\0b\r\n\0\n"s, {"a\0b\n"s, "\0\n"s}},
    {"78 characters and CR LF", x78 + "\r\nz\n", {x78 + "\n", "z\n"}},
    {"78 characters and LF", x78 + "\nz\n", {x78 + "\n", "z\n"}},
    {"79 characters: the newline comes alone", x79 + "\nz\n", {x79, "\n", "z\n"}},
    {"79 characters and CR LF", x79 + "\r\nz\n", {x79, "\n", "z\n"}},
    {"79 characters at the end", x79, {x79}},
    {"80 characters", x79 + "x\r\n", {x79, "x\n"}},
    {"100 characters", std::string(100, 'x') + "\nz", {x79, std::string(21, 'x') + "\n", "z"}},
    {"158 characters", std::string(158, 'x'), {x79, x79}},
    {"CRs do not count", "x\r" + std::string(78, 'x') + "\r\r\n", {x79, "\n"}},
    {"a CR inside a line of 79", x78 + "\ry\n", {x78 + "y", "\n"}},
};

TEST(PieceScanner, CutsABlockIntoPiecesAsATextStreamWould) {
  for (const PiecesCase& c : kPiecesCases) EXPECT_EQ(piecesOf(c.bytes), c.pieces) << c.name;
}

TEST(LogReader, ReadsAsADosTextStreamForEveryBlockSize) {
  const std::size_t kBlockSizes[] = {0, 80, 81, 97, 160, 1u << 16};
  for (const PiecesCase& c : kPiecesCases) {
    for (std::size_t blockSize : kBlockSizes) {
      EXPECT_EQ(piecesOfLog(c.bytes, blockSize), c.pieces) << c.name << ", block size " << blockSize;
    }
  }
  struct EndCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> pieces;
  };
  const EndCase ends[] = {
      {"0x1A ends the log",
       "a\nb\x1A"
       "c\nd\n",
       {"a\n", "b"}},
      {"0x1A first",
       "\x1A"
       "a\n",
       {}},
      {"0x1A after a CR", "a\r\x1A\n", {"a"}},
  };
  for (const EndCase& c : ends) {
    for (std::size_t blockSize : kBlockSizes) {
      EXPECT_EQ(piecesOfLog(c.bytes, blockSize), c.pieces) << c.name << ", block size " << blockSize;
    }
  }
}

// Blocks end after a line end or after a whole piece; what follows, with
// its CRs dropped, opens the next block.
TEST(LogReader, CutsBlocksAfterALineEndOrAWholePiece) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> blocks;
  };
  const std::string x39(39, 'x');
  const Case cases[] = {
      {"lines in one read", "a\nb\r\nc\n", {"a\nb\r\nc\n"}},
      {"a carry of 78 characters", "y\n" + x78 + "\nz\n", {"y\n", x78 + "\nz\n"}},
      {"the carry loses its CRs", "y\n" + std::string(78, '\r') + "a\nz\n", {"y\n", "a\nz\n"}},
      {"CRs among the carried characters",
       [&] {
         std::string bytes = "y\n";
         for (int i = 0; i < 39; ++i) bytes += "x\r";
         return bytes + "\n";
       }(),
       {"y\n", x39 + "\n"}},
      {"a long line in whole pieces", std::string(200, 'x') + "\n", {x79, x79, std::string(42, 'x') + "\n"}},
      {"reads that bring no piece", std::string(200, '\r') + "ab\n", {std::string(40, '\r') + "ab\n"}},
      {"a 0x1A in the first read", "a\nb\x1A" + std::string(200, 'c'), {"a\nb"}},
      {"a 0x1A in a later read",
       std::string(100, 'a') + "\x1A" + std::string(200, 'c'),
       {std::string(79, 'a'), std::string(21, 'a')}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    writeFile("torvex.log", c.bytes);
    Reading reading = readLog(80);
    EXPECT_EQ(reading.blocks, c.blocks) << c.name;
    EXPECT_EQ(reading.pieces, modelPieces(c.bytes)) << c.name;
    // Fewer bytes than a piece and its newline are not read at once.
    EXPECT_EQ(readLog(0).blocks, reading.blocks) << c.name;
    EXPECT_EQ(readLog(79).blocks, reading.blocks) << c.name;
  }
}

TEST(LogReader, EndsTheLogAtTheFirst0x1AWhereverItFalls) {
  std::string lines;
  for (unsigned i = 0; lines.size() < 600; ++i) {
    lines += i % 5 == 4 ? std::string(100 + i, 'L') : "+ 05 Mar 14:02:11 TVXL Ring " + std::to_string(i);
    lines += i % 2 == 0 ? "\r\n" : "\n";
  }
  const std::size_t kBlockSizes[] = {80, 81, 100, 160, 1u << 16};
  ScratchDir dir;
  for (std::size_t place = 0; place <= lines.size(); ++place) {
    std::string bytes = lines;
    bytes.insert(place, "\x1A");
    writeFile("torvex.log", bytes);
    std::vector<std::string> expected = modelPieces(lines.substr(0, place));
    for (std::size_t blockSize : kBlockSizes) {
      ASSERT_EQ(readLog(blockSize).pieces, expected) << "0x1A at " << place << ", block size " << blockSize;
    }
  }
}

// A random log: short lines, CR LF and LF, stray CRs, runs of CRs, NULs,
// lines of 78, 79 and 80 characters and of hundreds, now and then a 0x1A,
// and a last line with or without its newline.
std::string randomLog(std::mt19937& random, std::size_t size) {
  std::string bytes;
  const char kBytes[] = {'a', ' ', '\r', '\0', '\t', 'z'};
  while (bytes.size() < size) {
    std::size_t length;
    switch (random() % 8) {
      case 0: length = 78 + random() % 3; break;
      case 1: length = 100 + random() % 400; break;
      default: length = random() % 40; break;
    }
    std::string line;
    for (std::size_t i = 0; i < length; ++i) {
      line += random() % 8 < 6 ? 'x' : kBytes[random() % sizeof kBytes];
    }
    if (random() % 40 == 0) line.insert(random() % (line.size() + 1), random() % 2 == 0 ? 90u : 3u, '\r');
    if (random() % 60 == 0) line.insert(random() % (line.size() + 1), 1, '\x1A');
    bytes += line + (random() % 3 == 0 ? "\n" : "\r\n");
  }
  if (random() % 2 == 1) bytes.resize(bytes.size() - random() % 4);
  return bytes;
}

TEST(LogReader, GivesThePiecesOfTheTextStreamForEveryBlockSize) {
  std::mt19937 random(20261224);
  ScratchDir dir;
  for (int round = 0; round < 40; ++round) {
    std::string bytes = randomLog(random, 200 + random() % 1200);
    writeFile("torvex.log", bytes);
    std::vector<std::string> expected = modelPieces(bytes);
    for (std::size_t blockSize = kPieceMax + 1; blockSize <= bytes.size() + 1; ++blockSize) {
      Reading reading = readLog(blockSize);
      ASSERT_EQ(reading.pieces, expected) << "round " << round << ", block size " << blockSize;
      ASSERT_FALSE(reading.failed);
    }
  }
}

TEST(LogReader, KeepsMemoryToItsBlocksOnAVeryLongLine) {
  std::string bytes = std::string(100000, 'x') + "\r\nend\n";
  ScratchDir dir;
  writeFile("torvex.log", bytes);
  Reading reading = readLog(80);
  EXPECT_EQ(reading.pieces, modelPieces(bytes));
  EXPECT_EQ(reading.pieces.size(), 100000u / 79 + 2);
}

TEST(LogReader, TellsAMissingOrUnreadableLogFromAnEmptyOne) {
  ScratchDir dir;
  LogReader missing(80);
  EXPECT_FALSE(missing.open("torvex.log"));
  // A directory may open as a stream, but its first read fails.
  std::filesystem::create_directory("log.d");
  LogReader directory(80);
  if (directory.open("log.d")) {
    LogBlock block;
    EXPECT_FALSE(directory.readBlock(&block));
    EXPECT_TRUE(directory.failed());
  }
  writeFile("torvex.log", "");
  Reading reading = readLog(80);
  EXPECT_TRUE(reading.blocks.empty());
  EXPECT_FALSE(reading.failed);
}

// ------------------------------------------------------- read errors
//
// The stand-in for the reads hands out the bytes of `g_log` until
// `g_budget` of them are spent and then reads from the stream itself, which
// is open on a directory: that read fails for real and sets the stream's
// error indicator, as a failing disk would.

std::string g_log;
std::size_t g_budget = 0;
std::size_t g_given = 0;

std::size_t readThenFail(void* buffer, std::size_t size, std::size_t count, std::FILE* file) {
  std::size_t want = size * count;
  std::size_t left = g_budget - g_given;
  std::size_t got = want < left ? want : left;
  g_log.copy(static_cast<char*>(buffer), got, g_given);
  g_given += got;
  if (got < want) got += std::fread(static_cast<char*>(buffer) + got, 1, want - got, file);
  return got / size;
}

TEST(LogReader, EndsAtAReadErrorWithThePiecesReadSoFar) {
  ScratchDir dir;
  std::filesystem::create_directory("log.d");
  if (std::FILE* probe = std::fopen("log.d", "rb")) {
    std::fclose(probe);
  } else {
    GTEST_SKIP() << "a directory cannot be opened as a stream here";
  }
  std::mt19937 random(20261225);
  g_log = randomLog(random, 700);
  g_log.erase(std::remove(g_log.begin(), g_log.end(), '\x1A'), g_log.end());
  LogReadFunction plainRead = g_logRead;
  g_logRead = readThenFail;
  const std::size_t kBlockSizes[] = {80, 97, 256};
  for (std::size_t budget = 0; budget <= g_log.size(); budget += 7) {
    for (std::size_t blockSize : kBlockSizes) {
      g_budget = budget;
      g_given = 0;
      Reading reading = readLog(blockSize, "log.d");
      EXPECT_TRUE(reading.failed) << "budget " << budget << ", block size " << blockSize;
      EXPECT_EQ(reading.pieces, modelPieces(g_log.substr(0, budget)))
          << "budget " << budget << ", block size " << blockSize;
    }
  }
  g_logRead = plainRead;
}

}  // namespace
