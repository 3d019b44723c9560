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
// how gatherFiles finds every file of the run in the order of memory.
#include "accounting/records.h"

#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

#include "base/keyed_hash.h"
#include "base/out_of_memory.h"

namespace {

class Pool {
 public:
  explicit Pool(std::size_t alignment) : alignment_(alignment) {}

  // `bytes` of room, at a multiple of the pool's alignment.
  char* allocate(std::size_t bytes) {
    bytes = roundUp(bytes);
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < bytes) addBlock(bytes);
    Block& block = blocks_.back();
    char* at = block.bytes.get() + block.used;
    block.used += bytes;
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

  std::size_t roundUp(std::size_t bytes) const { return (bytes + alignment_ - 1) / alignment_ * alignment_; }

 private:
  static constexpr std::size_t kFirstBlock = std::size_t{1} << 16;
  static constexpr std::size_t kLargestBlock = std::size_t{1} << 24;

  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size;
    std::size_t used;
  };

  void addBlock(std::size_t bytes) {
    std::size_t size = nextSize_ > bytes ? nextSize_ : bytes;
    blocks_.push_back({std::unique_ptr<char[]>(new char[size]), size, 0});
    if (nextSize_ < kLargestBlock) nextSize_ *= 2;
  }

  std::size_t alignment_;
  std::vector<Block> blocks_;
  std::size_t nextSize_ = kFirstBlock;
};

constexpr std::size_t kLongestName = 255;

char g_noAddress[1] = {'\0'};  // the address of a free record; never written
char g_sessionAddress[kAddressSize];
Pool g_transferPool(alignof(TransferRecord));
Pool g_addressPool(1);

std::size_t transferEntrySize(std::size_t nameLength) {
  return g_transferPool.roundUp(sizeof(TransferRecord) + nameLength + 1);
}
std::deque<LinkRecord> g_linkStore;

// The lookup's hash is keyed anew for every run, so that no log can make
// its addresses collide.
struct AddressHash {
  HashKey key;
  std::size_t operator()(std::string_view address) const { return static_cast<std::size_t>(keyedHash(key, address)); }
};
using LinkIndex = std::unordered_map<std::string_view, LinkRecord*, AddressHash>;
LinkIndex g_linkIndex(0, AddressHash{{0, 0}});

LinkRecord* takeFreeLink() {
  if (g_linkCount == g_links.size()) g_links.push_back(&g_linkStore.emplace_back());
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

LinkRecord::LinkRecord(char* addressBuffer) : address(addressBuffer) {
  std::memset(addressBuffer, 0, kAddressSize);
}

void resetRecords() {
  g_linkIndex = LinkIndex(0, AddressHash{randomHashKey()});
  g_links.clear();
  g_linkStore.clear();
  g_linkCount = 0;
  g_transferPool.clear();
  g_addressPool.clear();
  for (std::size_t i = 0; i < kInitialLinks; ++i) g_links.push_back(&g_linkStore.emplace_back());
  g_session = LinkRecord(g_sessionAddress);
}

LinkRecord* findOrCreateLink(const char* address) {
  std::string_view key(address);
  auto found = g_linkIndex.find(key);
  if (found != g_linkIndex.end()) return found->second;
  // The number of a record must fit the owner of a transfer record; a run
  // with more addresses than that could not hold their records anyway.
  if (g_linkCount >= kNoOwner) outOfMemory();
  LinkRecord* record = takeFreeLink();
  record->address = storeAddress(key);
  record->linkNumber = static_cast<uint32_t>(g_linkCount - 1);
  g_linkIndex.emplace(std::string_view(record->address, key.size()), record);
  return record;
}

TransferRecord* newTransferRecord(const char* name) {
  std::size_t length = std::strlen(name);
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
  std::vector<std::size_t> next(gathered.start.begin(), gathered.start.end() - 1);
  g_transferPool.forEachBlock([&](const char* bytes, std::size_t used) {
    for (std::size_t at = 0; at < used;) {
      const auto* file = reinterpret_cast<const TransferRecord*>(bytes + at);
      at += transferEntrySize(file->nameLength);
      if (file->owner == kNoOwner) continue;
      std::size_t list = 2 * std::size_t{placeOf[file->owner]} + (file->direction == 'i' ? 1 : 0);
      gathered.files[next[list]++] = file;
    }
  });
  return gathered;
}
