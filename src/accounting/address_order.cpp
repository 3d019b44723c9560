// The four parts of an address come from three successive field splits at
// ":", "/" and "."; what remains after the last split is the point. Each
// record's parts are read once and the records sorted by them with a stable
// sort, which gives the same order as repeatedly picking the first smallest
// remaining address, at n log n cost however many addresses there are.
#include "accounting/address_order.h"

#include <algorithm>
#include <array>
#include <utility>

#include "accounting/records.h"

namespace {

using AddressParts = std::array<int16_t, 4>;

AddressParts readAddressParts(const char* address) {
  static const char kSeparators[] = {':', '/', '.'};
  AddressParts parts = {};
  Word rest = wordOf(address);
  for (std::size_t i = 0; i < 3; ++i) {
    Field field = splitField(rest, kSeparators[i]);
    parts[i] = parseInt16(field.head);
    rest = field.tail;
  }
  parts[3] = parseInt16(rest);
  return parts;
}

}  // namespace

int16_t compareAddresses(const char* a, const char* b) {
  AddressParts left = readAddressParts(a);
  AddressParts right = readAddressParts(b);
  return left < right ? -1 : (right < left ? 1 : 0);
}

void orderLinksByAddress() {
  std::vector<std::pair<AddressParts, LinkRecord*>> keyed;
  keyed.reserve(g_linkCount);
  for (std::size_t i = 0; i < g_linkCount; ++i) keyed.emplace_back(readAddressParts(g_links[i]->address), g_links[i]);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (std::size_t i = 0; i < g_linkCount; ++i) {
    g_links[i] = keyed[i].second;
    g_links[i]->placed = 1;
  }
}
