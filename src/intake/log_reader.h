// Reads "torvex.log" the way a DOS text-mode stream hands it to a program:
// every CR byte is dropped wherever it stands, the first 0x1A byte ends the
// input, and lines come in pieces of at most 79 characters, a piece ending
// after its newline if one comes within those 79.
//
// The file is read through one large buffer, so memory does not grow with
// the length of a line or of the log, and a piece is handed out where it
// stands in that buffer whenever it can be, without a copy. The common
// case, a short line ending in LF or CR LF, is taken inline by the caller.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "intake/byte_blocks.h"

constexpr std::size_t kPieceMax = 79;
// The longest line handed out in place: 78 characters, CR and LF.
constexpr std::size_t kShortLineMax = kPieceMax + 1;
// Bytes behind the buffer that are always there to read, so that the scan
// of a line near the end of the data needs no test for it.
constexpr std::size_t kScanSlack = kShortLineMax;

// One piece of the log: its characters without the newline (no CR among
// them; a NUL may be), whether a newline ended it, and how far the bytes
// behind it may be read (a copy of a whole block is cheaper than one of
// just the piece's length).
struct LogPiece {
  const char* text;
  std::size_t length;
  bool newline;
  // Bytes that may be read from `text` on, `length` or more: the log's, and
  // behind its end whatever the reader's buffer holds.
  std::size_t readable = 0;
};

// Test seam: what fills the buffer from the log file, a plain std::fread
// unless a test puts here a reader that fails part-way.
using LogReadFunction = std::size_t (*)(void* buffer, std::size_t size, std::size_t count, std::FILE* file);
extern LogReadFunction g_logRead;

class LogReader {
 public:
  LogReader() = default;
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;
  ~LogReader();

  // False when the file cannot be opened or gives nothing but a read error
  // (a directory, for one).
  bool open(const char* path);

  // The next piece, valid until the next call. False once the input is
  // exhausted.
  bool nextPiece(LogPiece* piece) {
    return (byte_blocks::kVectorLineEnds && takeShortLineInPlace(piece)) || takeNextPiece(piece);
  }

  // A read error ended the input early.
  bool failed() const { return failed_; }

 private:
  // A short line ending in LF or CR LF, with no other CR, that lies whole
  // in the unread bytes: the first CR or LF among the next 80 bytes ends
  // it. Most lines end in the first 64, which are scanned at once.
  bool takeShortLineInPlace(LogPiece* piece) {
    if (end_ - pos_ < kShortLineMax) return false;
    const char* start = buffer_.get() + pos_;
    std::size_t length = byte_blocks::firstLineEndIn64(start);
    if (length >= 64) length = 64 + byte_blocks::firstLineEndIn16(start + 64);
    if (length >= kPieceMax) return false;
    bool crLf = start[length] == '\r';
    if (crLf && start[length + 1] != '\n') return false;
    *piece = {start, length, true, end_ + kScanSlack - pos_};
    pos_ += length + (crLf ? 2 : 1);
    return true;
  }

  bool takeNextPiece(LogPiece* piece);
  void fill();
  bool takeShortLine(LogPiece* piece);
  bool takeShortLineByBlocks(LogPiece* piece, const char* start, std::size_t limit);
  bool takeShortLineBySearch(LogPiece* piece, const char* start, std::size_t limit);
  bool takePieceByteByByte(LogPiece* piece);

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  char piece_[kPieceMax];  // a piece put together from bytes around CRs
};
