/*
 * Checks the totals gathered over the link records and the section of stat.2 that prints them.
 * gatherAll() folds the records of g_links into a SessionTotals, which holds sums and, for each
 * figure, pointers to the highest and the lowest record. The Totals tests look at these fields
 * directly; the others hand them to sectionOf(), which writes the section behind a line of other
 * text and returns only the section. As the totals point into the records, the records must stay
 * in place until the section is written.
 */
#include "reports/total_statistic.h"

#include <gtest/gtest.h>

#include <string>

#include "accounting/records.h"
#include "reports/channel.h"
#include "support/test_support.h"

namespace {

SessionTotals gatherAll() {
  SessionTotals totals = startTotals();
  // Records are visited in table order, which decides ties: the earlier record keeps its place.
  for (std::size_t i = 0; i < g_linkCount; ++i) gatherTotals(&totals, *g_links[i]);
  return totals;
}

LinkRecord* record(const char* address, int16_t h, int16_t m, int16_t s) {
  // Only the online time is set; the other fields keep their starting values. The returned pointer
  // lets a test compare a pick by identity.
  LinkRecord* r = findOrCreateLink(address);
  r->onlineH = h;
  r->onlineM = m;
  r->onlineS = s;
  return r;
}

TEST(Totals, SumOnlineTimeWithOneCarryPerRecord) {
  struct Case {
    int16_t a[3], b[3];
    int16_t total[3];
  };
  // 40 + 30 seconds give 10 and a minute carried. In the second case both carries follow each
  // other: 24:59:60 becomes 25:00:00, and hours do not wrap at 24. An hour of -1 is added as it
  // stands.
  const Case cases[] = {
      {{0, 0, 40}, {0, 0, 30}, {0, 1, 10}},  {{23, 59, 59}, {1, 0, 1}, {25, 0, 0}},
      {{0, 59, 0}, {0, 1, 0}, {1, 0, 0}},    {{100, 30, 30}, {200, 30, 30}, {301, 1, 0}},
      {{-1, 30, 0}, {0, 0, 0}, {-1, 30, 0}},
  };
  for (const Case& c : cases) {
    // Records of the previous case would otherwise stay in the table and be summed again.
    resetRecords();
    record("1:1/1", c.a[0], c.a[1], c.a[2]);
    record("1:1/2", c.b[0], c.b[1], c.b[2]);
    SessionTotals t = gatherAll();
    EXPECT_EQ(t.onlineTotalH, c.total[0]) << c.a[0];
    EXPECT_EQ(t.onlineTotalM, c.total[1]) << c.a[0];
    EXPECT_EQ(t.onlineTotalS, c.total[2]) << c.a[0];
  }
}

TEST(Totals, PicksKeepTheFirstOnTiesAndIgnoreSeconds) {
  resetRecords();
  // 1:05:10 and 1:05:50 are both 65 minutes, so the first of them is the online champion. A zero
  // counts as a low figure like any other: the record without traffic that comes first is the
  // looser for received, sent and CPS.
  LinkRecord* a = record("1:1/1", 1, 5, 10);
  LinkRecord* b = record("1:1/2", 1, 5, 50);
  LinkRecord* c = record("1:1/3", 0, 30, 0);
  a->sessions = b->sessions = 3;
  c->sessions = 7;
  a->avgCps = 0;
  b->avgCps = 2000;
  c->avgCps = 0;
  b->bytesReceived = 5000;
  c->bytesSent = 10;
  SessionTotals t = gatherAll();
  EXPECT_EQ(t.onlineChampion, a);
  EXPECT_EQ(t.onlineLooser, c);
  EXPECT_EQ(t.sessionsChampion, c);
  EXPECT_EQ(t.sessionsLooser, a);
  EXPECT_EQ(t.cpsChampion, b);
  EXPECT_EQ(t.cpsLooser, a);
  EXPECT_EQ(t.receivedChampion, b);
  EXPECT_EQ(t.receivedLooser, a);
  EXPECT_EQ(t.sentChampion, c);
  EXPECT_EQ(t.sentLooser, a);
  EXPECT_EQ(t.sessionsTotal, 13);
  EXPECT_EQ(t.receivedTotal, 5000);
  EXPECT_EQ(t.sentTotal, 10);
}

// Whole minutes are compared in 16 bits, as the counters are kept.
TEST(Totals, OnlineMinutesCompareIn16Bits) {
  resetRecords();
  LinkRecord* hour = record("1:1/1", 1, 0, 0);
  // 36000 - 65536 = -29536, which lies below the 60 minutes of the other record.
  LinkRecord* manyHours = record("1:1/2", 600, 0, 0);  // 36000 minutes: negative in 16 bits
  SessionTotals t = gatherAll();
  EXPECT_EQ(t.onlineChampion, hour);
  EXPECT_EQ(t.onlineLooser, manyHours);
}

TEST(Totals, ByteTotalsArePrintedWholePast32Bits) {
  resetRecords();
  findOrCreateLink("1:1/1")->bytesSent = 3000000000.0;
  findOrCreateLink("1:1/2")->bytesSent = 2500000000.0;
  // The half byte is cut toward zero, so the total is 0 and not -1.
  findOrCreateLink("1:1/3")->bytesReceived = -0.5;
  SessionTotals t = gatherAll();
  EXPECT_EQ(t.sentTotal, 5500000000LL);
  EXPECT_EQ(t.receivedTotal, 0);
}

const char kTitleAndHead[] =
    "\n\n               ■ Total Sessions Statistic on 05 Mar 2026 ■\n\n"
    "                ╔════════╦════════════════════════╦═══════════════════════╗\n"
    "                ║ Total  ║ Champion               ║ Looser                ║\n"
    "╔═══════════════╬════════╬════════╤═══════════════╬════════╤══════════════╣\n";
// Unlike the link table, this one has its shadow corner "╟─┐" on the first row, so the head above
// has no shadow.
const char kFoot[] =
    "╚═╤═════════════╩════════╩════════╧═══════════════╩════════╧══════════════╝ │\n"
    "  └─────────────────────────────────────────────────────────────────────────┘\n";

std::string sectionOf(const SessionTotals& totals) {
  ScratchDir dir;
  openReport("stat.2", "w");
  // This line stands in for the link table. The section has to be added to the report already
  // open; if it opened the file anew, the line would be gone.
  reportText(TVXS_TEXT("link table\n"));
  writeTotalSessionsStatistic(totals);
  EXPECT_TRUE(finishChannel());
  std::string stat2 = readFile("stat.2");
  // The twelve bytes are the ten of "link table" and the CR LF that the report writes for "\n".
  EXPECT_EQ(stat2.substr(0, 12), "link table\r\n");
  return stat2.substr(12);
}

// Every pick is the first, never used record of the table.
TEST(TotalSessionsStatistic, NoRecordsShowZerosAndBlankAddresses) {
  startAccounting();
  // With no records the loop of gatherAll() does not run, so the picks are those of startTotals().
  // They must point to a readable record, since the rows print its figures and address.
  EXPECT_EQ(sectionOf(gatherAll()),
            toReportBytes(std::string(kTitleAndHead) +
                          "║Receive, bytes ║       0║       0│               ║       0│              ╟─┐\n"
                          "║Send, bytes    ║       0║       0│               ║       0│              ║ │\n"
                          "║Sessions, ##   ║       0║       0│               ║       0│              ║ │\n"
                          "║Time Online    ║00:00:00║00:00:00│               ║00:00:00│              ║ │\n"
                          "║Average CPS, ##║        ║       0│               ║       0│              ║ │\n" +
                          kFoot + kSignOffText));
}

TEST(TotalSessionsStatistic, OneRecordIsChampionAndLooserOfEveryRow) {
  startAccounting();
  LinkRecord* r = record("2:5020/1", 1, 2, 3);
  // The fraction is dropped in the total and in both picks. The average has no total, so its first
  // column stays blank.
  r->bytesReceived = 1000.9;
  r->bytesSent = 2000;
  r->sessions = 4;
  r->avgCps = 1500;
  EXPECT_EQ(sectionOf(gatherAll()),
            toReportBytes(std::string(kTitleAndHead) +
                          "║Receive, bytes ║    1000║    1000│2:5020/1       ║    1000│2:5020/1      ╟─┐\n"
                          "║Send, bytes    ║    2000║    2000│2:5020/1       ║    2000│2:5020/1      ║ │\n"
                          "║Sessions, ##   ║       4║       4│2:5020/1       ║       4│2:5020/1      ║ │\n"
                          "║Time Online    ║01:02:03║01:02:03│2:5020/1       ║01:02:03│2:5020/1      ║ │\n"
                          "║Average CPS, ##║        ║    1500│2:5020/1       ║    1500│2:5020/1      ║ │\n" +
                          kFoot + kSignOffText));
}

// Each figure stands beside the address of the record that holds it, and
// wide figures and long addresses widen their row.
TEST(TotalSessionsStatistic, FiguresStandBesideTheirAddresses) {
  startAccounting();
  // Received bytes add up to 123456799, and 40 + 30 seconds carry through the minutes: 100:59:70
  // becomes 101:00:10. The average of -5 prints with its sign here, while the link table shows
  // such a value as an unsigned number. The large address has 16 characters, one more than the
  // champion column and two more than the looser column.
  LinkRecord* small = record("1:1/1", 0, 0, 40);
  LinkRecord* large = record("2:5020/1234.5678", 100, 59, 30);
  small->bytesReceived = 10;
  small->bytesSent = 3000000000.0;
  small->sessions = 1;
  small->avgCps = -5;
  large->bytesReceived = 123456789;
  large->sessions = 150;
  large->avgCps = 32767;
  EXPECT_EQ(sectionOf(gatherAll()),
            toReportBytes(std::string(kTitleAndHead) +
                          "║Receive, bytes ║123456799║123456789│2:5020/1234.5678║      10│1:1/1         ╟─┐\n"
                          "║Send, bytes    ║3000000000║3000000000│1:1/1          ║       0│2:5020/1234.5678║ │\n"
                          "║Sessions, ##   ║     151║     150│2:5020/1234.5678║       1│1:1/1         ║ │\n"
                          "║Time Online    ║101:00:10║100:59:30│2:5020/1234.5678║00:00:40│1:1/1         ║ │\n"
                          "║Average CPS, ##║        ║   32767│2:5020/1234.5678║      -5│1:1/1         ║ │\n" +
                          kFoot + kSignOffText));
}

}  // namespace
