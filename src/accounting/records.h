// Link records and transfer records: every number that the reports show.
//
// A LinkRecord accumulates one remote address over the whole log; the same
// class, as g_session, holds the session in progress. A TransferRecord is one
// file sent or received, a node of a singly linked list whose first node is
// an empty-named sentinel. The table g_links starts with 128 free records and
// grows past them; records 0 .. g_linkCount - 1 are in use.
//
// Requires: resetRecords() at the start of every run. Transfer nodes and
// their names live in stores that the next resetRecords() releases, or until
// their store is rewound past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::size_t kAddressSize = 80;  // an address is one word: at most 79 characters
constexpr int kQuarterHours = 96;
constexpr std::size_t kInitialLinks = 128;
// Every name that newTransferRecord and keepTransfer store has at least this
// many readable bytes from its start (its NUL and whatever follows it), so
// that a short name can be copied as a whole block.
constexpr std::size_t kStoredNameReadable = 16;

class TransferRecord {
 public:
  explicit TransferRecord(const char* name) : fileName(name) {}

  double size = 0.0;
  int16_t cps = 0;
  char protocol = '\0';
  const char* fileName;  // owned by the name pool
  TransferRecord* next = nullptr;
};

// Pools of transfer nodes and their names: one shared, and one per record
// that has files. Their insides are the records' own.
struct TransferStore;

class LinkRecord {
 public:
  LinkRecord();

  char address[kAddressSize];
  uint8_t quarterMap[kQuarterHours];
  int16_t maxCps = 0;
  int16_t avgCps = 0;
  int16_t minCps = 0;
  int16_t sessions = 0;
  int16_t onlineH = 0;
  int16_t onlineM = 0;
  int16_t onlineS = 0;
  int16_t abortedSessions = 0;
  double bytesReceived = 0.0;
  double bytesSent = 0.0;
  char protocolFlag = '-';
  char passwordFlag = '-';
  char directionFlag = '<';
  int32_t connectSpeed = 0;
  char placed = 0;
  TransferRecord* sentHead = nullptr;
  TransferRecord* sentTail = nullptr;
  TransferRecord* receivedHead = nullptr;
  TransferRecord* receivedTail = nullptr;
  TransferStore* files = nullptr;  // the record's own store, once it has one
};

extern std::vector<LinkRecord*> g_links;
extern std::size_t g_linkCount;
extern LinkRecord g_session;

// Releases everything of an earlier run and builds the 128 free records,
// an empty lookup index and a fresh g_session.
void resetRecords();

// The record in use whose address equals `address` byte for byte, or the
// next free record, which then takes the address and comes into use.
LinkRecord* findOrCreateLink(const char* address);

// The record in use whose address equals `address` byte for byte, or null;
// nothing comes into use.
LinkRecord* findLink(const char* address);

TransferStore* sharedTransferStore();
// The record's own store, made on first use.
TransferStore* transferStoreOf(LinkRecord* record);

// A new node in `store` (the shared one when none is named), with a copy of
// `name` (kept whole). `readable`: how many bytes from `name` on may be
// read, NUL and what follows it included (0 when not known), which lets a
// short name be copied in whole blocks.
TransferRecord* newTransferRecord(TransferStore* store, const char* name, std::size_t readable);
TransferRecord* newTransferRecord(TransferStore* store, const char* name);
TransferRecord* newTransferRecord(const char* name);

// A copy of `file` and its name in the record's own store, next pointer
// null: the close of a session whose files lie elsewhere hands them over
// this way, so that each record's files lie together in memory.
TransferRecord* keepTransfer(LinkRecord* record, const TransferRecord& file);

// Store positions, to give back the newest nodes of a store: those of a
// session that never closed, or that were copied to their record.
struct TransferPoolMark {
  std::size_t nodeBlock, nodeUsed;
  std::size_t nameBlock, nameUsed;
};
TransferPoolMark markTransferPool(const TransferStore* store);
TransferPoolMark markTransferPool();
void releaseTransfersSince(TransferStore* store, TransferPoolMark mark);
void releaseTransfersSince(TransferPoolMark mark);

// Double to integer conversions of the record arithmetic: truncation toward
// zero, then clamping to the target range. A conversion to an integer type
// truncates toward zero by itself: the range is tested on the value as it
// is, which clamps exactly the values whose whole part would be out of range
// (and a NaN). Inline, as they run for every transfer and every report row.
inline int16_t toInt16Clamped(double value) {
  double notBelow = value > -32769.0 ? value : -32768.0;  // a NaN too
  double clamped = notBelow < 32768.0 ? notBelow : 32767.0;
  return static_cast<int16_t>(static_cast<int32_t>(clamped));
}

inline int64_t toInt64Clamped(double value) {
  if (!(value >= -9223372036854775808.0)) return INT64_MIN;
  if (value >= 9223372036854775808.0) return INT64_MAX;
  return static_cast<int64_t>(value);
}
