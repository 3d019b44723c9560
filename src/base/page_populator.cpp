// The thread takes the requests from a small ring under a mutex and hands
// each to madvise(MADV_POPULATE_WRITE), which faults the pages in writable,
// zero-filled where they were never touched, without writing to them.
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "base/page_populator.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

struct Range {
  char* begin;
  std::size_t size;
};

constexpr std::size_t kMostPending = 8;

std::mutex g_mutex;
std::condition_variable g_wake;
Range g_pending[kMostPending];
std::size_t g_first = 0;
std::size_t g_count = 0;
bool g_stopping = false;
std::thread g_thread;  // joinable while the populator runs

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
constexpr bool kCanPopulate = true;
#else
constexpr bool kCanPopulate = false;
#endif

void populate(const Range& range) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::size_t address = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(range.begin));
  std::size_t lead = (page - address % page) % page;  // up to the first whole page
  if (range.size <= lead) return;
  std::size_t length = (range.size - lead) / page * page;
  if (length > 0) madvise(range.begin + lead, length, MADV_POPULATE_WRITE);
#else
  (void)range;
#endif
}

void populateRequests() {
  std::unique_lock<std::mutex> lock(g_mutex);
  for (;;) {
    g_wake.wait(lock, [] { return g_stopping || g_count > 0; });
    if (g_stopping) return;
    Range range = g_pending[g_first];
    g_first = (g_first + 1) % kMostPending;
    --g_count;
    lock.unlock();
    populate(range);
    lock.lock();
  }
}

}  // namespace

void startPagePopulator() {
  if (g_thread.joinable() || !kCanPopulate) return;
  g_first = g_count = 0;
  g_stopping = false;
  try {
    g_thread = std::thread(populateRequests);
  } catch (const std::system_error&) {
    // Without the thread, pages fault in where they are first written.
  }
}

void stopPagePopulator() {
  if (!g_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stopping = true;
  }
  g_wake.notify_one();
  g_thread.join();
}

void populatePages(char* begin, std::size_t size) {
  if (!g_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_count == kMostPending) return;
    g_pending[(g_first + g_count) % kMostPending] = {begin, size};
    ++g_count;
  }
  g_wake.notify_one();
}
