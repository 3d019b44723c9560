// Records in use are kept in a deque, so that their places stay put while
// the table grows; g_links holds pointers into it and is what the ordering
// pass rearranges. The lookup maps the text of each address in use, which
// lies in the address pool for as long as the run, to its record, by a hash
// keyed from the system's random source: which record an address finds
// does not depend on the key, only how fast it is found.
//
// The pools hand out room from large blocks and never give any back before
// the next run; a block is made when the last one is full, each twice the
// size of the one before up to a limit. The transfer pool holds nothing but
// transfer records, each followed by its name and rounded up to the records'
// alignment, so it can be read from its first record to its last: that is
// how gatherFiles finds every file of the run in the order of memory. As the
// transfer pool enters each megabyte of a block, it asks the page populator
// for the next one, so that the thread that stores the records meets
// resident pages.
#include "accounting/records.h"

#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "base/keyed_hash.h"
#include "base/out_of_memory.h"
#include "base/page_populator.h"

namespace {

class Pool {
 public:
  // `alignment`: a power of two. A pool that is to `populateAhead` asks for
  // the pages of the window after the one it fills whenever it enters one.
  Pool(std::size_t alignment, bool populateAhead) : alignment_(alignment), populateAhead_(populateAhead) {}

  // `bytes` of room, at a multiple of the pool's alignment.
  char* allocate(std::size_t bytes) {
    bytes = roundUp(bytes);
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < bytes) addBlock(bytes);
    Block& block = blocks_.back();
    char* at = block.bytes.get() + block.used;
    std::size_t window = block.used / kWindow;
    block.used += bytes;
    if (populateAhead_ && block.used / kWindow != window) populateWindow(block, block.used / kWindow + 1);
    return at;
  }

  template <typename Visit>
  void forEachBlock(Visit visit) const {
    for (const Block& block : blocks_) visit(block.bytes.get(), block.used);
  }

  void clear() {
    blocks_.clear();
    nextSize_ = kFirstBlock;
  }

  std::size_t roundUp(std::size_t bytes) const { return (bytes + alignment_ - 1) & ~(alignment_ - 1); }

 private:
  static constexpr std::size_t kFirstBlock = std::size_t{1} << 16;
  static constexpr std::size_t kLargestBlock = std::size_t{1} << 24;
  static constexpr std::size_t kWindow = std::size_t{1} << 20;

  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size;
    std::size_t used;
  };

  void addBlock(std::size_t bytes) {
    std::size_t size = nextSize_ > bytes ? nextSize_ : bytes;
    blocks_.push_back({std::unique_ptr<char[]>(new char[size]), size, 0});
    if (nextSize_ < kLargestBlock) nextSize_ *= 2;
    if (populateAhead_) {
      populateWindow(blocks_.back(), 0);
      populateWindow(blocks_.back(), 1);
    }
  }

  void populateWindow(const Block& block, std::size_t window) {
    std::size_t start = window * kWindow;
    if (start >= block.size) return;
    populatePages(block.bytes.get() + start, block.size - start < kWindow ? block.size - start : kWindow);
  }

  std::size_t alignment_;
  bool populateAhead_;
  std::vector<Block> blocks_;
  std::size_t nextSize_ = kFirstBlock;
};

constexpr std::size_t kLongestName = 255;

char g_noAddress[1] = {'\0'};  // the address of a free record; never written
char g_sessionAddress[kAddressSize];
Pool g_transferPool(alignof(TransferRecord), true);
Pool g_addressPool(1, false);

std::size_t transferEntrySize(std::size_t nameLength) {
  return g_transferPool.roundUp(sizeof(TransferRecord) + nameLength + 1);
}
// Made by resetRecords: a deque allocates when it is made, which must not
// happen before the program has started.
std::optional<std::deque<LinkRecord>> g_linkStore;

// The lookup: open addressing over a power-of-two table of record pointers
// kept at most half full, so that a search meets a free slot soon; its hash
// is keyed anew for every run, so that no log can make its addresses
// collide.
class LinkIndex {
 public:
  void reset() {
    key_ = randomHashKey();
    slots_.assign(kFirstSlots, nullptr);
    used_ = 0;
  }

