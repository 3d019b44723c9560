#include "reports/total_statistic.h"

#include <gtest/gtest.h>

#include <string>

#include "accounting/records.h"
#include "support/test_support.h"

namespace {

SessionTotals gatherAll() {
  SessionTotals totals = startTotals();
  for (std::size_t i = 0; i < g_linkCount; ++i) gatherTotals(&totals, *g_links[i]);
  return totals;
}

LinkRecord* record(const char* address, int16_t h, int16_t m, int16_t s) {
  LinkRecord* r = findOrCreateLink(address);
  r->onlineH = h;
  r->onlineM = m;
  r->onlineS = s;
  return r;
}

TEST(Totals, SumOnlineTimeWithCarries) {
  resetRecords();
  record("1:1/1", 0, 0, 40);
  record("1:1/2", 0, 0, 30);
  SessionTotals t = gatherAll();
  EXPECT_EQ(t.onlineTotalH, 0);
  EXPECT_EQ(t.onlineTotalM, 1);
  EXPECT_EQ(t.onlineTotalS, 10);
  resetRecords();
  record("1:1/1", 23, 59, 59);
  record("1:1/2", 1, 0, 1);
  t = gatherAll();
  EXPECT_EQ(t.onlineTotalH, 25);
  EXPECT_EQ(t.onlineTotalM, 0);
  EXPECT_EQ(t.onlineTotalS, 0);
}

TEST(Totals, PicksKeepTheFirstOnTiesAndIgnoreSeconds) {
  resetRecords();
  LinkRecord* a = record("1:1/1", 1, 5, 10);
  LinkRecord* b = record("1:1/2", 1, 5, 50);
  a->sessions = b->sessions = 3;
  a->avgCps = 0;
  b->avgCps = 2000;
  b->bytesReceived = 5000;
  SessionTotals t = gatherAll();
  EXPECT_EQ(t.onlineChampion, a);
  EXPECT_EQ(t.onlineLooser, a);
  EXPECT_EQ(t.sessionsChampion, a);
  EXPECT_EQ(t.sessionsLooser, a);
  EXPECT_EQ(t.cpsChampion, b);
  EXPECT_EQ(t.cpsLooser, a);
  EXPECT_EQ(t.receivedChampion, b);
  EXPECT_EQ(t.receivedLooser, a);
  EXPECT_EQ(t.sessionsTotal, 6);
}

TEST(Totals, ByteTotalsArePrintedWholePast32Bits) {
  resetRecords();
  findOrCreateLink("1:1/1")->bytesSent = 3000000000.0;
  findOrCreateLink("1:1/2")->bytesSent = 2500000000.0;
  SessionTotals t = gatherAll();
  EXPECT_EQ(t.sentTotal, 5500000000LL);
}

TEST(Totals, AnEmptyTableShowsZerosAndBlankAddresses) {
  ScratchDir dir;
  startAccounting();
  writeTotalSessionsStatistic(gatherAll());
  finishChannel();
  EXPECT_EQ(
      readFile("stat.2"),
      toReportBytes(std::string("\n\n               ■ Total Sessions Statistic on 05 Mar 2026 ■\n\n"
                                "                ╔════════╦════════════════════════╦═══════════════════════╗\n"
                                "                ║ Total  ║ Champion               ║ Looser                ║\n"
                                "╔═══════════════╬════════╬════════╤═══════════════╬════════╤══════════════╣\n"
                                "║Receive, bytes ║       0║       0│               ║       0│              ╟─┐\n"
                                "║Send, bytes    ║       0║       0│               ║       0│              ║ │\n"
                                "║Sessions, ##   ║       0║       0│               ║       0│              ║ │\n"
                                "║Time Online    ║00:00:00║00:00:00│               ║00:00:00│              ║ │\n"
                                "║Average CPS, ##║        ║       0│               ║       0│              ║ │\n"
                                "╚═╤═════════════╩════════╩════════╧═══════════════╩════════╧══════════════╝ │\n"
                                "  └─────────────────────────────────────────────────────────────────────────┘\n") +
                    kSignOffText));
}

}  // namespace
