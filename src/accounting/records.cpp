// Records are kept in a deque, so that their places stay put while the
// table grows; g_links points into it and is what the ordering pass
// rearranges. The lookup maps each address in use, in the address pool for
// the run, to its record by a hash keyed from the system's random source:
// the key sets only how fast an address finds its record.
//
// A file store hands out room from chunks of kChunkSize (larger for a
// record that would not fit), none given back before the next run. A run
// of files is its FileRun and the records behind it, each followed by its
// name and rounded up to the alignment of records, so they are read one
// after the other; a run goes on only while nothing else has been stored
// behind it, and a new one starts at the alignment of runs.
#include "accounting/records.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <string_view>

#include "base/keyed_hash.h"

namespace {

constexpr std::size_t kChunkSize = std::size_t{1} << 18;
constexpr std::size_t kAlignment = alignof(TransferRecord);
static_assert(sizeof(FileRun) % kAlignment == 0, "the first record of a run lies right behind it");

// A record with its name and NUL, rounded up to the alignment of records.
std::size_t entrySize(std::size_t nameLength) {
  return (sizeof(TransferRecord) + nameLength + kAlignment) & ~(kAlignment - 1);
}

char g_noAddress[1] = {'\0'};  // the address of a free record; never written
Chunks g_addressPool;          // the addresses of the records in use, each with its NUL

// Made by resetRecords: a deque allocates when it is made, which must not
// happen before the program has started.
std::optional<std::deque<LinkRecord>> g_linkStore;
std::vector<std::unique_ptr<FileStore>> g_fileStores;

// Open addressing over a power-of-two table kept at most half full, so that
// a search meets a free slot soon; keyed anew every run, so that no log can
// make its addresses collide.
class LinkIndex {
 public:
  void reset() {
    key_ = randomHashKey();
    slots_.assign(kFirstSlots, nullptr);
    used_ = 0;
  }

  // The slot of the record of `address`, or the free one where it would go.
  LinkRecord** slotOf(std::string_view address) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(keyedHash(key_, address)) & mask;; slot = (slot + 1) & mask) {
      LinkRecord* record = slots_[slot];
      if (record == nullptr || address == std::string_view(record->address, record->addressLength)) {
        return &slots_[slot];
      }
    }
  }

  // Puts `record` into `slot`, a free one that slotOf gave.
  void add(LinkRecord** slot, LinkRecord* record) {
    *slot = record;
    if (2 * ++used_ <= slots_.size()) return;
    std::vector<LinkRecord*> old(slots_.size() * 2, nullptr);
    old.swap(slots_);
    for (LinkRecord* kept : old) {
      if (kept != nullptr) *slotOf({kept->address, kept->addressLength}) = kept;
    }
  }

 private:
  static constexpr std::size_t kFirstSlots = 256;

  HashKey key_ = {0, 0};
  std::vector<LinkRecord*> slots_;  // made by reset(), not before the program starts
  std::size_t used_ = 0;
};

LinkIndex g_linkIndex;

}  // namespace

std::vector<LinkRecord*> g_links;
std::size_t g_linkCount = 0;

LinkRecord::LinkRecord() : address(g_noAddress) {}

const TransferRecord* TransferRecord::following() const {
  return reinterpret_cast<const TransferRecord*>(reinterpret_cast<const char*>(this) + entrySize(nameLength));
}

void RecordFiles::append(const FileList& session) {
  for (const FileRun* run = session.first; run != nullptr; run = run->next) {
    runs.push_back({run, sentFiles, receivedFiles});
    sentFiles += run->sentFiles;
    receivedFiles += run->files - run->sentFiles;
  }
}

char* Chunks::room(std::size_t bytes, std::size_t alignment) {
  std::size_t skip = (alignment - reinterpret_cast<std::uintptr_t>(free_) % alignment) % alignment;
  if (left_ < skip + bytes) {
    std::size_t size = bytes > kChunkSize ? bytes : kChunkSize;
    chunks_.emplace_back(new char[size]);  // at the alignment of any object
    free_ = chunks_.back().get();
    left_ = size;
    skip = 0;
  }
  char* at = free_ + skip;
  free_ += skip + bytes;
  left_ -= skip + bytes;
  return at;
}

