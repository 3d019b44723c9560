#include "accounting/session_close.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounting/records.h"
#include "accounting/session_events.h"
#include "support/test_support.h"

namespace {

std::vector<int> markedQuarters(const LinkRecord& r) {
  std::vector<int> cells;
  for (int q = 0; q < kQuarterHours; ++q) {
    if (r.quarterMap[q] != 0) cells.push_back(q);
  }
  return cells;
}

std::vector<int> range(int first, int last) {
  std::vector<int> cells;
  for (int q = first; q <= last; ++q) cells.push_back(q);
  return cells;
}

void session(const char* start, const char* end, const char* address = "2:5020/1", const char* closing = "ok") {
  feedLine((std::string("+ 05 Mar ") + start + " TVXL Connect 9600").c_str());
  feedLine((std::string("+ 05 Mar ") + start + " TVXL Address:" + address).c_str());
  feedLine((std::string("+ 05 Mar ") + end + " TVXL Session " + closing).c_str());
}

TEST(CloseSession, TwoSessionsOfOneAddressAcrossMidnight) {
  startAccounting();
  session("10:20:00", "11:45:30");
  EXPECT_EQ(g_durH, 1);
  EXPECT_EQ(g_durM, 25);
  EXPECT_EQ(g_durS, 30);
  EXPECT_EQ(g_busyMinutes[20], 10);
  EXPECT_EQ(g_busyMinutes[21], 30);
  EXPECT_EQ(g_busyMinutes[22], 30);
  EXPECT_EQ(g_busyMinutes[23], 15);
  const LinkRecord& r = *g_links[0];
  EXPECT_EQ(markedQuarters(r), range(40, 47));

  session("23:50:10", "00:05:00");
  EXPECT_EQ(g_durH, 0);
  EXPECT_EQ(g_durM, 14);
  EXPECT_EQ(g_durS, 50);
  EXPECT_EQ(g_endH, 24);
  EXPECT_EQ(g_busyMinutes[47], 10);
  EXPECT_EQ(g_busyMinutes[48], 5);
  std::vector<int> expected = {0};
  for (int q : range(40, 47)) expected.push_back(q);
  expected.push_back(95);
  EXPECT_EQ(markedQuarters(r), expected);
  EXPECT_EQ(g_linkCount, 1u);
  EXPECT_EQ(r.sessions, 2);
  EXPECT_EQ(r.onlineH, 1);
  EXPECT_EQ(r.onlineM, 40);
  EXPECT_EQ(r.onlineS, 20);
  EXPECT_NE(channelOutput().find("23:50:10-24:05:00"), std::string::npos);
}

TEST(CloseSession, AnEndBeforeTheStartInTheSameHourIsANegativeDuration) {
  startAccounting();
  session("10:50:00", "10:20:00");
  EXPECT_EQ(g_durH, -1);
  EXPECT_EQ(g_durM, 30);
  EXPECT_EQ(g_durS, 0);
  for (uint8_t cell : g_busyMinutes) EXPECT_EQ(cell, 0);
  std::vector<int> expected = range(0, 40);
  for (int q : range(43, 95)) expected.push_back(q);
  EXPECT_EQ(markedQuarters(*g_links[0]), expected);
  EXPECT_EQ(g_links[0]->onlineH, -1);
  EXPECT_EQ(g_links[0]->onlineM, 30);
}

TEST(BusyMinutes, HalfHourCellsSplitAfterMinuteThirty) {
  struct Case {
    int startH, startM, endH, endM;
    std::vector<std::pair<int, int>> cells;  // cell, minutes
  };
  const Case cases[] = {
      {10, 30, 10, 31, {{20, 0}, {21, 1}}},         {10, 5, 10, 5, {}},  {10, 5, 10, 25, {{20, 20}}},
      {9, 0, 10, 0, {{18, 30}, {19, 30}, {20, 0}}}, {23, 0, 47, 59, {}},  // cells past 95 are skipped, the ones inside
                                                                          // kept
  };
  for (const Case& c : cases) {
    resetBusyMinutes();
    addBusyMinutes(c.startH, c.startM, c.endH, c.endM);
    for (const auto& [cell, minutes] : c.cells) EXPECT_EQ(g_busyMinutes[cell], minutes) << c.startH << ":" << c.startM;
  }
  resetBusyMinutes();
  addBusyMinutes(-5, 0, 100, 0);  // far outside the day: only cells 0..95, each 30
  for (uint8_t cell : g_busyMinutes) EXPECT_EQ(cell, 30);
  resetBusyMinutes();
  addBusyMinutes(10, 59, 10, 35);  // the gain 5 - 29 wraps modulo 256
  EXPECT_EQ(g_busyMinutes[21], 232);
}

TEST(QuarterHours, OnlyTheFirstAndLastQuarterServeAsEnds) {
  struct Case {
    int startH, startM, endH, endM;
    std::vector<int> cells;
  };
  const Case cases[] = {
      {10, 5, 10, 40, {40}},          {10, 44, 10, 44, {40}}, {10, 45, 11, 0, {43, 44}},
      {10, 5, 10, 50, range(40, 43)}, {30, 0, 40, 0, {}},  // wholly past the day
      {-3, 0, 1, 0, range(0, 4)},                          // clipped at the start of the day
  };
  for (const Case& c : cases) {
    LinkRecord r;
    markQuarterHours(&r, c.startH, c.startM, c.endH, c.endM);
    EXPECT_EQ(markedQuarters(r), c.cells) << c.startH << ":" << c.startM << "-" << c.endH << ":" << c.endM;
  }
}

TEST(OnlineTime, CarriesSecondsAndMinutes) {
  LinkRecord r;
  r.onlineS = 50;
  r.onlineM = 58;
  addOnlineTime(&r, 0, 0, 20);
  EXPECT_EQ(r.onlineS, 10);
  EXPECT_EQ(r.onlineM, 59);
  addOnlineTime(&r, 0, 1, 0);
  EXPECT_EQ(r.onlineM, 0);
  EXPECT_EQ(r.onlineH, 1);
  addOnlineTime(&r, 0, 0, 32000);  // a carry as a loop of single steps would give it
  EXPECT_EQ(r.onlineS, 10 + 32000 - 533 * 60);
  EXPECT_EQ(r.onlineM, 533 % 60);
  EXPECT_EQ(r.onlineH, 1 + 533 / 60);
}

TEST(FoldSpeed, ASessionWithoutTransfersLeavesTheFigures) {
  LinkRecord record;
  record.bytesReceived = 1000;
  record.avgCps = 1500;
  record.minCps = 1200;
  record.maxCps = 1800;
  LinkRecord empty;
  foldSpeedAndBytes(&record, empty);
  EXPECT_EQ(record.avgCps, 1500);
  EXPECT_EQ(record.minCps, 1200);
  EXPECT_EQ(record.maxCps, 1800);
  LinkRecord busy;
  busy.bytesSent = 3000;
  busy.avgCps = 2500;
  busy.minCps = 900;
  busy.maxCps = 2900;
  foldSpeedAndBytes(&record, busy);
  EXPECT_EQ(record.avgCps, (1500 * 1000 + 2500 * 3000) / 4000);
  EXPECT_EQ(record.minCps, 900);
  EXPECT_EQ(record.maxCps, 2900);
  EXPECT_EQ(record.bytesSent, 3000.0);
}

TEST(CloseSession, HandsTheListsToTheRecordBehindOneSentinel) {
  startAccounting();
  feedLine("+ 05 Mar 10:00:00 TVXL Connect 9600");
  feedLine("+ 05 Mar 10:01:00 TVXL Z-recv 100b FIRST cps:100");
  feedLine("+ 05 Mar 10:02:00 TVXL Session ok");
  const LinkRecord& r = *g_links[0];
  EXPECT_EQ(r.sentHead, nullptr);  // nothing sent yet
  feedLine("+ 05 Mar 11:00:00 TVXL Connect 9600");
  feedLine("+ 05 Mar 11:01:00 TVXL Z-recv 200b SECOND cps:200");
  feedLine("+ 05 Mar 11:01:00 TVXL J-sent 300b OUT cps:300");
  feedLine("+ 05 Mar 11:02:00 TVXL Session aborted");
  ASSERT_NE(r.receivedHead, nullptr);
  EXPECT_STREQ(r.receivedHead->fileName, "");
  EXPECT_EQ(r.receivedHead->size, 0.0);
  ASSERT_NE(r.receivedHead->next, nullptr);
  EXPECT_STREQ(r.receivedHead->next->fileName, "FIRST");
  EXPECT_STREQ(r.receivedHead->next->next->fileName, "SECOND");
  EXPECT_EQ(r.receivedHead->next->next, r.receivedTail);
  EXPECT_EQ(r.receivedTail->next, nullptr);
  EXPECT_STREQ(r.sentHead->next->fileName, "OUT");
  EXPECT_EQ(r.abortedSessions, 1);
  EXPECT_EQ(r.protocolFlag, 'J');
  EXPECT_EQ(g_session.directionFlag, 'i');
}

// The names of a record's list behind its sentinel.
std::vector<std::string> namesOf(const TransferRecord* head) {
  std::vector<std::string> names;
  for (const TransferRecord* file = head != nullptr ? head->next : nullptr; file != nullptr; file = file->next) {
    names.emplace_back(file->fileName);
  }
  return names;
}

TEST(CloseSession, FilesReachTheirRecordWhereverTheSessionPutThem) {
  startAccounting();
  // The first session of an address, a session cut off by the next Connect,
  // one whose address changes after its first file, two more of the first
  // address, one whose address changes before its first file and one whose
  // first file comes before its address: every kept file intact, in log
  // order, nothing of the cut-off session anywhere.
  const char* lines[] = {
      "+ 05 Mar 10:00:00 TVXL Connect 9600",
      "+ 05 Mar 10:00:01 TVXL Address:1:1/1",
      "+ 05 Mar 10:00:02 TVXL Z-recv 100b A1.PKT cps:100",
      "+ 05 Mar 10:00:03 TVXL Session ok",
      "+ 05 Mar 11:00:00 TVXL Connect 9600",
      "+ 05 Mar 11:00:01 TVXL Address:1:1/1",
      "+ 05 Mar 11:00:02 TVXL Z-recv 100b CUT1.PKT cps:100",
      "+ 05 Mar 11:00:03 TVXL Z-sent 100b CUT2.PKT cps:100",
      "+ 05 Mar 12:00:00 TVXL Connect 9600",
      "+ 05 Mar 12:00:01 TVXL Address:1:1/1",
      "+ 05 Mar 12:00:02 TVXL Z-recv 100b MOVED1.PKT cps:100",
      "+ 05 Mar 12:00:03 TVXL Address:2:2/2",
      "+ 05 Mar 12:00:04 TVXL Z-sent 100b MOVED2.PKT cps:100",
      "+ 05 Mar 12:00:05 TVXL Session ok",
      "+ 05 Mar 13:00:00 TVXL Connect 9600",
      "+ 05 Mar 13:00:01 TVXL Address:1:1/1",
      "+ 05 Mar 13:00:02 TVXL Z-recv 100b A3.PKT cps:100",
      "+ 05 Mar 13:00:03 TVXL Z-sent 100b A3OUT.PKT cps:100",
      "+ 05 Mar 13:00:04 TVXL Session ok",
      "+ 05 Mar 14:00:00 TVXL Connect 9600",
      "+ 05 Mar 14:00:01 TVXL Address:1:1/1",
      "+ 05 Mar 14:00:02 TVXL Z-recv 100b A4.PKT cps:100",
      "+ 05 Mar 14:00:03 TVXL Session ok",
      "+ 05 Mar 15:00:00 TVXL Connect 9600",
      "+ 05 Mar 15:00:01 TVXL Address:1:1/1",
      "+ 05 Mar 15:00:02 TVXL Address:2:2/2",
      "+ 05 Mar 15:00:03 TVXL Z-recv 100b TWICE.PKT cps:100",
      "+ 05 Mar 15:00:04 TVXL Session ok",
      "+ 05 Mar 16:00:00 TVXL Connect 9600",
      "+ 05 Mar 16:00:01 TVXL Z-sent 100b EARLY.PKT cps:100",
      "+ 05 Mar 16:00:02 TVXL Address:2:2/2",
      "+ 05 Mar 16:00:03 TVXL Session ok",
  };
  for (const char* line : lines) feedLine(line);
  ASSERT_EQ(g_linkCount, 2u);
  const LinkRecord& first = *g_links[0];
  const LinkRecord& second = *g_links[1];
  EXPECT_EQ(namesOf(first.receivedHead), (std::vector<std::string>{"A1.PKT", "A3.PKT", "A4.PKT"}));
  EXPECT_EQ(namesOf(first.sentHead), (std::vector<std::string>{"A3OUT.PKT"}));
  EXPECT_EQ(namesOf(second.receivedHead), (std::vector<std::string>{"MOVED1.PKT", "TWICE.PKT"}));
  EXPECT_EQ(namesOf(second.sentHead), (std::vector<std::string>{"MOVED2.PKT", "EARLY.PKT"}));
  EXPECT_EQ(first.receivedTail->next, nullptr);
  EXPECT_STREQ(first.receivedTail->fileName, "A4.PKT");
}

TEST(CloseSession, OnlyTheWordAbortedCountsAndSessionsWithoutAddressShareOneRecord) {
  startAccounting();
  for (const char* closing : {"aborted", "Aborted", "aborted!", "ok"}) {
    feedLine("+ 05 Mar 10:00:00 TVXL Connect 9600");
    feedLine((std::string("+ 05 Mar 10:05:00 TVXL Session ") + closing).c_str());
  }
  EXPECT_EQ(g_linkCount, 1u);
  EXPECT_EQ(g_links[0]->sessions, 4);
  EXPECT_EQ(g_links[0]->abortedSessions, 1);
}

TEST(CloseSession, HugeTimesAreCountedWithoutTouchingCellsOutsideTheDay) {
  startAccounting();
  session("32767:59:59", "-32768:-1:99");
  EXPECT_EQ(g_linkCount, 1u);
  EXPECT_EQ(g_links[0]->sessions, 1);
  std::string out = channelOutput();
  EXPECT_NE(out.find("32767:59:59--32744:-1:99"), std::string::npos);
}

}  // namespace
