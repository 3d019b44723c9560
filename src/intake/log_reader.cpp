// The buffer holds the unread bytes of the log from pos_ to end_, cut at the
// first 0x1A when they were read. Nearly every line of a log is short and
// has its only CR just before its newline: such a line is handed out in
// place, found inline (log_reader.h) by a branch-free scan of the next 64
// bytes where vector types are offered. What that scan leaves, and every
// line where they are not, comes here: a short line is still handed out in
// place when it can be, found eight bytes at a time or with one memchr for
// the newline and checked with one for a CR. Any other piece (a CR
// elsewhere, a line of 79 characters or more, the last line without a
// newline) is put together byte by byte, dropping the CRs, in a small
// buffer of its own.
#include "intake/log_reader.h"

#include <cstring>

#include "intake/byte_blocks.h"

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr char kEndOfText = '\x1A';

std::size_t readFile(void* buffer, std::size_t size, std::size_t count, std::FILE* file) {
  return std::fread(buffer, size, count, file);
}

}  // namespace

LogReadFunction g_logRead = readFile;

LogReader::~LogReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool LogReader::open(const char* path) {
  file_ = std::fopen(path, "rb");
  if (file_ == nullptr) return false;
  buffer_.reset(new char[kBufferSize + kScanSlack]());
  pos_ = end_ = 0;
  ended_ = failed_ = false;
  fill();
  return !(failed_ && end_ == 0);
}

void LogReader::fill() {
  std::size_t unread = end_ - pos_;
  std::memmove(buffer_.get(), buffer_.get() + pos_, unread);
  pos_ = 0;
  end_ = unread;
  char* fresh = buffer_.get() + end_;
  std::size_t room = kBufferSize - end_;
  std::size_t got = g_logRead(fresh, 1, room, file_);
  if (got < room) {
    ended_ = true;
    failed_ = std::ferror(file_) != 0;
  }
  if (const void* stop = std::memchr(fresh, kEndOfText, got)) {
    got = static_cast<std::size_t>(static_cast<const char*>(stop) - fresh);
    ended_ = true;
  }
  end_ += got;
}

bool LogReader::takeNextPiece(LogPiece* piece) {
  if (end_ - pos_ < kShortLineMax && !ended_) fill();
  if (pos_ == end_) return false;
  return takeShortLine(piece) || takePieceByteByByte(piece);
}

bool LogReader::takeShortLine(LogPiece* piece) {
  const char* start = buffer_.get() + pos_;
  std::size_t unread = end_ - pos_;
  std::size_t limit = unread < kShortLineMax ? unread : kShortLineMax;
  if (byte_blocks::kBlocksFindFirst) return takeShortLineByBlocks(piece, start, limit);
  return takeShortLineBySearch(piece, start, limit);
}

bool LogReader::takeShortLineBySearch(LogPiece* piece, const char* start, std::size_t limit) {
  std::size_t unread = end_ - pos_;
  const void* found = std::memchr(start, '\n', limit);
  if (found == nullptr) return false;
  const char* newline = static_cast<const char*>(found);
  std::size_t length = static_cast<std::size_t>(newline - start);
  if (length > 0 && start[length - 1] == '\r') --length;
  if (length > kPieceMax - 1 || std::memchr(start, '\r', length) != nullptr) return false;
  *piece = {start, length, true, unread};
  pos_ += static_cast<std::size_t>(newline - start) + 1;
  return true;
}

// The same line as takeShortLineBySearch's, found in one pass: the first
// byte below 0x0E (the range of CR and LF, which text rarely has otherwise)
// within `limit` bytes, read eight at a time; the last block may reach into
// the bytes behind the data, and what it finds there is past the limit. An
// LF first ends a line with no CR; a CR first ends one only when an LF
// follows it at once. Anything else has a CR elsewhere or no newline near
// enough, and is left to the byte-by-byte path; another control byte first,
// to the search.
bool LogReader::takeShortLineByBlocks(LogPiece* piece, const char* start, std::size_t limit) {
  const char* stop = nullptr;
  for (std::size_t offset = 0; offset < limit; offset += 8) {
    uint64_t marks = byte_blocks::bytesBelow(byte_blocks::load8(start + offset), '\r' + 1);
    if (marks != 0) {
      stop = start + offset + byte_blocks::firstMarkedByte(marks);
      break;
    }
  }
  const char* limitEnd = start + limit;
  if (stop == nullptr || stop >= limitEnd) return false;
  if (*stop != '\n' && *stop != '\r') return takeShortLineBySearch(piece, start, limit);
  std::size_t length = static_cast<std::size_t>(stop - start);
  if (*stop == '\r' && (stop + 1 == limitEnd || stop[1] != '\n')) return false;
  if (length > kPieceMax - 1) return false;
  *piece = {start, length, true, end_ + kScanSlack - pos_};
  pos_ += length + (*stop == '\r' ? 2 : 1);
  return true;
}

bool LogReader::takePieceByteByByte(LogPiece* piece) {
  std::size_t length = 0;
  bool newline = false;
  while (length < kPieceMax && !newline) {
    if (pos_ == end_) {
      if (ended_) break;
      fill();
      continue;
    }
    char c = buffer_[pos_++];
    if (c == '\n') {
      newline = true;
    } else if (c != '\r') {
      piece_[length++] = c;
    }
  }
  *piece = {piece_, length, newline, length};
  return length > 0 || newline;
}
