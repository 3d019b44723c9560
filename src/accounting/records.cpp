// Records are kept in a deque so that their addresses stay put while the
// table grows; g_links holds pointers into it and is what the ordering pass
// rearranges. An unordered index from address text to record keeps the
// lookup of closeSession constant-time however many addresses the log has.
//
// Transfer nodes and file names come from bump pools of large blocks: no
// allocation per node, names stored in exactly as many bytes as they have.
// Each record has a store of two pools of its own, whose blocks start small
// and grow, so that the files of one address lie together in log order and
// "stat.4" reads them from memory in sequence rather than gathering them
// from all over the log's transfers. One shared store takes the files of
// sessions whose record is not known yet. A pool only grows during a run;
// releaseTransfersSince rewinds it to a mark, which is how the files of a
// session that never closed, or were copied elsewhere, are given back.
#include "accounting/records.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>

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

  void* allocate(std::size_t bytes, std::size_t alignment) {
    std::size_t offset = (at_.used + alignment - 1) / alignment * alignment;
    if (at_.block >= blocks_.size() || offset + bytes > blocks_[at_.block].size) {
      moveToNextBlock(bytes);
      offset = 0;
    }
    at_.used = offset + bytes;
    return blocks_[at_.block].bytes.get() + offset;
  }

  Position position() const { return at_; }
  void rewind(Position position) { at_ = position; }

  void clear() {
    blocks_.clear();
    at_ = {0, 0};
    nextBlock_ = firstBlock_;
  }

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size;
  };

  // Blocks stay allocated after a rewind and are used again.
  void moveToNextBlock(std::size_t bytes) {
    if (at_.block < blocks_.size()) ++at_.block;
    while (at_.block < blocks_.size() && blocks_[at_.block].size < bytes) ++at_.block;
    if (at_.block == blocks_.size()) {
      std::size_t size = nextBlock_ < bytes ? bytes : nextBlock_;
      blocks_.push_back({std::unique_ptr<char[]>(new char[size]), size});
      nextBlock_ = nextBlock_ * 2 < largestBlock_ ? nextBlock_ * 2 : largestBlock_;
    }
    at_.used = 0;
  }

  std::size_t firstBlock_;
  std::size_t largestBlock_;
  std::size_t nextBlock_;
  std::vector<Block> blocks_;
  Position at_ = {0, 0};
};

TransferRecord* newTransferIn(Pool& nodes, Pool& names, const char* name) {
  std::size_t length = std::strlen(name);
  const char* stored = "";
  if (length > 0) {
    char* copy = static_cast<char*>(names.allocate(length + 1, 1));
    std::memcpy(copy, name, length + 1);
    stored = copy;
  }
  void* node = nodes.allocate(sizeof(TransferRecord), alignof(TransferRecord));
  return new (node) TransferRecord(stored);
}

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
std::unordered_map<std::string_view, LinkRecord*> g_linkIndex;
// The record of the last lookup: a session asks for its address when its
// first file comes and again at its close.
LinkRecord* g_lastFound = nullptr;

LinkRecord* lookUpLink(const char* address) {
  if (g_lastFound != nullptr && std::strcmp(g_lastFound->address, address) == 0) return g_lastFound;
  auto found = g_linkIndex.find(std::string_view(address));
  if (found == g_linkIndex.end()) return nullptr;
  g_lastFound = found->second;
  return g_lastFound;
}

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
  g_lastFound = nullptr;
  g_linkIndex.clear();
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
  if (LinkRecord* found = lookUpLink(address)) return found;
  LinkRecord* record = takeFreeLink();
  std::memcpy(record->address, address, std::strlen(address) + 1);
  g_linkIndex.emplace(std::string_view(record->address), record);
  return record;
}

LinkRecord* findLink(const char* address) { return lookUpLink(address); }

TransferStore* sharedTransferStore() { return &g_sharedStore; }

TransferStore* transferStoreOf(LinkRecord* record) {
  if (record->files == nullptr) record->files = &g_recordStores.emplace_back(1 << 8, 1 << 14, 1 << 7, 1 << 13);
  return record->files;
}

TransferRecord* newTransferRecord(TransferStore* store, const char* name) {
  return newTransferIn(store->nodes, store->names, name);
}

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

// A conversion to an integer type truncates toward zero by itself: the
// range is tested on the value as it is, which clamps exactly the values
// whose whole part would be out of range (and a NaN).
int16_t toInt16Clamped(double value) {
  if (!(value > -32769.0)) return -32768;
  if (value >= 32768.0) return 32767;
  return static_cast<int16_t>(value);
}

int64_t toInt64Clamped(double value) {
  if (!(value >= -9223372036854775808.0)) return INT64_MIN;
  if (value >= 9223372036854775808.0) return INT64_MAX;
  return static_cast<int64_t>(value);
}
