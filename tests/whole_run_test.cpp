// Whole runs of tvxs on small logs, checked against report bytes written out
// by hand: each directory under fixtures/ holds a torvex.log and the
// expected reports in readable form (UTF-8, LF line ends).
//
// Every run is made in each shape of kTestShapes: no worker, one, and
// several on blocks so small that lines and pieces cross their edges. The
// reports are the same bytes in every shape, so a run with workers is also
// compared whole with the run of the same log with none.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const char* const kReports[] = {"stat.1", "stat.2", "stat.3", "stat.4"};
const RunShape& kAlone = kTestShapes[0];

std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(TVXS_FIXTURE_DIR)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string fixtureLog(const std::string& fixture) {
  return readFile((fs::path(TVXS_FIXTURE_DIR) / fixture / "torvex.log").string());
}

std::string shapeName(const RunShape& shape) {
  return "Workers" + std::to_string(shape.workers) + "Block" + std::to_string(shape.blockSize);
}

bool isAlone(const RunShape& shape) { return shape.workers == kAlone.workers && shape.blockSize == kAlone.blockSize; }

// What a run leaves: its status, console and error text and the reports.
struct Outcome {
  int status;
  std::string console;
  std::string errors;
  std::string reports[4];
};

// Runs tvxs on `log` in a directory of its own.
Outcome runOn(const std::string& log, const RunShape& shape) {
  ScratchDir dir;
  writeFile("torvex.log", log);
  RunResult result = runTvxsHere(kTestDate, shape);
  Outcome outcome = {result.status, result.console, result.errors, {}};
  for (int i = 0; i < 4; ++i) outcome.reports[i] = readFile(kReports[i]);
  return outcome;
}

// Expects `outcome`, a run of `log` in `shape`, to be byte for byte the run
// of the same log with no worker.
void expectAsAlone(const std::string& log, const RunShape& shape, const Outcome& outcome) {
  if (isAlone(shape)) return;
  Outcome alone = runOn(log, kAlone);
  EXPECT_EQ(outcome.status, alone.status) << shapeName(shape);
  EXPECT_EQ(outcome.console, alone.console) << shapeName(shape);
  EXPECT_EQ(outcome.errors, alone.errors) << shapeName(shape);
  for (int i = 0; i < 4; ++i) {
    // Reports run to megabytes: a difference is named, not printed.
    EXPECT_TRUE(outcome.reports[i] == alone.reports[i]) << kReports[i] << " differs in " << shapeName(shape);
  }
}

// Runs tvxs on `log` in `shape` and compares every report the fixture holds
// with the one the run wrote.
void expectFixtureReports(const std::string& fixture, const std::string& log, const RunShape& shape) {
  fs::path source = fs::path(TVXS_FIXTURE_DIR) / fixture;
  Outcome outcome = runOn(log, shape);
  EXPECT_EQ(outcome.status, kExitSuccess);
  EXPECT_EQ(outcome.console, toReportBytes(kSignOffText));
  EXPECT_EQ(outcome.errors, "");
  for (int i = 0; i < 4; ++i) {
    fs::path expected = source / kReports[i];
    if (!fs::exists(expected)) continue;
    EXPECT_EQ(outcome.reports[i], toReportBytes(readFile(expected.string())))
        << fixture << "/" << kReports[i] << " in " << shapeName(shape);
  }
}

class Fixture : public testing::TestWithParam<std::tuple<std::string, RunShape>> {};