TransferRecord* FileStore::add(FileList* files, const Word& fullName, char direction) {
  // A name is one word of the log, at most 79 characters; a longer one keeps 255.
  Word name = {fullName.text, fullName.length < 255 ? fullName.length : 255};
  std::size_t entry = entrySize(name.length);
  char* at;
  if (files->last != nullptr && files->last == lastRun_ && chunks_.fits(entry)) {
    at = chunks_.room(entry);
  } else {
    // A run of its own, the record right behind it in the same chunk.
    char* runAt = chunks_.room(sizeof(FileRun) + entry, alignof(FileRun));
    auto* run = new (runAt) FileRun();
    (files->last == nullptr ? files->first : files->last->next) = run;
    files->last = run;
    lastRun_ = run;
    at = runAt + sizeof(FileRun);
  }
  auto* file = new (at) TransferRecord();
  file->direction = direction;
  file->nameLength = static_cast<uint8_t>(name.length);
  std::memcpy(at + sizeof(TransferRecord), name.text, name.length);
  at[sizeof(TransferRecord) + name.length] = '\0';
  ++files->last->files;
  if (direction == 'o') ++files->last->sentFiles;
  return file;
}

void resetRecords() {
  g_linkIndex.reset();
  g_links.clear();
  g_linkStore.emplace();
  g_linkCount = 0;
  g_addressPool = Chunks();
  g_fileStores.clear();
  for (std::size_t i = 0; i < kInitialLinks; ++i) g_links.push_back(&g_linkStore->emplace_back());
}

LinkRecord* findOrCreateLink(const char* address, std::size_t length) {
  LinkRecord** slot = g_linkIndex.slotOf({address, length});
  if (*slot != nullptr) return *slot;
  if (g_linkCount == g_links.size()) g_links.push_back(&g_linkStore->emplace_back());
  LinkRecord* record = g_links[g_linkCount++];
  record->address = g_addressPool.room(length + 1);
  std::memcpy(record->address, address, length);
  record->address[length] = '\0';
  record->addressLength = length;
  g_linkIndex.add(slot, record);
  return record;
}

FileStore* newFileStore() {
  g_fileStores.emplace_back(new FileStore());
  return g_fileStores.back().get();
}

// The runs of a record lie all over the memory of the run: the first lines
// of the one a few ahead are asked for before it is read.
constexpr std::size_t kRunsAhead = 4;

void FileCursor::enterRun(std::size_t at) {
#if defined(__GNUC__)
  if (at + kRunsAhead < files_->runs.size()) {
    const char* ahead = reinterpret_cast<const char*>(files_->runs[at + kRunsAhead].run);
    for (std::size_t line = 0; line < 3; ++line) __builtin_prefetch(ahead + 64 * line);
  }
#endif
  const FileRun* run = files_->runs[at].run;
  file_ = run->first();
  left_ = run->files;
  mine_ = direction_ == 'o' ? run->sentFiles : run->files - run->sentFiles;
  nextRun_ = at + 1;
}

const TransferRecord* FileCursor::next() {
  for (;;) {
    while (mine_ == 0) {
      if (nextRun_ == files_->runs.size()) return nullptr;
      enterRun(nextRun_);
    }
    const TransferRecord* file = file_;
    file_ = file->following();
    --left_;
    if (file->direction == direction_) {
      --mine_;
      return file;
    }
  }
}

// The run that holds the file to come after the skip is found in the table
// by the counts before each run; the rest is passed file by file.
void FileCursor::skip(std::size_t count) {
  if (count < mine_) {
    for (; count > 0; --count) next();
    return;
  }
  const std::vector<RecordRun>& runs = files_->runs;
  if (nextRun_ == runs.size()) {
    mine_ = left_ = 0;
    return;
  }
  auto before = [this](const RecordRun& run) { return direction_ == 'o' ? run.sentBefore : run.receivedBefore; };
  std::size_t target = before(runs[nextRun_]) - mine_ + count;  // the count before the file to come
  // The last run whose count before is at most target.
  auto past = std::upper_bound(runs.begin() + static_cast<std::ptrdiff_t>(nextRun_ + 1), runs.end(), target,
                               [&before](std::size_t at, const RecordRun& run) { return at < before(run); });
  std::size_t low = static_cast<std::size_t>(past - runs.begin()) - 1;
  enterRun(low);
  for (std::size_t passed = target - before(runs[low]); passed > 0; --passed) {
    if (next() == nullptr) return;
  }
}
