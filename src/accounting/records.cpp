// Records are kept in a deque so that their addresses stay put while the
// table grows; g_links holds pointers into it and is what the ordering pass
// rearranges. A hash index from address text to record keeps the lookup
// of closeSession constant-time however many addresses the log has; the
// address of g_session, by far the most looked up, is hashed eight bytes
// at a time, any other text byte by byte into the same blocks.
//
// Transfer nodes and file names come from bump pools of large blocks: no
// allocation per node, names stored in exactly as many bytes as they have.
// A name is copied into the free end of its pool while it is measured, and
// the pool then keeps as many bytes as it took.
// Each record has a store of two pools of its own, whose blocks start small
// and grow, so that the files of one address lie together in log order and
// "stat.4" reads them from memory in sequence rather than gathering them
// from all over the log's transfers. One shared store takes the files of
// sessions whose record is not known yet. A pool only grows during a run;
// releaseTransfersSince rewinds it to a mark, which is how the files of a
// session that never closed, or were copied elsewhere, are given back.
// A short name is stored in room for the longest, with its first
// kStoredNameReadable bytes always written, so that a block read from the
// start of any stored name stays inside written bytes of its pool.
#include "accounting/records.h"

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "intake/byte_blocks.h"

namespace {

class Pool {
 public:
  struct Position {
    std::size_t block;
    std::size_t used;
  };

  // Block sizes double from `firstBlock` up to `largestBlock`.
  Pool(std::size_t firstBlock, std::size_t largestBlock)
      : firstBlock_(firstBlock), largestBlock_(largestBlock), nextBlock_(firstBlock) {}

  // At least `bytes` free bytes at the current end of the pool, to be
  // written before it is known how many of them take() keeps.
  char* room(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - free_) < bytes) moveToNextBlock(bytes);
    return free_;
  }
  void take(std::size_t bytes) { free_ += bytes; }

  void* allocate(std::size_t bytes, std::size_t alignment) {
    std::size_t size = static_cast<std::size_t>(end_ - start_);
    std::size_t offset = (static_cast<std::size_t>(free_ - start_) + alignment - 1) / alignment * alignment;
    if (offset > size || size - offset < bytes) {
      moveToNextBlock(bytes);
      offset = 0;
    }
    free_ = start_ + offset + bytes;
    return start_ + offset;
  }

  // The same as allocate() for a pool whose allocations all have one size,
  // a multiple of their alignment: its free end then stays aligned.
  void* allocateOfOneSize(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - free_) < bytes) moveToNextBlock(bytes);
    char* at = free_;
    free_ += bytes;
    return at;
  }

  Position position() const { return {block_, static_cast<std::size_t>(free_ - start_)}; }
  void rewind(Position position) {
    block_ = position.block;
    enterBlock(position.used);
  }

  void clear() {
    blocks_.clear();
    block_ = 0;
    enterBlock(0);
    nextBlock_ = firstBlock_;
  }

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size;
  };

  // The current block, block_, is the only one the hot path touches, through
  // these three pointers; all null while the pool has no block.
  void enterBlock(std::size_t used) {
    if (block_ >= blocks_.size()) {
      start_ = free_ = end_ = nullptr;
      return;
    }
    start_ = blocks_[block_].bytes.get();
    end_ = start_ + blocks_[block_].size;
    free_ = start_ + used;
  }

  // Blocks stay allocated after a rewind and are used again.
  void moveToNextBlock(std::size_t bytes) {
    if (start_ != nullptr) ++block_;
    while (block_ < blocks_.size() && blocks_[block_].size < bytes) ++block_;
    if (block_ == blocks_.size()) {
      std::size_t size = nextBlock_ < bytes ? bytes : nextBlock_;
      blocks_.push_back({std::unique_ptr<char[]>(new char[size]), size});
      nextBlock_ = nextBlock_ * 2 < largestBlock_ ? nextBlock_ * 2 : largestBlock_;
    }
    enterBlock(0);
  }

  char* start_ = nullptr;
  char* free_ = nullptr;
  char* end_ = nullptr;
  std::size_t block_ = 0;
  std::size_t firstBlock_;
  std::size_t largestBlock_;
  std::size_t nextBlock_;
  std::vector<Block> blocks_;
};

