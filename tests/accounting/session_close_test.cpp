#include "accounting/session_close.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "accounting/records.h"
#include "accounting/session_events.h"
#include "support/test_support.h"

namespace {

std::string at(const std::string& time, const std::string& rest) { return "+ 05 Mar " + time + " TVXL " + rest + "\n"; }

// One whole session as one block: Connect, address line, the lines between,
// Session.
void session(const std::string& start, const std::string& end, const std::string& address = "2:5020/1",
             const std::vector<std::string>& lines = {}, const std::string& closing = "ok") {
  std::string block = at(start, "Connect 9600") + at(start, "Address:" + address);
  for (const std::string& line : lines) block += at(start, line);
  feedBlock(block + at(end, "Session " + closing));
}

std::vector<int> markedQuarters(const LinkRecord& r) {
  std::vector<int> cells;
  for (int q = 0; q < kQuarterHours; ++q) {
    if (r.quarterMap[static_cast<std::size_t>(q)]) cells.push_back(q);
  }
  return cells;
}

std::vector<int> range(int first, int last) {
  std::vector<int> cells;
  for (int q = first; q <= last; ++q) cells.push_back(q);
  return cells;
}

std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The busy cells that are not 0, as cell and minutes.
std::map<int, int> busyCells() {
  std::map<int, int> cells;
  for (int i = 0; i < kBusyCells; ++i) {
    if (g_busyMinutes[i] != 0) cells[i] = g_busyMinutes[i];
  }
  return cells;
}

// Cells first to last with 30 minutes each, and `more`.
std::map<int, int> thirtyEach(int first, int last, std::map<int, int> more = {}) {
  std::map<int, int> cells = more;
  for (int i = first; i <= last; ++i) cells[i] = 30;
  return cells;
}

struct OnlineTime {
  int h, m, s;
  bool operator==(const OnlineTime& o) const { return h == o.h && m == o.m && s == o.s; }
};
OnlineTime onlineOf(const LinkRecord& r) { return {r.onlineH, r.onlineM, r.onlineS}; }
void PrintTo(const OnlineTime& t, std::ostream* out) { *out << t.h << ":" << t.m << ":" << t.s; }

// The names of a list's files of `direction`, in order: at most 32, so that
// a list that goes round in a circle ends.
std::vector<std::string> namesOf(const RecordFiles& files, char direction) {
  std::vector<std::string> names;
  FileCursor cursor(files, direction);
  for (const TransferRecord* file = cursor.next(); file != nullptr && names.size() < 32; file = cursor.next()) {
    names.emplace_back(file->fileName());
  }
  return names;
}

std::string rows(const std::string& text) { return toReportBytes(text); }

TEST(CloseSession, WorkedExampleOfTwoSessionsAcrossMidnight) {
  startAccounting();
  session("10:20:00", "11:45:30");
  EXPECT_FALSE(testFlow().open);
  EXPECT_EQ(busyCells(), (std::map<int, int>{{20, 10}, {21, 30}, {22, 30}, {23, 15}}));
  ASSERT_EQ(g_linkCount, 1u);
  const LinkRecord& r = *g_links[0];
  EXPECT_STREQ(r.address, "2:5020/1");
  EXPECT_EQ(markedQuarters(r), range(40, 47));
  EXPECT_EQ(onlineOf(r), (OnlineTime{1, 25, 30}));

  session("23:50:10", "00:05:00");  // 14:50 past midnight
  EXPECT_EQ(busyCells(), (std::map<int, int>{{20, 10}, {21, 30}, {22, 30}, {23, 15}, {47, 10}, {48, 5}}));
  EXPECT_EQ(markedQuarters(r), join(join({0}, range(40, 47)), {95}));
  EXPECT_EQ(g_linkCount, 1u);
  EXPECT_EQ(r.sessions, 2);
  EXPECT_EQ(onlineOf(r), (OnlineTime{1, 40, 20}));
  EXPECT_EQ(channelOutput(), rows("║2:5020/1        │ -<- ║ 10:20:00-11:45:30 ║       0│       0║    0║  9600║ │\n"
                                  "║2:5020/1        │ -i- ║ 23:50:10-24:05:00 ║       0│       0║    0║  9600║ │\n"));
}

// One session from a fresh start: its duration (the record's online time),
// the times its row shows, the busy cells and the quarter hours it marks.
TEST(CloseSession, DurationBusyMinutesAndQuarterHours) {
  struct Case {
    const char* start;
    const char* end;
    OnlineTime duration;
    const char* shown;
    std::map<int, int> busy;
    std::vector<int> quarters;
  };
  const Case cases[] = {
      {"10:20:00",
       "11:45:30",
       {1, 25, 30},
       "10:20:00-11:45:30",
       {{20, 10}, {21, 30}, {22, 30}, {23, 15}},
       range(40, 47)},
      // The seconds are borrowed from before the minutes.
      {"10:20:30", "11:20:10", {0, 59, 40}, "10:20:30-11:20:10", {{20, 10}, {21, 30}, {22, 20}}, range(40, 44)},
      {"23:59:59", "00:00:00", {0, 0, 1}, "23:59:59-24:00:00", {{47, 1}}, {0, 95}},
      // Minute 30 is offset 30 of the even cell, minute 31 offset 1 of the odd one.
      {"10:30:00", "10:31:00", {0, 1, 0}, "10:30:00-10:31:00", {{21, 1}}, {40}},
      {"10:30:00", "10:30:59", {0, 0, 59}, "10:30:00-10:30:59", {}, {40}},
      {"10:05:00", "10:05:30", {0, 0, 30}, "10:05:00-10:05:30", {}, {40}},
      {"10:05:00", "10:25:00", {0, 20, 0}, "10:05:00-10:25:00", {{20, 20}}, {40}},
      {"10:05:00", "10:40:00", {0, 35, 0}, "10:05:00-10:40:00", {{20, 25}, {21, 10}}, {40}},
      // Minute 44 is the first quarter of its hour, 45 the last.
      {"10:44:00", "10:44:00", {0, 0, 0}, "10:44:00-10:44:00", {}, {40}},
      {"10:45:00", "11:00:00", {0, 15, 0}, "10:45:00-11:00:00", {{21, 15}}, {43, 44}},
      {"10:05:00", "10:50:00", {0, 45, 0}, "10:05:00-10:50:00", {{20, 25}, {21, 20}}, range(40, 43)},
      {"10:45:00", "10:50:00", {0, 5, 0}, "10:45:00-10:50:00", {{21, 5}}, {43}},
      {"09:00:00", "10:00:00", {1, 0, 0}, "09:00:00-10:00:00", {{18, 30}, {19, 30}}, range(36, 40)},
      {"00:00:00", "23:59:00", {23, 59, 0}, "00:00:00-23:59:00", thirtyEach(0, 46, {{47, 29}}), range(0, 95)},
      // An end earlier in the same hour is no midnight: a negative duration,
      // no busy minutes, and the quarters on both sides of the day.
      {"10:50:00", "10:20:00", {-1, 30, 0}, "10:50:00-10:20:00", {}, join(range(0, 40), range(43, 95))},
      {"10:31:00", "10:30:00", {-1, 59, 0}, "10:31:00-10:30:00", {}, {40}},
      // An end hour before the start hour is past midnight.
      {"12:00:00", "11:00:00", {23, 0, 0}, "12:00:00-35:00:00", thirtyEach(24, 69), join(range(0, 44), range(48, 95))},
      {"22:00:00", "02:00:00", {4, 0, 0}, "22:00:00-26:00:00", thirtyEach(44, 51), join(range(0, 8), range(88, 95))},
      // Times outside the day count whatever cells they give inside it.
      {"30:00:00", "40:00:00", {10, 0, 0}, "30:00:00-40:00:00", thirtyEach(60, 79), {}},
      {"47:59:00", "48:10:00", {0, 11, 0}, "47:59:00-48:10:00", {{95, 1}}, {}},
      {"-5:00:00", "100:00:00", {105, 0, 0}, "-5:00:00-100:00:00", thirtyEach(0, 95), range(0, 95)},
      {"-3:00:00", "01:00:00", {4, 0, 0}, "-3:00:00-01:00:00", thirtyEach(0, 1), range(0, 4)},
      {"23:00:00", "30:00:00", {7, 0, 0}, "23:00:00-30:00:00", thirtyEach(46, 59), range(92, 95)},
      {"32767:59:59", "-32768:-1:99", {0, 0, 40}, "32767:59:59--32744:-1:99", {}, {}},
  };
  for (const Case& c : cases) {
    startAccounting();
    session(c.start, c.end);
    std::string what = std::string(c.start) + "-" + c.end;
    ASSERT_EQ(g_linkCount, 1u) << what;
    EXPECT_EQ(onlineOf(*g_links[0]), c.duration) << what;
    EXPECT_EQ(busyCells(), c.busy) << what;
    EXPECT_EQ(markedQuarters(*g_links[0]), c.quarters) << what;
    EXPECT_EQ(g_links[0]->sessions, 1) << what;
    EXPECT_NE(channelOutput().find(toReportBytes(std::string("║ ") + c.shown + " ║")), std::string::npos) << what;
  }
}

TEST(CloseSession, BusyMinutesAddUpModulo256) {
  startAccounting();
  for (int i = 0; i < 9; ++i) session("10:00:00", "10:30:00");
  EXPECT_EQ(busyCells(), (std::map<int, int>{{20, 270 - 256}}));
  startAccounting();
  session("10:59:00", "10:35:00");  // one cell gains 5 - 29
  EXPECT_EQ(busyCells(), (std::map<int, int>{{21, 232}}));
}

TEST(CloseSession, OnlineTimeCarriesSecondsIntoMinutesAndMinutesIntoHours) {
  struct Step {
    const char* start;
    const char* end;
    OnlineTime total;
  };
  const Step steps[] = {
      {"00:00:00", "00:58:50", {0, 58, 50}},
      {"01:00:00", "01:01:20", {1, 0, 10}},  // 50 + 20 seconds, then 58 + 1 + 1 minutes
      {"02:00:00", "02:00:99", {1, 1, 49}},  // a duration of 99 seconds
      {"03:00:00", "03:00:99", {1, 3, 28}},  // 49 + 99: two carries at once
      {"10:50:00", "10:20:00", {0, 33, 28}},
      {"00:00:00", "00:200:00", {3, 53, 28}},  // 200 minutes: three carries into the hours
  };
  startAccounting();
  for (const Step& step : steps) {
    session(step.start, step.end);
    EXPECT_EQ(onlineOf(*g_links[0]), step.total) << step.start << "-" << step.end;
  }
}

TEST(CloseSession, OnlyTheWordAbortedCountsAndSessionsWithoutAddressShareOneRecord) {
  startAccounting();
  for (const char* closing : {"aborted", "Aborted", "aborted!", "ok", "", "aborted x"}) {
    feedBlock(at("10:00:00", "Connect 9600") + at("10:05:00", std::string("Session ") + closing));
  }
  ASSERT_EQ(g_linkCount, 1u);
  EXPECT_STREQ(g_links[0]->address, "");
  EXPECT_EQ(g_links[0]->sessions, 6);
  EXPECT_EQ(g_links[0]->abortedSessions, 2);
}

TEST(CloseSession, TheLastSessionsMarksStandInTheRecord) {
  startAccounting();
  session("10:00:00", "10:01:00", "1:1/1", {"Password", "Z-recv 10b A cps:10"});
  EXPECT_EQ(g_links[0]->passwordFlag, '+');
  EXPECT_EQ(g_links[0]->protocolFlag, 'Z');
  session("11:00:00", "11:01:00", "1:1/2");
  session("12:00:00", "12:01:00", "1:1/1", {"H-sent 0b B cps:10"});
  ASSERT_EQ(g_linkCount, 2u);
  EXPECT_EQ(g_links[0]->passwordFlag, '-');
  EXPECT_EQ(g_links[0]->protocolFlag, 'H');
  EXPECT_EQ(g_links[1]->passwordFlag, '-');
  EXPECT_EQ(g_links[1]->protocolFlag, '-');
  EXPECT_EQ(testFlow().direction, 'i');
}

// Speed figures and bytes of a record over its sessions, checked after
// each session.
TEST(CloseSession, FoldsSpeedFiguresAndBytesOverTheSessions) {
  struct Step {
    std::vector<std::string> transfers;
    int minCps, avgCps, maxCps;
    double sent, received;
  };
  const Step steps[] = {
      {{"Z-recv 1000b A cps:1000"}, 1000, 1000, 1000, 0, 1000},
      {{"Z-sent 3000b B cps:2000"}, 1000, 1750, 2000, 3000, 1000},
      {{}, 1000, 1750, 2000, 3000, 1000},  // no transfers: the figures stay
      {{"Z-sent 4000b C cps:0"}, 1000, 875, 2000, 7000, 1000},
      {{"Z-recv 1000b D cps:500", "Z-recv 1000b E cps:3000"}, 500, 1050, 3000, 7000, 3000},
      {{"Z-recv 100b F cps:800"}, 500, 1047, 3000, 7000, 3100},
      // The bytes of a session may cancel out: the record's total is then
      // 0 and its average stays.
      {{"Z-recv -10100b G cps:4000"}, 500, 1047, 4000, 7000, -7000},
  };
  startAccounting();
  for (const Step& step : steps) {
    session("10:00:00", "10:01:00", "1:1/1", step.transfers);
    const LinkRecord& r = *g_links[0];
    std::string what = step.transfers.empty() ? "none" : step.transfers[0];
    EXPECT_EQ(r.minCps, step.minCps) << what;
    EXPECT_EQ(r.avgCps, step.avgCps) << what;
    EXPECT_EQ(r.maxCps, step.maxCps) << what;
    EXPECT_EQ(r.bytesSent, step.sent) << what;
    EXPECT_EQ(r.bytesReceived, step.received) << what;
  }
}

TEST(CloseSession, AMinimumOfZeroTakesTheNextSessionsMinimum) {
  struct Step {
    const char* transfer;
    int minCps;
  };
  const Step steps[] = {
      {"Z-recv 1000b A cps:0", 0},     {"Z-recv 1000b B cps:800", 800}, {"Z-recv 1000b C cps:0", 800},
      {"Z-recv 1000b D cps:900", 800}, {"Z-recv 1000b E cps:-5", 800},  // below the record's, but not above 0
  };
  startAccounting();
  for (const Step& step : steps) {
    session("10:00:00", "10:01:00", "1:1/1", {step.transfer});
    EXPECT_EQ(g_links[0]->minCps, step.minCps) << step.transfer;
  }
  // A negative first minimum stands until a lower one comes.
  startAccounting();
  session("10:00:00", "10:01:00", "1:1/1", {"Z-recv 100b A cps:-20"});
  EXPECT_EQ(g_links[0]->minCps, -20);
  session("10:00:00", "10:01:00", "1:1/1", {"Z-recv 100b B cps:300"});
  EXPECT_EQ(g_links[0]->minCps, -20);
}

// The row of stat.1 shows the session alone, with the marks it had at its
// close.
TEST(CloseSession, WritesTheSessionsRow) {
  startAccounting();
  feedBlock(at("14:00:00", "Ring"));
  session("14:02:11", "14:05:30", "2:5020/1.3",
          {"Password protected", "Z-sent 2000b OUT.PKT cps:1000", "Z-recv 6000b IN.PKT cps:3000"});
  feedBlock(at("23:50:10", "Connect") + at("00:05:00", "Session aborted"));
  feedBlock(at("10:00:00", "Dialing"));
  session("10:00:07", "10:02:00", "12345678901234567890",
          {"H-recv 2000000000b BIG cps:100", "H-recv 2000000000b BIGGER cps:100"});
  feedBlock(at("11:00:00", "Connect -5/V34") + at("11:00:00", "Connect 12345678") + at("11:01:00", "Session ok"));
  EXPECT_EQ(channelOutput(),
            rows("║2:5020/1.3      │ +<Z ║ 14:02:11-14:05:30 ║    2000│    6000║ 2500║  9600║ │\n"
                 "║                │ -i- ║ 23:50:10-24:05:00 ║       0│       0║    0║     0║ │\n"
                 "║12345678901234567890│ ->H ║ 10:00:07-10:02:00 ║       0│4000000000║  100║  9600║ │\n"
                 "║                │ -i- ║ 11:00:00-11:01:00 ║       0│       0║    0║12345678║ │\n"));
  ASSERT_EQ(g_linkCount, 3u);
  EXPECT_EQ(g_links[1]->abortedSessions, 1);
  EXPECT_EQ(g_links[1]->sessions, 2);
  EXPECT_EQ(g_links[2]->bytesReceived, 4000000000.0);
}

TEST(CloseSession, AppendsTheSessionsFilesToTheRecordInLogOrder) {
  startAccounting();
  session("10:00:00", "10:02:00", "1:1/1", {"Z-recv 100b FIRST cps:100"});
  const LinkRecord& r = *g_links[0];
  EXPECT_EQ(namesOf(r.files, 'o'), std::vector<std::string>{});
  session("11:00:00", "11:02:00", "1:1/1");  // adds nothing
  session("12:00:00", "12:02:00", "1:1/1",
          {"Z-recv 200b SECOND cps:200", "J-sent 300b OUT cps:300", "H-recv 400b THIRD cps:400"});
  EXPECT_EQ(namesOf(r.files, 'i'), (std::vector<std::string>{"FIRST", "SECOND", "THIRD"}));
  EXPECT_EQ(namesOf(r.files, 'o'), std::vector<std::string>{"OUT"});
  EXPECT_EQ(r.files.receivedFiles, 3u);
  EXPECT_EQ(r.files.sentFiles, 1u);
  FileCursor sent(r.files, 'o');
  const TransferRecord* out = sent.next();
  EXPECT_EQ(out->size, 300);
  EXPECT_EQ(out->protocol, 'J');
  EXPECT_EQ(out->cps, 300);
  FileCursor received(r.files, 'i');
  received.skip(2);
  EXPECT_STREQ(received.next()->fileName(), "THIRD");
  EXPECT_EQ(received.next(), nullptr);
}

TEST(CloseSession, FilesReachTheRecordOfTheAddressAtTheClose) {
  // The first session of an address, a session cut off by the next Connect,
  // one whose address changes after its first file, two more of the first
  // address, one whose address changes before its first file, one whose
  // first file comes before its address and one never closed: every kept
  // file in log order, nothing of the cut-off sessions anywhere.
  const char* lines[] = {
      "Connect 9600",
      "Address:1:1/1",
      "Z-recv 100b A1.PKT cps:100",
      "Session ok",
      "Connect 9600",
      "Address:1:1/1",
      "Z-recv 100b CUT1.PKT cps:100",
      "Z-sent 100b CUT2.PKT cps:100",
      "Connect 9600",
      "Address:1:1/1",
      "Z-recv 100b MOVED1.PKT cps:100",
      "Address:2:2/2",
      "Z-sent 100b MOVED2.PKT cps:100",
      "Session ok",
      "Z-sent 100b OUTSIDE.PKT cps:100",
      "Connect 9600",
      "Address:1:1/1",
      "Z-recv 100b A3.PKT cps:100",
      "Z-sent 100b A3OUT.PKT cps:100",
      "Session ok",
      "Connect 9600",
      "Address:1:1/1",
      "Z-recv 100b A4.PKT cps:100",
      "Session ok",
      "Connect 9600",
      "Address:1:1/1",
      "Address:2:2/2",
      "Z-recv 100b TWICE.PKT cps:100",
      "Session ok",
      "Connect 9600",
      "Z-sent 100b EARLY.PKT cps:100",
      "Address:2:2/2",
      "Session ok",
      "Connect 9600",
      "Address:1:1/1",
      "Z-recv 100b NEVER.PKT cps:100",
  };
  std::string log;
  for (const char* line : lines) log += at("10:00:00", line);
  startAccounting();
  feedBlock(log);
  ASSERT_EQ(g_linkCount, 2u);
  const LinkRecord& first = *g_links[0];
  const LinkRecord& second = *g_links[1];
  EXPECT_EQ(namesOf(first.files, 'i'), (std::vector<std::string>{"A1.PKT", "A3.PKT", "A4.PKT"}));
  EXPECT_EQ(namesOf(first.files, 'o'), std::vector<std::string>{"A3OUT.PKT"});
  EXPECT_EQ(namesOf(second.files, 'i'), (std::vector<std::string>{"MOVED1.PKT", "TWICE.PKT"}));
  EXPECT_EQ(namesOf(second.files, 'o'), (std::vector<std::string>{"MOVED2.PKT", "EARLY.PKT"}));
  EXPECT_EQ(first.files.receivedFiles + first.files.sentFiles, 4u);
  EXPECT_EQ(second.files.receivedFiles + second.files.sentFiles, 4u);
  EXPECT_EQ(first.bytesReceived, 300.0);
  EXPECT_EQ(second.bytesSent, 200.0);
}

TEST(CloseSession, EveryAddressGetsARecordPastTheFirst128) {
  startAccounting();
  for (int i = 0; i < 300; ++i) session("10:00:00", "10:01:00", "1:1/" + std::to_string(i % 200));
  ASSERT_EQ(g_linkCount, 200u);
  for (std::size_t i = 0; i < 200; ++i) {
    EXPECT_EQ(g_links[i]->address, "1:1/" + std::to_string(i));
    EXPECT_EQ(g_links[i]->sessions, i < 100 ? 2 : 1) << i;
  }
}

}  // namespace
