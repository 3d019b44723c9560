// Reads "torvex.log" the way a DOS text-mode stream hands it to a program:
// every CR byte is dropped wherever it stands, the first 0x1A byte ends the
// input, and lines come in pieces of at most 79 characters, a piece ending
// after its newline if one comes within those 79.
//
// The log is read in blocks, each one fread into a buffer of its own, that
// end after a line end or a whole piece, so that the pieces of a block
// (PieceScanner) are found without what came before it. Memory is the
// blocks', whatever the length of a line or of the log.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "base/failure_cause.h"

constexpr std::size_t kPieceMax = 79;

struct LogBlock {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;
};

// Test seam: std::fread unless a test puts here a reader that fails.
using LogReadFunction = std::size_t (*)(void* buffer, std::size_t size, std::size_t count, std::FILE* file);
extern LogReadFunction g_logRead;

class LogReader {
 public:
  // `blockSize`: the bytes of one read (at least kPieceMax + 1 are taken).
  explicit LogReader(std::size_t blockSize);

  // False when the file cannot be opened (memory that runs out ends the run).
  bool open(const char* path);

  // Fills `block` (its buffer made on first use) with the next bytes of the
  // log; false once the log is exhausted.
  bool readBlock(LogBlock* block);

  // A read error ended the input early, or the log (a regular file) was cut
  // while it was read.
  bool failed() const { return failed_; }
  FailureCause cause() const;

  // The failed open or read says the log is missing or no readable file (no
  // such file, no permission, a directory), not that the system failed (no
  // descriptor or memory left, an I/O error, a file another program holds).
  bool missing() const;

 private:
  std::size_t fill(LogBlock* block);
  std::size_t cut(const LogBlock& block);
  void endInput();

  struct Close {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::size_t blockSize_;
  const char* path_ = nullptr;
  std::unique_ptr<std::FILE, Close> file_;
  long long sizeAtOpen_ = -1;  // -1: not a regular file
  unsigned long long bytesRead_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  int error_ = 0;
  unsigned long systemCode_ = 0;  // Windows: a file another program opened without sharing
  char carry_[kPieceMax];         // the start of a piece cut off by the last block
  std::size_t carryLength_ = 0;
};

// One piece of the log: its characters without the newline (no CR among
// them; a NUL may be), and whether a newline ended it.
struct LogPiece {
  const char* text;
  std::size_t length;
  bool newline;
};

// The pieces of one block, in order.
class PieceScanner {
 public:
  PieceScanner(const char* bytes, std::size_t size) : pos_(bytes), end_(bytes + size) {}

  // Valid until the next call; false after the last.
  bool next(LogPiece* piece);

  // The bytes not yet passed over, for a shortcut that reads a line where
  // it lies, and passing over the `bytes` of the line it read.
  const char* rest() const { return pos_; }
  std::size_t restSize() const { return static_cast<std::size_t>(end_ - pos_); }
  void pass(std::size_t bytes) { pos_ += bytes; }

 private:
  const char* findLineEnd();
  bool takePieceByteByByte(LogPiece* piece);

  const char* pos_;
  const char* end_;
  const char* lineEnd_ = nullptr;  // the last LF found, or end_ when none is left
  char assembled_[kPieceMax];      // a piece put together around CRs
};