// Room enough for any name of a log line, copied before its length is known.
constexpr std::size_t kNameRoom = 80;

// Copies the text at `source` with its NUL into `target` (kNameRoom bytes)
// and gives its length, or kNameRoom when it does not fit. Whole blocks are
// copied while `readable` bytes from `source` on allow it; the bytes behind
// the NUL that a block copies are left for the next name to overwrite.
std::size_t copyName(char* target, const char* source, std::size_t readable) {
  std::size_t n = 0;
  if (byte_blocks::kBlocksFindFirst) {
    for (; n + 8 <= readable && n + 8 <= kNameRoom; n += 8) {
      uint64_t block = byte_blocks::load8(source + n);
      std::memcpy(target + n, &block, sizeof block);
      uint64_t marks = byte_blocks::zeroBytes(block);
      if (marks != 0) return n + byte_blocks::firstMarkedByte(marks);
    }
  }
  for (; n < kNameRoom; ++n) {
    target[n] = source[n];
    if (source[n] == '\0') return n;
  }
  return kNameRoom;
}

// The empty name, as readable as a stored one.
constexpr char kEmptyName[kStoredNameReadable] = {};

// A name of up to 15 characters with 16 readable bytes is copied as two
// whole blocks, which also write the first kStoredNameReadable bytes.
static_assert(kStoredNameReadable == 2 * sizeof(uint64_t), "two blocks are the written start of a name");
const char* storeName(Pool& names, const char* name, std::size_t readable) {
  if (name[0] == '\0') return kEmptyName;
  char* copy = names.room(kNameRoom);
  if (byte_blocks::kBlocksFindFirst && readable >= kStoredNameReadable) {
    uint64_t first = byte_blocks::load8(name);
    uint64_t second = byte_blocks::load8(name + 8);
    std::memcpy(copy, &first, sizeof first);
    std::memcpy(copy + 8, &second, sizeof second);
    uint64_t firstMarks = byte_blocks::zeroBytes(first);
    uint64_t secondMarks = byte_blocks::zeroBytes(second);
    if ((firstMarks | secondMarks) != 0) {
      // Both places are found and one is chosen.
      constexpr uint64_t kLastByte = uint64_t{0x80} << 56;
      std::size_t inFirst = byte_blocks::firstMarkedByte(firstMarks | kLastByte);
      std::size_t inSecond = 8 + byte_blocks::firstMarkedByte(secondMarks | kLastByte);
      names.take((firstMarks != 0 ? inFirst : inSecond) + 1);
      return copy;
    }
  }
  std::memset(copy, 0, kStoredNameReadable);
  std::size_t length = copyName(copy, name, readable);
  if (length == kNameRoom) {
    length = std::strlen(name);
    copy = static_cast<char*>(names.allocate(length + 1, 1));
    std::memcpy(copy, name, length + 1);
    return copy;
  }
  names.take(length + 1);
  return copy;
}

// The node pool holds nothing but transfer nodes.
constexpr std::size_t kNodeSize = sizeof(TransferRecord);
static_assert(kNodeSize % alignof(TransferRecord) == 0, "nodes follow each other aligned");
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= alignof(TransferRecord), "a block starts aligned for a node");

}  // namespace

struct TransferStore {
  TransferStore(std::size_t nodeBlock, std::size_t largestNodeBlock, std::size_t nameBlock,
                std::size_t largestNameBlock)
      : nodes(nodeBlock, largestNodeBlock), names(nameBlock, largestNameBlock) {}

  Pool nodes;
  Pool names;
};