TEST_P(Fixture, WritesTheExpectedReports) {
  const std::string& fixture = std::get<0>(GetParam());
  expectFixtureReports(fixture, fixtureLog(fixture), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Logs, Fixture,
                         testing::Combine(testing::ValuesIn(fixtureNames()), testing::ValuesIn(kTestShapes)),
                         [](const testing::TestParamInfo<std::tuple<std::string, RunShape>>& param) {
                           return std::get<0>(param.param) + "_" + shapeName(std::get<1>(param.param));
                         });

class WholeRun : public testing::TestWithParam<RunShape> {
 protected:
  // The run of `log` in the test's shape, checked to be that of no worker.
  Outcome run(const std::string& log) {
    Outcome outcome = runOn(log, GetParam());
    expectAsAlone(log, GetParam(), outcome);
    return outcome;
  }

  std::string stat1Of(const std::string& log) {
    Outcome outcome = run(log);
    EXPECT_EQ(outcome.status, kExitSuccess);
    return outcome.reports[0];
  }
};

std::string statusLines(std::size_t bytes) {
  const std::string line = "+ 05 Mar 12:00:00 TVXL Remote system: a status line that changes nothing\n";
  std::string lines;
  while (lines.size() < bytes) lines += line;
  return lines;
}

// The log of fixture ctrl_z with status lines after each of its lines up to
// the 0x1A, which then stands about 3 MiB in, far behind the first fill of
// a read buffer and behind thousands of small blocks; behind it, what
// follows it there, repeated among more status lines over 4 MiB. The 0x1A
// ends the whole log, so the reports are the fixture's.
TEST_P(WholeRun, CtrlZFarIntoTheLogEndsTheWholeLog) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::string small = fixtureLog("ctrl_z");
  const std::size_t ctrlZ = small.find('\x1A');
  ASSERT_TRUE(ctrlZ != std::string::npos && ctrlZ > 0 && small[ctrlZ - 1] == '\n');  // it follows a whole line
  const std::string before = small.substr(0, ctrlZ);
  const std::string gap =
      statusLines(3 * kMiB / static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')));
  std::string log;
  for (std::size_t start = 0; start < before.size();) {
    std::size_t end = before.find('\n', start) + 1;
    log += before.substr(start, end - start) + gap;
    start = end;
  }
  log += '\x1A';
  const std::string later = small.substr(ctrlZ + 1) + statusLines(64 * 1024);
  for (std::size_t i = 0; i < 4 * kMiB / later.size(); ++i) log += later;
  expectFixtureReports("ctrl_z", log, GetParam());
}

const char kHead[] =
    "\n               ■ Daily Sessions Statistic on 05 Mar 2026 ■\n\n"
    "╔════════════════╤═════╦═══════════════════╦════════╤════════╦═════╦══════╗\n"
    "║ Address        │Flags║ Start-Finish Time ║ Sended │Received║AvCPS║ Baud ╟─┐\n"
    "╠════════════════╪═════╬═══════════════════╬════════╪════════╬═════╬══════╣ │\n";
const char kFoot[] =
    "╚═╤══════════════╧═════╩═══════════════════╩════════╧════════╩═════╩══════╝ │\n"
    "  └─────────────────────────────────────────────────────────────────────────┘\n";

std::string stat1With(const std::string& rows) { return toReportBytes(kHead + rows + kFoot + kSignOffText); }

TEST_P(WholeRun, Stat1RowsInLogOrder) {
  std::string log =
      "+ 05 Mar 14:00:00 TVXL Ring\n"
      "+ 05 Mar 14:02:11 TVXL Connect 33600/ARQ/V34\n"
      "+ 05 Mar 14:02:15 TVXL Address:2:5020/1.3\n"
      "+ 05 Mar 14:02:16 TVXL Password protected\n"
      "+ 05 Mar 14:03:00 TVXL Z-sent 2000b OUT.PKT cps:1000\n"
      "+ 05 Mar 14:04:00 TVXL Z-recv 6000b IN.PKT cps:3000\n"
      "+ 05 Mar 14:05:30 TVXL Session ok\n"
      "+ 05 Mar 23:50:10 TVXL Connect\n"
      "+ 05 Mar 00:05:00 TVXL Session aborted\n"
      "+ 05 Mar 10:00:00 TVXL Dialing 1:1/1\n"
      "+ 05 Mar 10:00:05 TVXL Connect 2400\n"
      "+ 05 Mar 10:00:06 TVXL Address:1:1/1\n"
      "+ 05 Mar 10:00:07 TVXL Connect 2400\n"
      "+ 05 Mar 10:01:00 TVXL H-recv 3000000000b BIG cps:100\n"
      "+ 05 Mar 10:02:00 TVXL Session ok\n"
      "+ 05 Mar 10:05:00 TVXL Connect 9600\n";  // never closes
  EXPECT_EQ(stat1Of(log),
            stat1With("║2:5020/1.3      │ +<Z ║ 14:02:11-14:05:30 ║    2000│    6000║ 2500║ 33600║ │\n"
                      "║                │ -i- ║ 23:50:10-24:05:00 ║       0│       0║    0║     0║ │\n"
                      "║                │ ->H ║ 10:00:07-10:02:00 ║       0│-1294967296║  100║  2400║ │\n"));
}

TEST_P(WholeRun, EmptyLogWritesEmptyReports) { EXPECT_EQ(stat1Of(""), stat1With("")); }

TEST_P(WholeRun, LineEndsCtrlZAndOverlongLinesReadAsDosText) {
  const std::string lf = "+ 05 Mar 14:02:11 TVXL Connect 9600\n+ 05 Mar 14:05:00 TVXL Session ok\n";
  const std::string row = "║                │ -<- ║ 14:02:11-14:05:00 ║       0│       0║    0║  9600║ │\n";
  EXPECT_EQ(stat1Of("+ 05 Mar 14:02:11 TVXL Connect 9600\r\n+ 05 Mar 14:05:00 TVXL Session ok\r\n"), stat1With(row));
  EXPECT_EQ(stat1Of("+ 05 Mar 14:02:11 TVXL Connect 9600\n+ 05 Mar 14:05:00 TVXL Session ok"), stat1With(row));
  EXPECT_EQ(stat1Of(lf + "\x1A" + lf), stat1With(row));
  EXPECT_EQ(stat1Of(lf + "\x1A"), stat1With(row));
  // An overlong line: its second piece stands as a line of its own.
  std::string padding(79 - 35, 'x');
  std::string overlong = "+ 05 Mar 14:00:00 TVXL Event " + padding + "y 09:00:00 Connect 2400 \n";
  EXPECT_EQ(stat1Of(overlong.substr(0, 23) + overlong.substr(23) + lf), stat1With(row));
}

TEST_P(WholeRun, ANulEndsTheTextOfItsPiece) {
  std::string log = std::string("+ 05 Mar 14:02:11 TVXL Connect 9600\n") + "+ 05 Mar 14:03:00 TVXL Address:1:1/1" +
                    std::string(1, '\0') + "junk\n" + "+ 05 Mar 14:05:00 TVXL Session ok\n";
  std::string stat1 = stat1Of(log);
  EXPECT_NE(stat1.find("\xBA"
                       "1:1/1           \xB3"),
            std::string::npos);
}

TEST_P(WholeRun, LogBytesReachTheReportsUnchanged) {
  std::string log =
      "+ 05 Mar 14:02:11 TVXL Connect 9600\n+ 05 Mar 14:02:12 TVXL Address:2:5020/\xB0\xE9\xFF\n"
      "+ 05 Mar 14:03:00 TVXL Z-recv 10b F\xC9\xCD.PKT cps:100\n+ 05 Mar 14:05:00 TVXL Session ok\n";
  Outcome outcome = run(log);
  ASSERT_EQ(outcome.status, kExitSuccess);
  EXPECT_NE(outcome.reports[0].find("2:5020/\xB0\xE9\xFF"), std::string::npos);
  EXPECT_NE(outcome.reports[1].find("2:5020/\xB0\xE9\xFF"), std::string::npos);
  EXPECT_NE(outcome.reports[3].find("F\xC9\xCD.PKT"), std::string::npos);
}

TEST_P(WholeRun, ByteCountsPast32BitsAndLongAddressesArePrintedWhole) {
  std::string address = "2:5020/1234.5678901234567890123";
  std::string log = "+ 05 Mar 14:02:11 TVXL Connect 33600\n+ 05 Mar 14:02:12 TVXL Address:" + address + "\n" +
                    "+ 05 Mar 14:03:00 TVXL H-recv 2000000000b A cps:3000\n"
                    "+ 05 Mar 14:04:00 TVXL H-recv 2000000000b B cps:3000\n+ 05 Mar 14:05:00 TVXL Session ok\n";
  EXPECT_EQ(stat1Of(log),
            stat1With("║" + address + "│ -<H ║ 14:02:11-14:05:00 ║       0│4000000000║ 3000║ 33600║ │\n"));
}

TEST_P(WholeRun, EveryAddressPastTheFirst128IsAccounted) {
  std::string log;
  for (int i = 0; i < 200; ++i) {
    log += "+ 05 Mar 10:00:00 TVXL Connect 9600\n+ 05 Mar 10:00:01 TVXL Address:1:1/" + std::to_string(i) +
           "\n+ 05 Mar 10:00:02 TVXL Z-recv 10b F" + std::to_string(i) +
           " cps:100\n+ 05 Mar 10:01:00 TVXL Session ok\n";
  }
  Outcome outcome = run(log);
  ASSERT_EQ(outcome.status, kExitSuccess);
  const std::string& stat2 = outcome.reports[1];
  EXPECT_NE(stat2.find("\xBA"
                       "1:1/199         \xB3"),
            std::string::npos);
  EXPECT_NE(stat2.find("Sessions, ##   \xBA     200\xBA"), std::string::npos);
  EXPECT_NE(outcome.reports[2].find("\xBA"
                                    "1:1/150             \xBA"),
            std::string::npos);
  EXPECT_NE(outcome.reports[3].find("F199"), std::string::npos);
}

TEST_P(WholeRun, SampleLogGivesFourCompleteReports) {
  Outcome outcome = run(readFile(TVXS_EXAMPLE_LOG));
  ASSERT_EQ(outcome.status, kExitSuccess);
  const char* titles[] = {"Daily Sessions Statistic", "Daily Link Statistic", "Daily Sessions Graph",
                          "Daily Sessions Graph"};
  std::string signOff = toReportBytes(kSignOffText);
  for (int i = 0; i < 4; ++i) {
    const std::string& report = outcome.reports[i];
    EXPECT_NE(report.find(titles[i]), std::string::npos) << kReports[i];
    ASSERT_GT(report.size(), signOff.size());
    EXPECT_EQ(report.substr(report.size() - signOff.size()), signOff) << kReports[i];
    EXPECT_EQ(report.find('\n'), report.find("\r\n") + 1) << kReports[i];
  }
  EXPECT_NE(outcome.reports[1].find("Total Sessions Statistic"), std::string::npos);
  EXPECT_NE(outcome.reports[2].find("Daily Busy Graph"), std::string::npos);
  EXPECT_NE(outcome.reports[0].find("24:"), std::string::npos);  // the session across midnight
}

// The sample day before and after a session of 10000 files: several blocks
// of every size, and a transfer list longer than one segment of "stat.4",
// so that its segments are formatted side by side.
TEST_P(WholeRun, LongTransferListsAcrossManyBlocksGiveTheSameReports) {
  const std::string day = readFile(TVXS_EXAMPLE_LOG);
  std::string log = day + "+ 14 Nov 09:00:00 TVXL Connect 33600\n+ 14 Nov 09:00:01 TVXL Address:2:5049/12\n";
  for (int i = 0; i < 10000; ++i) {
    log += std::string("* 14 Nov 09:10:00 TVXL ") + (i % 3 == 0 ? "Z-sent " : "H-recv ") + std::to_string(1000 + i) +
           "b F" + std::to_string(i) + ".PKT cps:" + std::to_string(i % 4000) + "\n";
  }
  log += "+ 14 Nov 11:00:00 TVXL Session ok\n" + day;
  Outcome outcome = run(log);
  ASSERT_EQ(outcome.status, kExitSuccess);
  const std::string& stat4 = outcome.reports[3];
  EXPECT_GT(std::count(stat4.begin(), stat4.end(), '\n'), 6666);
  EXPECT_NE(stat4.find("F9999.PKT"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Shapes, WholeRun, testing::ValuesIn(kTestShapes),
                         [](const testing::TestParamInfo<RunShape>& param) { return shapeName(param.param); });

}  // namespace
