// Reads "torvex.log" the way a DOS text-mode stream hands it to a program:
// every CR byte is dropped wherever it stands, the first 0x1A byte ends the
// input, and lines come in pieces of at most 79 characters, a piece ending
// after its newline if one comes within those 79.
//
// The file is read through one large buffer, so memory does not grow with
// the length of a line or of the log.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

constexpr std::size_t kPieceMax = 79;

class LogReader {
 public:
  LogReader() = default;
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;
  ~LogReader();

  // False when the file cannot be opened or gives nothing but a read error
  // (a directory, for one).
  bool open(const char* path);

  // Copies the next piece into `line` (at least 80 bytes) with a NUL after
  // it, the newline kept. Returns the number of bytes of the piece, 0 once
  // the input is exhausted.
  std::size_t readPiece(char* line);

  // Goes back to the first piece. Valid only right after the first
  // readPiece, whose bytes are still at the start of the buffer.
  void rewindToStart();

  // A read error ended the input early.
  bool failed() const { return failed_; }

 private:
  void fill();

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};
