// Link records and transfer records: every number that the reports show.
//
// A LinkRecord sums one remote address over the whole log; a TransferRecord
// is one file sent or received. A session's files lie together in a
// FileRun, or a few when it spans blocks; a record keeps its sessions' runs
// in log order. g_links starts with 128 free records and grows past them;
// records 0 .. g_linkCount - 1 are in use.
//
// Requires: resetRecords() at the start of every run.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "intake/tokenizer.h"

constexpr std::size_t kAddressSize = 80;  // an address is one word: at most 79 characters
constexpr int kQuarterHours = 96;
constexpr std::size_t kInitialLinks = 128;

// One file, its name (with a NUL) stored right behind it.
class TransferRecord {
 public:
  int32_t size = 0;  // bytes: the log gives a size as a 32-bit number
  int16_t cps = 0;
  char protocol = '\0';
  char direction = '\0';  // 'o' sent, 'i' received
  uint8_t nameLength = 0;

  const char* fileName() const { return reinterpret_cast<const char*>(this) + sizeof(TransferRecord); }
  const TransferRecord* following() const;  // the next record of its run
};

// Files of one session that lie one behind the other, right behind the run;
// `next` is the session's run after it.
struct FileRun {
  FileRun* next = nullptr;
  uint32_t files = 0, sentFiles = 0;
  const TransferRecord* first() const { return reinterpret_cast<const TransferRecord*>(this + 1); }
};

struct FileList {  // the runs of one session's files, in log order
  FileRun *first = nullptr, *last = nullptr;
};

// A run of a record's files, and how many files of each direction the
// record's runs before it hold.
struct RecordRun {
  const FileRun* run;
  std::size_t sentBefore, receivedBefore;
};

// The files of a record: the runs of its sessions in log order, in a table,
// so that a place among them is found without reading the runs.
struct RecordFiles {
  std::vector<RecordRun> runs;
  std::size_t sentFiles = 0, receivedFiles = 0;
  void append(const FileList& session);  // puts a session's runs behind these
};

// Room handed out from chunks that never move: a chunk is made when the
// last one lacks the room asked for.
class Chunks {
 public:
  char* room(std::size_t bytes, std::size_t alignment = 1);  // at a multiple of alignment
  bool fits(std::size_t bytes) const { return left_ >= bytes; }

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
};

// Room for files in chunks that never move: every file and run stays put as
// long as the store lives. One thread at a time adds to a store.
class FileStore {
 public:
  // A file of `name` (its first 255 characters) added to `files`: behind
  // their last run when that is the last thing stored here, else in a run of
  // its own. The caller fills in the rest of the record.
  TransferRecord* add(FileList* files, const Word& name, char direction);

 private:
  Chunks chunks_;
  FileRun* lastRun_ = nullptr;
};

struct LinkRecord {
  char* address;  // in the address pool, or the shared empty text of a free record
  std::size_t addressLength = 0;
  std::bitset<kQuarterHours> quarterMap;
  int16_t maxCps = 0, avgCps = 0, minCps = 0;
  int16_t sessions = 0, abortedSessions = 0;
  int16_t onlineH = 0, onlineM = 0, onlineS = 0;
  double bytesReceived = 0.0, bytesSent = 0.0;
  char protocolFlag = '-', passwordFlag = '-';
  char placed = 0;
  RecordFiles files;
  LinkRecord();
};

extern std::vector<LinkRecord*> g_links;
extern std::size_t g_linkCount;
void resetRecords();  // frees an earlier run's all; 128 free records, an empty lookup

// The record in use whose address is `address` byte for byte, or the next
// free record, which takes a copy of the address and comes into use.
LinkRecord* findOrCreateLink(const char* address, std::size_t length);
inline LinkRecord* findOrCreateLink(const char* address) { return findOrCreateLink(address, std::strlen(address)); }

FileStore* newFileStore();  // lives as long as the run, its files past their owner

// The sent or the received files of a record, in log order.
class FileCursor {
 public:
  FileCursor(const RecordFiles& files, char direction) : files_(&files), direction_(direction) {}
  const TransferRecord* next();  // null after the last
  void skip(std::size_t count);  // passes over the next `count` files, or all that are left
 private:
  void enterRun(std::size_t at);
  const RecordFiles* files_;
  std::size_t nextRun_ = 0;  // the run after the one being read
  const TransferRecord* file_ = nullptr;
  uint32_t left_ = 0;  // files of the run being read not yet looked at
  uint32_t mine_ = 0;  // of them, those of the cursor's direction
  char direction_;
};
