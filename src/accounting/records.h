// Link records and transfer records: every number that the reports show.
//
// A LinkRecord accumulates one remote address over the whole log; the same
// class, as g_session, holds the session in progress. A TransferRecord is one
// file sent or received, a node of a singly linked list. The table g_links
// starts with 128 free records and grows past them; records 0 ..
// g_linkCount - 1 are in use.
//
// Transfer records and their names live in one pool, each record with its
// name right behind it, and addresses in another; both only grow during a
// run and go at the next resetRecords().
//
// Requires: resetRecords() at the start of every run.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::size_t kAddressSize = 80;  // an address is one word: at most 79 characters
constexpr int kQuarterHours = 96;
constexpr std::size_t kInitialLinks = 128;
constexpr uint32_t kNoOwner = UINT32_MAX;

class TransferRecord {
 public:
  TransferRecord* next = nullptr;
  int32_t size = 0;  // bytes: the log gives a size as a 32-bit number
  // The number of the link record whose list holds it (linkNumber), or
  // kNoOwner; its direction there, 'o' sent or 'i' received.
  uint32_t owner = kNoOwner;
  int16_t cps = 0;
  char protocol = '\0';
  char direction = '\0';
  uint8_t nameLength = 0;

  // The name, stored right behind the record.
  const char* fileName() const { return reinterpret_cast<const char*>(this) + sizeof(TransferRecord); }
};

class LinkRecord {
 public:
  LinkRecord();
  // g_session's: its address is a buffer of kAddressSize bytes, all NUL.
  explicit LinkRecord(char* addressBuffer);

  char* address;  // a record's in the address pool; g_session's its own buffer of kAddressSize
  std::bitset<kQuarterHours> quarterMap;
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
  char placed = 0;
  int32_t connectSpeed = 0;
  uint32_t linkNumber = kNoOwner;  // the order in which records came into use
  TransferRecord* sentHead = nullptr;
  TransferRecord* sentTail = nullptr;
  TransferRecord* receivedHead = nullptr;
  TransferRecord* receivedTail = nullptr;
  std::size_t sentFiles = 0;  // a record's: the files its lists hold
  std::size_t receivedFiles = 0;
};

extern std::vector<LinkRecord*> g_links;
extern std::size_t g_linkCount;
extern LinkRecord g_session;

// Releases everything of an earlier run and builds the 128 free records,
// an empty lookup and a fresh g_session.
void resetRecords();

// The record in use whose address equals `address` byte for byte, or the
// next free record, which then takes a copy of the address and comes into
// use.
LinkRecord* findOrCreateLink(const char* address);

// A new transfer record with a copy of `name`, of `length` characters (at
// most 255 are kept; a log word has at most 79).
TransferRecord* newTransferRecord(const char* name, std::size_t length);
TransferRecord* newTransferRecord(const char* name);

// The files of every record in use, gathered in one pass over the pool,
// which reads them in the order of memory rather than list by list: for
// g_links[i], in table order, its sent files from files[start[2 i]] and its
// received files from files[start[2 i + 1]], each in log order, up to
// start[2 i + 2]. The lists of the records hold the same files in the same
// order.
struct GatheredFiles {
  std::vector<const TransferRecord*> files;
  std::vector<std::size_t> start;
};
GatheredFiles gatherFiles();
