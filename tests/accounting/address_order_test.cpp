#include "accounting/address_order.h"

#include <gtest/gtest.h>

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
      {"1:9/1", "1:10/1", -1},    {"1:2/3", "1:2/3.1", -1},  {"1:2/3", "1:2/3.0", 0}, {"2:1/1", "02:1/1", 0},
      {"1:5/5", "2/3", -1},       {"2/3", "2:1/1", -1},      {"2/3", "2:0/0.0", 0},   {"", "0:0/0.0", 0},
      {"", "1:0/0", -1},          {"1:2/3.4", "1:2/3.3", 1}, {"-1:1/1", "0:0/0", -1}, {"65537:1/1", "1:1/1", 0},
      {"32768:1/1", "1:1/1", -1},  // reads as -32768
  };
  for (const Case& c : cases) EXPECT_EQ(compareAddresses(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

std::vector<std::string> orderOf(const std::vector<std::string>& addresses) {
  resetRecords();
  std::vector<LinkRecord*> created;
  for (const std::string& a : addresses) created.push_back(findOrCreateLink(a.c_str()));
  LinkRecord* spare = g_links[addresses.size()];
  orderLinksByAddress();
  EXPECT_EQ(g_links[addresses.size()], spare);  // entries past the count stay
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
  EXPECT_EQ(orderOf({"1:10/1", "2/3", "1:2/3.1", "", "02:1/1", "1:9/1", "1:2/3.0", "2:1/1", "1:2/3"}),
            (std::vector<std::string>{"", "1:2/3.0", "1:2/3", "1:2/3.1", "1:9/1", "1:10/1", "2/3", "02:1/1", "2:1/1"}));
}

}  // namespace
