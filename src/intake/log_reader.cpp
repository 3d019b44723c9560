// The buffer holds the unread bytes of the log from pos_ to end_, already
// cleaned: each fill cuts the fresh bytes at the first 0x1A and squeezes the
// CR bytes out of them, so a piece is found with one memchr for the newline
// within the next 79 bytes.
#include "intake/log_reader.h"

#include <cstring>

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr char kEndOfText = '\x1A';

// Removes every CR from text[0 .. length) and returns the new length.
std::size_t dropCarriageReturns(char* text, std::size_t length) {
  char* out = static_cast<char*>(std::memchr(text, '\r', length));
  if (out == nullptr) return length;
  const char* in = out;
  const char* end = text + length;
  while (in < end) {
    ++in;  // the CR
    const char* next = static_cast<const char*>(std::memchr(in, '\r', static_cast<std::size_t>(end - in)));
    if (next == nullptr) next = end;
    std::size_t run = static_cast<std::size_t>(next - in);
    std::memmove(out, in, run);
    out += run;
    in = next;
  }
  return static_cast<std::size_t>(out - text);
}

}  // namespace

LogReader::~LogReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool LogReader::open(const char* path) {
  file_ = std::fopen(path, "rb");
  if (file_ == nullptr) return false;
  buffer_.reset(new char[kBufferSize]);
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
  std::size_t got = std::fread(fresh, 1, room, file_);
  if (got < room) {
    ended_ = true;
    failed_ = std::ferror(file_) != 0;
  }
  if (const void* stop = std::memchr(fresh, kEndOfText, got)) {
    got = static_cast<std::size_t>(static_cast<const char*>(stop) - fresh);
    ended_ = true;
  }
  end_ += dropCarriageReturns(fresh, got);
}

std::size_t LogReader::readPiece(char* line) {
  while (end_ - pos_ < kPieceMax && !ended_) fill();
  std::size_t available = end_ - pos_;
  if (available == 0) return 0;
  std::size_t window = available < kPieceMax ? available : kPieceMax;
  const char* start = buffer_.get() + pos_;
  const void* newline = std::memchr(start, '\n', window);
  std::size_t length = newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1 : window;
  std::memcpy(line, start, length);
  line[length] = '\0';
  pos_ += length;
  return length;
}

void LogReader::rewindToStart() { pos_ = 0; }