  // The slot that holds the record of `address`, or the free slot where it
  // would go.
  LinkRecord** slotOf(std::string_view address) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(keyedHash(key_, address)) & mask;; slot = (slot + 1) & mask) {
      LinkRecord* record = slots_[slot];
      if (record == nullptr || address == record->address) return &slots_[slot];
    }
  }

  // Puts `record` into `slot`, a free one that slotOf gave.
  void add(LinkRecord** slot, LinkRecord* record) {
    *slot = record;
    if (2 * ++used_ > slots_.size()) grow();
  }

 private:
  static constexpr std::size_t kFirstSlots = 256;

  void grow() {
    std::vector<LinkRecord*> old(slots_.size() * 2, nullptr);
    old.swap(slots_);
    for (LinkRecord* record : old) {
      if (record != nullptr) *slotOf(record->address) = record;
    }
  }

  HashKey key_ = {0, 0};
  std::vector<LinkRecord*> slots_;  // made by reset(), not before the program starts
  std::size_t used_ = 0;
};

LinkIndex g_linkIndex;

LinkRecord* takeFreeLink() {
  if (g_linkCount == g_links.size()) g_links.push_back(&g_linkStore->emplace_back());
  return g_links[g_linkCount++];
}

char* storeAddress(std::string_view address) {
  char* copy = g_addressPool.allocate(address.size() + 1);
  std::memcpy(copy, address.data(), address.size());
  copy[address.size()] = '\0';
  return copy;
}

}  // namespace

std::vector<LinkRecord*> g_links;
std::size_t g_linkCount = 0;
LinkRecord g_session(g_sessionAddress);

LinkRecord::LinkRecord() : address(g_noAddress) {}

LinkRecord::LinkRecord(char* addressBuffer) : address(addressBuffer) { std::memset(addressBuffer, 0, kAddressSize); }

void resetRecords() {
  g_linkIndex.reset();
  g_links.clear();
  g_linkStore.emplace();
  g_linkCount = 0;
  g_transferPool.clear();
  g_addressPool.clear();
  for (std::size_t i = 0; i < kInitialLinks; ++i) g_links.push_back(&g_linkStore->emplace_back());
  g_session = LinkRecord(g_sessionAddress);
}

LinkRecord* findOrCreateLink(const char* address) {
  std::string_view key(address);
  LinkRecord** slot = g_linkIndex.slotOf(key);
  if (*slot != nullptr) return *slot;
  // The number of a record must fit the owner of a transfer record; a run
  // with more addresses than that could not hold their records anyway.
  if (g_linkCount >= kNoOwner) outOfMemory();
  LinkRecord* record = takeFreeLink();
  record->address = storeAddress(key);
  record->linkNumber = static_cast<uint32_t>(g_linkCount - 1);
  g_linkIndex.add(slot, record);
  return record;
}

TransferRecord* newTransferRecord(const char* name) { return newTransferRecord(name, std::strlen(name)); }

TransferRecord* newTransferRecord(const char* name, std::size_t length) {
  if (length > kLongestName) length = kLongestName;
  char* entry = g_transferPool.allocate(transferEntrySize(length));
  auto* record = new (entry) TransferRecord();
  record->nameLength = static_cast<uint8_t>(length);
  char* storedName = entry + sizeof(TransferRecord);
  std::memcpy(storedName, name, length);
  storedName[length] = '\0';
  return record;
}

GatheredFiles gatherFiles() {
  std::size_t count = g_linkCount;
  GatheredFiles gathered;
  gathered.start.resize(2 * count + 1);
  std::vector<uint32_t> placeOf(count);  // by link number
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const LinkRecord& record = *g_links[i];
    placeOf[record.linkNumber] = static_cast<uint32_t>(i);
    gathered.start[2 * i] = total;
    total += record.sentFiles;
    gathered.start[2 * i + 1] = total;
    total += record.receivedFiles;
  }
  gathered.start[2 * count] = total;
  gathered.files.resize(total);
  // Each start serves as the place of its list's next file; when all are
  // placed, each has come to the start of the list after it.
  std::vector<std::size_t>& next = gathered.start;
  g_transferPool.forEachBlock([&](const char* bytes, std::size_t used) {
    for (std::size_t at = 0; at < used;) {
      const auto* file = reinterpret_cast<const TransferRecord*>(bytes + at);
      at += transferEntrySize(file->nameLength);
      if (file->owner == kNoOwner) continue;
      std::size_t list = 2 * std::size_t{placeOf[file->owner]} + (file->direction == 'i' ? 1 : 0);
      gathered.files[next[list]++] = file;
    }
  });
  for (std::size_t list = 2 * count; list > 0; --list) next[list] = next[list - 1];
  next[0] = 0;
  return gathered;
}
