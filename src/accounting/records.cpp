// Records are kept in a deque so that their addresses stay put while the
// table grows; g_links holds pointers into it and is what the ordering pass
// rearranges. An unordered index from address text to record keeps the
// lookup of closeSession constant-time however many addresses the log has.
//
// Transfer nodes and file names come from bump pools of large blocks: no
// allocation per node, names stored in exactly as many bytes as they have.
// Two pools hold the nodes of the session in progress; releaseTransfersSince
// rewinds them to a mark, which is how each session starts afresh. At its
// close a session's nodes are copied into the pools of their record, whose
// blocks start small and grow, so that the files of one address lie
// together in log order and "stat.4" reads them from memory in sequence
// rather than gathering them from all over the log's transfers.
#include "accounting/records.h"

#include <cmath>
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

// The session in progress: one session's files at a time.
Pool g_nodePool(1 << 16, 1 << 20);
Pool g_namePool(1 << 14, 1 << 18);

}  // namespace

// A record's own files. Small first blocks keep an address with few files
// small; the largest blocks bound what the last, partly used block of each
// address can leave unused.
struct TransferStore {
  Pool nodes{1 << 8, 1 << 14};
  Pool names{1 << 7, 1 << 13};
};

namespace {

std::deque<TransferStore> g_transferStores;
std::deque<LinkRecord> g_linkStore;
std::unordered_map<std::string_view, LinkRecord*> g_linkIndex;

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
  g_linkIndex.clear();
  g_links.clear();
  g_linkStore.clear();
  g_linkCount = 0;
  g_nodePool.clear();
  g_namePool.clear();
  g_transferStores.clear();
  for (std::size_t i = 0; i < kInitialLinks; ++i) g_links.push_back(&g_linkStore.emplace_back());
  g_session = LinkRecord();
}

LinkRecord* findOrCreateLink(const char* address) {
  auto found = g_linkIndex.find(std::string_view(address));
  if (found != g_linkIndex.end()) return found->second;
  LinkRecord* record = takeFreeLink();
  std::memcpy(record->address, address, std::strlen(address) + 1);
  g_linkIndex.emplace(std::string_view(record->address), record);
  return record;
}

TransferRecord* newTransferRecord(const char* name) { return newTransferIn(g_nodePool, g_namePool, name); }

TransferRecord* keepTransfer(LinkRecord* record, const TransferRecord& file) {
  if (record->files == nullptr) record->files = &g_transferStores.emplace_back();
  TransferRecord* copy = newTransferIn(record->files->nodes, record->files->names, file.fileName);
  copy->size = file.size;
  copy->cps = file.cps;
  copy->protocol = file.protocol;
  return copy;
}

TransferPoolMark markTransferPool() {
  Pool::Position nodes = g_nodePool.position();
  Pool::Position names = g_namePool.position();
  return {nodes.block, nodes.used, names.block, names.used};
}

void releaseTransfersSince(TransferPoolMark mark) {
  g_nodePool.rewind({mark.nodeBlock, mark.nodeUsed});
  g_namePool.rewind({mark.nameBlock, mark.nameUsed});
}

int16_t toInt16Clamped(double value) {
  double whole = std::trunc(value);
  if (!(whole >= -32768.0)) return -32768;
  if (whole > 32767.0) return 32767;
  return static_cast<int16_t>(whole);
}

int64_t toInt64Clamped(double value) {
  double whole = std::trunc(value);
  if (!(whole >= -9223372036854775808.0)) return INT64_MIN;
  if (whole >= 9223372036854775808.0) return INT64_MAX;
  return static_cast<int64_t>(whole);
}
