#include "reports/link_statistic.h"

#include <gtest/gtest.h>

#include <string>

#include "accounting/records.h"
#include "support/test_support.h"

namespace {

TEST(EstimatedBps, StepsOf2400FromThreeHundredCps) {
  struct Case {
    int16_t avgCps;
    uint32_t bps;
  };
  const Case cases[] = {
      {0, 1200},     {299, 1200},   {300, 2400},     {599, 2400},   {600, 4800},
      {799, 4800},   {1100, 9600},  {1299, 9600},    {3700, 33600}, {7000, 64800},
      {7299, 64800}, {7300, 67200}, {32767, 302400}, {-300, 63136}, {-1, 1200},
  };
  for (const Case& c : cases) EXPECT_EQ(estimatedBps(c.avgCps), c.bps) << c.avgCps;
}

// The rows of stat.2 between its head and its foot, readable form.
std::string linkTableOf(std::initializer_list<const char*> addresses, void (*fill)(LinkRecord&) = nullptr) {
  ScratchDir dir;
  startAccounting();
  for (const char* a : addresses) {
    LinkRecord* r = findOrCreateLink(a);
    if (fill != nullptr) fill(*r);
  }
  writeLinkStatistic();
  finishChannel();
  std::string bytes = readFile("stat.2");
  std::size_t head = bytes.find("\xB9 \xB3\r\n");
  std::size_t foot = bytes.find("\xC8\xCD\xD1");
  return bytes.substr(head + 5, foot - head - 5);
}

TEST(LinkStatistic, SeparatesZonesByTheirText) {
  std::string rows = linkTableOf({"1:2/3", "1:2/4", "2:1/1", "02:1/2"});
  std::string separator =
      toReportBytes("╟────────────────┼────────┼─────╫──╫────────┼────────╫────┼────┼────┼─────╢ │\n");
  std::size_t first = rows.find(separator);
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(rows.find("1:2/4"), first);
  EXPECT_GT(rows.find("2:1/1"), first);
  std::size_t second = rows.find(separator, first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(rows.find("2:1/1"), second);
  EXPECT_GT(rows.find("02:1/2"), second);
  EXPECT_EQ(rows.find(separator, second + 1), std::string::npos);
}

TEST(LinkStatistic, RowShowsUnsignedCountersCapsTheMaximumAndWidensForLongValues) {
  std::string rows = linkTableOf({"2:5020/1"}, [](LinkRecord& r) {
    r.onlineH = 100;
    r.onlineM = 5;
    r.onlineS = 9;
    r.sessions = -1;
    r.abortedSessions = 2;
    r.passwordFlag = '+';
    r.protocolFlag = 'Z';
    r.bytesSent = 3000000000.0;
    r.bytesReceived = 1234.0;
    r.minCps = -2;
    r.avgCps = 1100;
    r.maxCps = 12000;
  });
  EXPECT_EQ(rows,
            toReportBytes("║2:5020/1        │100:05:09│65535/02║+Z║3000000000│    1234║65534│1100│9999│ 9600║ │\n"));
}

TEST(LinkStatistic, EmptyTableHasHeadAndFootOnly) {
  ScratchDir dir;
  startAccounting();
  writeLinkStatistic();
  finishChannel();
  EXPECT_EQ(readFile("stat.2"),
            toReportBytes("\n                 ■ Daily Link Statistic on 05 Mar 2026 ■\n\n"
                          "╔════════════════╤════════╤═════╦══╦════════╤════════╦════╤════╤════╤═════╗\n"
                          "║ Address        │ Online │:) :(║PP║ Sended │Received║Min.│Avg.│Max.│EfBPS╟─┐\n"
                          "╠════════════════╪════════╪═════╬══╬════════╪════════╬════╪════╪════╪═════╣ │\n"
                          "╚═╤══════════════╧════════╧═════╩══╩════════╧════════╩════╧════╧════╧═════╝ │\n"
                          "  └─────────────────────────────────────────────────────────────────────────┘\n"));
}

}  // namespace
