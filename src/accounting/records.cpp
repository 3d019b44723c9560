// Records are kept in a deque so that their addresses stay put while the
// table grows; g_links holds pointers into it and is what the ordering pass
// rearranges. An unordered index from address text to record keeps the
// lookup of closeSession constant-time however many addresses the log has.
//
// Transfer nodes and file names come from two bump pools of large blocks:
// no allocation per node, names stored in exactly as many bytes as they
// have. A pool only grows during a run; releaseTransfersSince rewinds it to
// a mark, which is how an abandoned session gives its nodes back.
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

  explicit Pool(std::size_t blockSize) : blockSize_(blockSize) {}

  void* allocate(std::size_t bytes, std::size_t alignment) {
    std::size_t offset = (at_.used + alignment - 1) / alignment * alignment;
    if (at_.block >= blocks_.size() || offset + bytes > blockSize_) {
      moveToNextBlock();
      offset = 0;
    }
    at_.used = offset + bytes;
    return blocks_[at_.block].get() + offset;
  }

  Position position() const { return at_; }
  void rewind(Position position) { at_ = position; }

  void clear() {
    blocks_.clear();
    at_ = {0, 0};
  }

 private:
  // Blocks stay allocated after a rewind and are used again.
  void moveToNextBlock() {
    if (at_.block < blocks_.size()) ++at_.block;
    if (at_.block == blocks_.size()) blocks_.emplace_back(new char[blockSize_]);
    at_.used = 0;
  }

  std::size_t blockSize_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  Position at_ = {0, 0};
};

constexpr std::size_t kNodeBlock = 1 << 20;
constexpr std::size_t kNameBlock = 1 << 18;

Pool g_nodePool(kNodeBlock);
Pool g_namePool(kNameBlock);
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

TransferRecord* newTransferRecord(const char* name) {
  std::size_t length = std::strlen(name);
  const char* stored = "";
  if (length > 0) {
    char* copy = static_cast<char*>(g_namePool.allocate(length + 1, 1));
    std::memcpy(copy, name, length + 1);
    stored = copy;
  }
  void* node = g_nodePool.allocate(sizeof(TransferRecord), alignof(TransferRecord));
  return new (node) TransferRecord(stored);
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
