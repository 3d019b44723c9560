/*
 * Checks the daily link table of stat.2 byte for byte, with the step function behind its EfBPS
 * column. Most table tests build records directly through linkStatisticOf(), which writes the
 * report, closes the channel and reads the file back; the last one feeds a log through a full run
 * instead. Expected text is put together from the fixed head, the rows, the zone rules and the
 * foot, then passed through toReportBytes(), so it meets the file in the report's own encoding.
 */
#include "reports/link_statistic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounting/records.h"
#include "reports/channel.h"
#include "support/test_support.h"

namespace {

// The speed changes only at whole hundreds: 299 still gives 1200 and 300 gives 2400. Below the
// first step the result is 1200, not 0, and this holds for -299 too. At -300 the expected 63136 is
// 65536 - 2400, while 302400 for 32767 is kept whole although it needs more than 16 bits.
TEST(EstimatedBps, StepsOf2400FromThreeHundredCps) {
  struct Case {
    int16_t avgCps;
    uint32_t bps;
  };
  const Case cases[] = {
      {0, 1200},     {299, 1200},     {300, 2400},  {599, 2400},   {600, 4800},   {799, 4800},
      {800, 7200},   {1100, 9600},    {1299, 9600}, {3700, 33600}, {7000, 64800}, {7299, 64800},
      {7300, 67200}, {32767, 302400}, {-1, 1200},   {-299, 1200},  {-300, 63136},
  };
  for (const Case& c : cases) EXPECT_EQ(estimatedBps(c.avgCps), c.bps) << c.avgCps;
}

const char kTitleAndHead[] =
    "\n                 ■ Daily Link Statistic on 05 Mar 2026 ■\n\n"
    "╔════════════════╤════════╤═════╦══╦════════╤════════╦════╤════╤════╤═════╗\n"
    "║ Address        │ Online │:) :(║PP║ Sended │Received║Min.│Avg.│Max.│EfBPS╟─┐\n"
    "╠════════════════╪════════╪═════╬══╬════════╪════════╬════╪════╪════╪═════╣ │\n";
const char kFoot[] =
    "╚═╤══════════════╧════════╧═════╩══╩════════╧════════╩════╧════╧════╧═════╝ │\n"
    "  └─────────────────────────────────────────────────────────────────────────┘\n";
// The right-hand " │" continues the shadow whose corner stands in the head, so a rule must carry
// it as each row does.
const char kSeparator[] = "╟────────────────┼────────┼─────╫──╫────────┼────────╫────┼────┼────┼─────╢ │\n";

// stat.2 as writeLinkStatistic leaves it for records made in this order,
// with the figures given for the first of them.
std::string linkStatisticOf(const std::vector<std::string>& addresses, const std::vector<LinkRecord>& figures = {}) {
  ScratchDir dir;
  startAccounting();
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    LinkRecord* r = findOrCreateLink(addresses[i].c_str());
    // Addresses beyond the given figures still become records and keep the values they were
    // created with.
    if (i >= figures.size()) continue;
    // The assignment below copies the whole struct, address pointer included. Without saving and
    // restoring the pointer, the record would lose its own address text and the row would print
    // that of the figures.
    char* address = r->address;
    *r = figures[i];
    r->address = address;
  }
  writeLinkStatistic();
  // The channel is finished before the file is read, so that the whole report is on disk. EXPECT
  // is used because ASSERT needs a function that returns void.
  EXPECT_TRUE(finishChannel());
  return readFile("stat.2");
}

std::string emptyRow(const std::string& address) {
  // The size is tested before the subtraction because it is unsigned: an address of 19 characters
  // would otherwise wrap to a huge padding.
  return "║" + address + std::string(address.size() < 16 ? 16 - address.size() : 0, ' ') +
         "│00:00:00│00/00║--║       0│       0║   0│   0│   0│ 1200║ │\n";
}

TEST(LinkStatistic, AnEmptyTableHasTheTitleTheHeadAndTheFoot) {
  EXPECT_EQ(linkStatisticOf({}), toReportBytes(std::string(kTitleAndHead) + kFoot));
}

// A thin rule stands between two rows whose zone texts differ as text: the
// head of the split at ":", or the whole address when it has no ":".
TEST(LinkStatistic, SeparatesZonesByTheirText) {
  struct Case {
    std::vector<std::string> addresses;
    std::vector<bool> ruleBefore;  // for each row after the first
  };
  // Zones are not compared as numbers: "2" and "02" are parted. Leading colons are passed over, so
  // "::1:2/2" has the head "1" and stays with "1:1/1", as does the bare "1".
  const Case cases[] = {
      {{"1:2/3", "1:2/4", "2:1/1"}, {false, true}},
      {{"2:1/1", "02:1/2"}, {true}},
      {{"2/3", "2/4"}, {true}},
      {{"", "1:1/1", ":1/1"}, {true, true}},
      {{"1:1/1", "::1:2/2", "1:3/3.4", "1"}, {false, false, false}},
      {{"1:1/1"}, {}},
  };
  for (const Case& c : cases) {
    std::string expected = kTitleAndHead + emptyRow(c.addresses[0]);
    for (std::size_t i = 1; i < c.addresses.size(); ++i) {
      if (c.ruleBefore[i - 1]) expected += kSeparator;
      expected += emptyRow(c.addresses[i]);
    }
    EXPECT_EQ(linkStatisticOf(c.addresses), toReportBytes(expected + kFoot)) << c.addresses[0];
  }
}