namespace {

// The shared store holds the files of one session at a time.
TransferStore g_sharedStore(1 << 16, 1 << 20, 1 << 14, 1 << 18);
// A record's store: small first blocks keep an address with few files small;
// the largest blocks bound what the last, partly used block of each address
// can leave unused.
std::deque<TransferStore> g_recordStores;
std::deque<LinkRecord> g_linkStore;
// The record of the last lookup: a session asks for its address when its
// first file comes and again at its close.
LinkRecord* g_lastFound = nullptr;

// The lookup index: open addressing over a power-of-two table at most half
// full, each slot the hash of an address and its record (null: free).
struct IndexSlot {
  uint64_t hash;
  LinkRecord* record;
};
constexpr std::size_t kFirstIndexSize = 256;
std::vector<IndexSlot> g_index;
std::size_t g_indexed = 0;

// The next eight bytes of a text, those from its NUL on as zero, and whether
// the NUL was among them, read byte by byte.
uint64_t nextAddressBlock(const char* text, bool* ended) {
  char bytes[8] = {};
  for (std::size_t i = 0; i < 8 && !*ended; ++i) {
    bytes[i] = text[i];
    *ended = text[i] == '\0';
  }
  return byte_blocks::load8(bytes);
}

uint64_t mixAddressBlock(uint64_t hash, uint64_t block) { return (hash ^ block) * 0x9E3779B97F4A7C15ull; }

// The same hash whichever way the blocks are read. Only the buffer of
// g_session is known to have kAddressSize readable bytes: it is read in
// whole blocks, the one with the NUL cut below its lowest mark (the NUL
// itself is zero), with no branch on where the NUL lies.
uint64_t addressHash(const char* address) {
  uint64_t hash = 0;
  std::size_t at = 0;
  if (byte_blocks::kBlocksFindFirst && address == g_session.address) {
    for (; at + 8 <= kAddressSize; at += 8) {
      uint64_t block = byte_blocks::load8(address + at);
      uint64_t marks = byte_blocks::zeroBytes(block);
      if (marks != 0) {
        hash = mixAddressBlock(hash, block & ((marks & (0 - marks)) - 1));
        return hash ^ (hash >> 29);
      }
      hash = mixAddressBlock(hash, block);
    }
  }
  bool ended = false;
  for (; !ended; at += 8) hash = mixAddressBlock(hash, nextAddressBlock(address + at, &ended));
  return hash ^ (hash >> 29);
}

// Whether the record holds `address`. The address of g_session is compared
// eight bytes at a time: both buffers have kAddressSize bytes.
bool holdsAddress(const LinkRecord* record, const char* address) {
  if (!byte_blocks::kBlocksFindFirst || address != g_session.address) return std::strcmp(record->address, address) == 0;
  for (std::size_t at = 0; at + 8 <= kAddressSize; at += 8) {
    uint64_t ours = byte_blocks::load8(address + at);
    uint64_t theirs = byte_blocks::load8(record->address + at);
    uint64_t marks = byte_blocks::zeroBytes(ours);
    if (marks == 0) {
      if (ours != theirs) return false;
      continue;
    }
    uint64_t lowestMark = marks & (0 - marks);
    uint64_t mask = (lowestMark << 1) - 1;  // the bytes up to the NUL, the NUL included
    return ((ours ^ theirs) & mask) == 0;
  }
  return std::strcmp(record->address, address) == 0;
}

// The slot that holds `address`, or the free slot where it would go.
std::size_t slotOf(uint64_t hash, const char* address) {
  std::size_t mask = g_index.size() - 1;
  std::size_t slot = static_cast<std::size_t>(hash) & mask;
  for (;; slot = (slot + 1) & mask) {
    const IndexSlot& at = g_index[slot];
    if (at.record == nullptr) return slot;
    if (at.hash == hash && holdsAddress(at.record, address)) return slot;
  }
}

void growIndex() {
  std::vector<IndexSlot> old(g_index.size() * 2, IndexSlot{0, nullptr});
  old.swap(g_index);
  for (const IndexSlot& entry : old) {
    if (entry.record != nullptr) g_index[slotOf(entry.hash, entry.record->address)] = entry;
  }
}

void clearIndex() {
  g_index.assign(kFirstIndexSize, IndexSlot{0, nullptr});
  g_indexed = 0;
  g_lastFound = nullptr;
}

bool isLastFound(const char* address) { return g_lastFound != nullptr && holdsAddress(g_lastFound, address); }

LinkRecord* takeFreeLink() {
  if (g_linkCount == g_links.size()) g_links.push_back(&g_linkStore.emplace_back());
  return g_links[g_linkCount++];
}

}  // namespace

