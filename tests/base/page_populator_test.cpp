#include "base/page_populator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

namespace {

constexpr std::size_t kSize = std::size_t{8} << 20;

char patternAt(std::size_t i) { return static_cast<char>(i * 7 + i / 4096); }

// The pages of a fresh allocation are asked for while they are written, as
// the pool of transfer records does: every byte is the one written.
TEST(PagePopulator, ChangesNoByteOfMemoryInUse) {
  std::unique_ptr<char[]> bytes(new char[kSize]);
  startPagePopulator();
  constexpr std::size_t kWindow = std::size_t{1} << 20;
  for (std::size_t start = 0; start < kSize; start += kWindow) {
    populatePages(bytes.get() + start, kWindow);
    populatePages(bytes.get() + start + 1, kWindow / 2);  // not on a page's edge
    for (std::size_t i = start; i < start + kWindow; ++i) bytes[i] = patternAt(i);
  }
  stopPagePopulator();
  for (std::size_t i = 0; i < kSize; ++i) ASSERT_EQ(bytes[i], patternAt(i)) << i;
}

TEST(PagePopulator, StartsAgainAfterItStopsAndIgnoresRequestsWhileStopped) {
  std::unique_ptr<char[]> bytes(new char[kSize]());
  populatePages(bytes.get(), kSize);
  stopPagePopulator();
  for (int round = 0; round < 3; ++round) {
    startPagePopulator();
    startPagePopulator();
    // More requests than the thread keeps: the rest are dropped, and the
    // stop does not wait for them.
    for (int i = 0; i < 100; ++i) populatePages(bytes.get(), kSize);
    stopPagePopulator();
    stopPagePopulator();
  }
  populatePages(bytes.get(), kSize);
  for (std::size_t i = 0; i < kSize; i += 4096) ASSERT_EQ(bytes[i], 0) << i;
}

}  // namespace
