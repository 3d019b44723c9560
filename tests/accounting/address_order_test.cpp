#include "accounting/address_order.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "accounting/records.h"

namespace {

TEST(CompareAddresses, ReadsFourNumericParts) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  const Case cases[] = {
      {"1:9/1", "1:10/1", -1},
      {"1:2/3", "1:2/3.1", -1},
      {"1:2/3.4", "1:2/3.3", 1},
      {"1:2/3", "1:2/3.0", 0},
      {"2:1/1", "02:1/1", 0},
      {"1:2/3", "1:2/3", 0},
      {"2:1/1", "1:9999/9999.9999", 1},  // the zone decides first
      {"1:5/5", "2/3", -1},              // without ":" the whole text is the zone
      {"2/3", "2:1/1", -1},
      {"2/3", "2:0/0.0", 0},
      {"2/3", "2/4", 0},
      {"", "0:0/0.0", 0},
      {"", "1:0/0", -1},
      {"-1:1/1", "0:0/0", -1},
      {"+1:1/1", "1:1/1", 0},
      {"65537:1/1", "1:1/1", 0},  // parts wrap in 16 bits
      {"32768:1/1", "1:1/1", -1},
      {"1::2/3", "1:2/3", 0},  // a run of separators splits like one
      {"1:2/3.4.5", "1:2/3.4", 0},
      {"1:2/3/4", "1:2/3", 0},
      {"1:2/3@net", "1:2/3", 0},
      {"a:b/c.d", "", 0},
      {"1x:2/3", "1:2/3", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareAddresses(c.a, c.b), c.result) << c.a << " vs " << c.b;
    EXPECT_EQ(compareAddresses(c.b, c.a), -c.result) << c.b << " vs " << c.a;
  }
}

// The order a run gets: records made in this order, then ordered.
std::vector<std::string> orderOf(const std::vector<std::string>& addresses) {
  resetRecords();
  for (const std::string& a : addresses) findOrCreateLink(a.c_str());
  std::vector<LinkRecord*> spare(g_links.begin() + static_cast<std::ptrdiff_t>(g_linkCount), g_links.end());
  orderLinksByAddress();
  std::vector<LinkRecord*> after(g_links.begin() + static_cast<std::ptrdiff_t>(g_linkCount), g_links.end());
  EXPECT_EQ(after, spare);  // entries past the count stay where they are, unplaced
  for (const LinkRecord* record : after) EXPECT_EQ(record->placed, 0);
  std::vector<std::string> order;
  for (std::size_t i = 0; i < g_linkCount; ++i) {
    EXPECT_EQ(g_links[i]->placed, 1);
    order.emplace_back(g_links[i]->address);
  }
  return order;
}

TEST(OrderLinks, SortsNumericallyAndKeepsCreationOrderOnTies) {
  EXPECT_EQ(orderOf({}), std::vector<std::string>{});
  EXPECT_EQ(orderOf({"2:5020/1"}), std::vector<std::string>{"2:5020/1"});
  EXPECT_EQ(orderOf({"1:10/1", "2/3", "1:2/3.1", "", "02:1/1", "1:9/1", "1:2/3.0", "2:1/1", "1:2/3", "1:5/5"}),
            (std::vector<std::string>{"", "1:2/3.0", "1:2/3", "1:2/3.1", "1:5/5", "1:9/1", "1:10/1", "2/3", "02:1/1",
                                      "2:1/1"}));
}

// The order by its plain rule: repeatedly the first remaining record that
// no other remaining record orders before.
std::vector<const LinkRecord*> selectedInPasses(std::vector<const LinkRecord*> remaining) {
  std::vector<const LinkRecord*> order;
  while (!remaining.empty()) {
    std::size_t candidate = 0;
    for (std::size_t j = 1; j < remaining.size(); ++j) {
      if (compareAddresses(remaining[candidate]->address, remaining[j]->address) > 0) candidate = j;
    }
    order.push_back(remaining[candidate]);
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(candidate));
  }
  return order;
}

// Many records whose addresses compare equal as numbers but differ as
// text, in random creation order: the order must be the plain rule's,
// ties in creation order, at every count.
TEST(OrderLinks, OrdersAsSelectionInPassesDoes) {
  const char* zones[] = {"1", "01", "001", "2", "", "-1", "65537"};
  const char* nets[] = {"2", "02", "10", "9"};
  const char* points[] = {"", ".0", ".00", ".1", ".01"};
  std::mt19937 rng(20260305);
  for (std::size_t count : {2u, 17u, 40u, 129u, 300u}) {
    resetRecords();
    std::vector<const LinkRecord*> created;
    while (g_linkCount < count) {
      std::string address = std::string(zones[rng() % std::size(zones)]) + ":" + nets[rng() % std::size(nets)] + "/" +
                            std::to_string(rng() % 3) + points[rng() % std::size(points)];
      std::size_t before = g_linkCount;
      const LinkRecord* record = findOrCreateLink(address.c_str());
      if (g_linkCount > before) created.push_back(record);
    }
    std::vector<const LinkRecord*> expected = selectedInPasses(created);
    orderLinksByAddress();
    std::vector<const LinkRecord*> ordered(g_links.begin(), g_links.begin() + static_cast<std::ptrdiff_t>(count));
    EXPECT_EQ(ordered, expected) << count;
  }
}

}  // namespace
