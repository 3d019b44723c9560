// A read fills a block behind the carry that the last block left, and cuts
// it after its last LF and then after every whole piece of the line behind
// it, counted with its CRs dropped; the rest, CRs dropped, is the new carry.
// A read that brings no byte of a piece (nothing but CRs, say) is followed
// by the next at once, so every block but the last holds a piece. The first
// 0x1A in what a read brings ends the log there.
//
// Nearly every line of a log is short with at most one CR, just before its
// newline: one piece, handed out in place, found with one memchr for its
// newline and checked with one for a CR. Any other piece is put together
// byte by byte, dropping the CRs.
#include "intake/log_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "base/out_of_memory.h"

#ifdef _WIN32
#include <stdlib.h>
#include <windows.h>
#endif

namespace {

// The size of the file, when it is a regular one; -1 otherwise.
long long regularFileSize(std::FILE* file) {
#ifdef _WIN32
  struct _stat64 info;
  if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return -1;
#else
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
#endif
  return static_cast<long long>(info.st_size);
}

}  // namespace

LogReadFunction g_logRead = [](void* buffer, std::size_t size, std::size_t count, std::FILE* file) {
  return std::fread(buffer, size, count, file);
};

LogReader::LogReader(std::size_t blockSize) : blockSize_(blockSize > kPieceMax ? blockSize : kPieceMax + 1) {}

bool LogReader::open(const char* path) {
  path_ = path;
  file_.reset(std::fopen(path, "rb"));
  if (file_ != nullptr) {
    sizeAtOpen_ = regularFileSize(file_.get());
    return true;
  }
  error_ = errno;
  if (error_ == ENOMEM) outOfMemory();
#ifdef _WIN32
  // The C runtime turns a sharing violation into EACCES, as it does a
  // missing permission; only the system's own code tells them apart.
  if (_doserrno == ERROR_SHARING_VIOLATION || _doserrno == ERROR_LOCK_VIOLATION) systemCode_ = _doserrno;
#endif
  return false;
}

FailureCause LogReader::cause() const {
  return {path_, error_, error_ == 0 ? "the file became shorter while it was read" : nullptr, systemCode_};
}

bool LogReader::missing() const {
  for (int error : {ENOENT, ENOTDIR, EACCES, EPERM, ELOOP, ENAMETOOLONG, EISDIR, ENXIO, ENODEV}) {
    if (error == error_) return systemCode_ == 0;
  }
  return false;
}

// A regular file that has become shorter than what was read of it, or than
// it was at the open, was cut while it was read.
void LogReader::endInput() {
  ended_ = true;
  if (std::ferror(file_.get()) != 0 && !failed_) {
    failed_ = true;
    error_ = errno;
  }
  long long size = regularFileSize(file_.get());
  if (sizeAtOpen_ >= 0 && size >= 0 && (size < sizeAtOpen_ || static_cast<unsigned long long>(size) < bytesRead_)) {
    failed_ = true;
  }
}

bool LogReader::readBlock(LogBlock* block) {
  if (block->capacity != kPieceMax + blockSize_) {
    block->capacity = kPieceMax + blockSize_;
    block->bytes.reset(new char[block->capacity]);
  }
  for (;;) {
    block->size = fill(block);
    if (ended_) return block->size > 0;
    block->size = cut(*block);
    if (block->size > 0) return true;
  }
}

// The carry, then one read; the size of what the block holds.
std::size_t LogReader::fill(LogBlock* block) {
  char* bytes = block->bytes.get();
  std::memcpy(bytes, carry_, carryLength_);
  std::size_t size = carryLength_;
  carryLength_ = 0;
  if (ended_) return size;
  char* fresh = bytes + size;
  std::size_t got = g_logRead(fresh, 1, blockSize_, file_.get());
  bytesRead_ += got;
  const void* stop = std::memchr(fresh, '\x1A', got);  // Ctrl-Z, the end of a DOS text
  if (stop != nullptr) got = static_cast<std::size_t>(static_cast<const char*>(stop) - fresh);
  if (got < blockSize_) endInput();
  return size + got;
}

// Where the block is cut; the bytes behind the cut go to the carry.
std::size_t LogReader::cut(const LogBlock& block) {
  const char* bytes = block.bytes.get();
  std::size_t lineStart = block.size;
  while (lineStart > 0 && bytes[lineStart - 1] != '\n') --lineStart;
  std::size_t pieceStart = lineStart;
  std::size_t characters = 0;
  for (std::size_t i = lineStart; i < block.size; ++i) {
    if (bytes[i] == '\r') continue;
    if (++characters == kPieceMax) {
      pieceStart = i + 1;
      characters = 0;
    }
  }
  for (std::size_t i = pieceStart; i < block.size; ++i) {
    if (bytes[i] != '\r') carry_[carryLength_++] = bytes[i];
  }
  return pieceStart;
}

// A line shorter than a piece, with no CR in it but one before its LF, is
// handed out where it lies.
bool PieceScanner::next(LogPiece* piece) {
  if (pos_ == end_) return false;
  const char* lineEnd = findLineEnd();
  std::size_t length = static_cast<std::size_t>(lineEnd - pos_);
  if (lineEnd != end_ && length > 0 && pos_[length - 1] == '\r') --length;
  if (lineEnd != end_ && length < kPieceMax && std::memchr(pos_, '\r', length) == nullptr) {
    *piece = {pos_, length, true};
    pos_ = lineEnd + 1;
    return true;
  }
  return takePieceByteByByte(piece);
}

// The first LF at or after pos_, searched for again only once pos_ has
// passed the last one found, so that a long line is searched once.
const char* PieceScanner::findLineEnd() {
  if (lineEnd_ == nullptr || (lineEnd_ < pos_ && lineEnd_ != end_)) {
    const void* found = std::memchr(pos_, '\n', static_cast<std::size_t>(end_ - pos_));
    lineEnd_ = found != nullptr ? static_cast<const char*>(found) : end_;
  }
  return lineEnd_;
}

bool PieceScanner::takePieceByteByByte(LogPiece* piece) {
  std::size_t length = 0;
  bool newline = false;
  while (length < kPieceMax && pos_ != end_) {
    char c = *pos_++;
    newline = c == '\n';
    if (newline) break;
    if (c != '\r') assembled_[length++] = c;
  }
  *piece = {assembled_, length, newline};
  return length > 0 || newline;
}