std::vector<LinkRecord*> g_links;
std::size_t g_linkCount = 0;
LinkRecord g_session;

LinkRecord::LinkRecord() {
  std::memset(address, 0, sizeof address);
  std::memset(quarterMap, 0, sizeof quarterMap);
}

void resetRecords() {
  clearIndex();
  g_links.clear();
  g_linkStore.clear();
  g_linkCount = 0;
  g_sharedStore.nodes.clear();
  g_sharedStore.names.clear();
  g_recordStores.clear();
  for (std::size_t i = 0; i < kInitialLinks; ++i) g_links.push_back(&g_linkStore.emplace_back());
  g_session = LinkRecord();
}

LinkRecord* findOrCreateLink(const char* address) {
  if (isLastFound(address)) return g_lastFound;
  uint64_t hash = addressHash(address);
  std::size_t slot = slotOf(hash, address);
  if (g_index[slot].record == nullptr) {
    LinkRecord* record = takeFreeLink();
    std::memcpy(record->address, address, std::strlen(address) + 1);
    if (2 * (g_indexed + 1) > g_index.size()) {
      growIndex();
      slot = slotOf(hash, address);
    }
    g_index[slot] = {hash, record};
    ++g_indexed;
  }
  g_lastFound = g_index[slot].record;
  return g_lastFound;
}

LinkRecord* findLink(const char* address) {
  if (isLastFound(address)) return g_lastFound;
  LinkRecord* found = g_index[slotOf(addressHash(address), address)].record;
  if (found != nullptr) g_lastFound = found;
  return found;
}

TransferStore* sharedTransferStore() { return &g_sharedStore; }

TransferStore* transferStoreOf(LinkRecord* record) {
  if (record->files == nullptr) record->files = &g_recordStores.emplace_back(1 << 8, 1 << 14, 1 << 7, 1 << 13);
  return record->files;
}

TransferRecord* newTransferRecord(TransferStore* store, const char* name, std::size_t readable) {
  const char* stored = storeName(store->names, name, readable);
  void* node = store->nodes.allocateOfOneSize(kNodeSize);
  return new (node) TransferRecord(stored);
}

TransferRecord* newTransferRecord(TransferStore* store, const char* name) { return newTransferRecord(store, name, 0); }

TransferRecord* newTransferRecord(const char* name) { return newTransferRecord(&g_sharedStore, name); }

TransferRecord* keepTransfer(LinkRecord* record, const TransferRecord& file) {
  TransferRecord* copy = newTransferRecord(transferStoreOf(record), file.fileName);
  copy->size = file.size;
  copy->cps = file.cps;
  copy->protocol = file.protocol;
  return copy;
}

TransferPoolMark markTransferPool(const TransferStore* store) {
  Pool::Position nodes = store->nodes.position();
  Pool::Position names = store->names.position();
  return {nodes.block, nodes.used, names.block, names.used};
}

TransferPoolMark markTransferPool() { return markTransferPool(&g_sharedStore); }

void releaseTransfersSince(TransferStore* store, TransferPoolMark mark) {
  store->nodes.rewind({mark.nodeBlock, mark.nodeUsed});
  store->names.rewind({mark.nameBlock, mark.nameUsed});
}

void releaseTransfersSince(TransferPoolMark mark) { releaseTransfersSince(&g_sharedStore, mark); }