// Counters print as unsigned 16-bit numbers, byte counts whole, only the
// maximum is capped, and a value wider than its column widens the row.
TEST(LinkStatistic, RowsShowTheRecordsFigures) {
  // The fifth element stays at its defaults; its row is there for the 19-character address.
  std::vector<LinkRecord> figures(5);
  {
    LinkRecord& r = figures[0];
    // Sessions of -1 print as 65535, and a minimum of -2 as 65534. The ten digits of 3000000000
    // push the row two places wider, and the maximum of 12000 is shown as 9999.
    r.onlineH = 100, r.onlineM = 5, r.onlineS = 9, r.sessions = -1, r.abortedSessions = 2;
    r.passwordFlag = '+', r.protocolFlag = 'Z';
    r.bytesSent = 3000000000.0, r.bytesReceived = 1234.0;
    r.minCps = -2, r.avgCps = 1100, r.maxCps = 12000;
  }
  {
    LinkRecord& r = figures[1];
    // Fractions are cut toward zero: 99999999.9 does not round up into a ninth digit, and -1.5
    // becomes -1. The minimum of 12000 shows that the cap is for the maximum alone.
    r.onlineH = 1, r.onlineM = 2, r.onlineS = 3, r.sessions = 100;
    r.protocolFlag = 'H';
    r.bytesSent = 99999999.9, r.bytesReceived = -1.5;
    r.minCps = 12000, r.avgCps = 299, r.maxCps = 9999;
  }
  {
    LinkRecord& r = figures[2];
    r.sessions = 12, r.abortedSessions = 12, r.protocolFlag = 'J';
    r.bytesReceived = 123456789.0;
    r.minCps = 1, r.avgCps = 3700, r.maxCps = 10000;
  }
  {
    LinkRecord& r = figures[3];
    // The maximum of -5 prints as 65531 and not as 9999, so the cap compares the signed value
    // before it is printed as unsigned.
    r.onlineH = -1, r.onlineM = 30, r.maxCps = -5, r.avgCps = -300;
  }
  EXPECT_EQ(linkStatisticOf({"2:5020/1", "2:5020/2", "2:5020/3", "2:5020/4", "2:5020/5.1234567890"}, figures),
            toReportBytes(std::string(kTitleAndHead) +
                          "║2:5020/1        │100:05:09│65535/02║+Z║3000000000│    1234║65534│1100│9999│ 9600║ │\n"
                          "║2:5020/2        │01:02:03│100/00║-H║99999999│      -1║12000│ 299│9999│ 1200║ │\n"
                          "║2:5020/3        │00:00:00│12/12║-J║       0│123456789║   1│3700│9999│33600║ │\n"
                          "║2:5020/4        │65535:30:00│00/00║--║       0│       0║   0│65236│65531│63136║ │\n"
                          "║2:5020/5.1234567890│00:00:00│00/00║--║       0│       0║   0│   0│   0│ 1200║ │\n" +
                          kFoot));
}

// The rows read the records as a run leaves them: in address order, with
// the figures of all their sessions.
TEST(LinkStatistic, RowsOfARun) {
  ScratchDir dir;
  writeFile("torvex.log",
            "+ 05 Mar 10:00:00 TVXL Connect 9600\n"
            "+ 05 Mar 10:00:01 TVXL Address:2:5020/1\n"
            "+ 05 Mar 10:00:02 TVXL Password\n"
            "+ 05 Mar 10:00:03 TVXL Z-recv 10000b A cps:1000\n"
            "+ 05 Mar 10:30:20 TVXL Session aborted\n"
            "+ 05 Mar 11:00:00 TVXL Connect 9600\n"
            "+ 05 Mar 11:00:01 TVXL Address:1:1/1\n"
            "+ 05 Mar 11:01:00 TVXL Session ok\n"
            "+ 05 Mar 12:00:00 TVXL Connect 9600\n"
            "+ 05 Mar 12:00:01 TVXL Address:2:5020/1\n"
            "+ 05 Mar 12:00:03 TVXL H-sent 30000b B cps:2000\n"
            "+ 05 Mar 12:29:50 TVXL Session ok\n");
  ASSERT_EQ(runTvxsHere().status, kExitSuccess);
  // Time runs from Connect to the end of the session: 30:20 and 29:50 give 01:00:10. The average
  // is weighted by bytes: (10000 * 1000 + 30000 * 2000) / 40000 = 1750. The flags are those of the
  // latest session, hence "-H" although the first had a password and Z.
  std::string stat2 = readFile("stat.2");
  std::string expected = toReportBytes(
      std::string(kTitleAndHead) + "║1:1/1           │00:01:00│01/00║--║       0│       0║   0│   0│   0│ 1200║ │\n" +
      kSeparator + "║2:5020/1        │01:00:10│02/01║-H║   30000│   10000║1000│1750│2000│14400║ │\n" + kFoot);
  // Only the beginning is compared, because a run writes the total statistic behind this table in
  // the same file.
  EXPECT_EQ(stat2.substr(0, expected.size()), expected);
}

}  // namespace
