#include "run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "intake/log_reader.h"
#include "support/test_support.h"

namespace {

const char* const kReports[] = {"stat.1", "stat.2", "stat.3", "stat.4"};

std::string shapeName(const RunShape& shape) {
  return std::to_string(shape.workers) + " workers, blocks of " + std::to_string(shape.blockSize);
}

struct Reports {
  int status;
  std::string console;
  std::string errors;
  std::string files[4];
};

Reports collect(const RunResult& result) {
  Reports reports{result.status, result.console, result.errors, {}};
  for (int i = 0; i < 4; ++i) reports.files[i] = readFile(kReports[i]);
  return reports;
}

// A run on `log` in a directory of its own.
Reports reportsOf(const std::string& log, const RunShape& shape = kTestShapes[0]) {
  ScratchDir dir;
  writeFile("torvex.log", log);
  return collect(runTvxsHere(kTestDate, shape));
}

void expectSameReports(const Reports& got, const Reports& expected, const std::string& what) {
  EXPECT_EQ(got.status, expected.status) << what;
  EXPECT_EQ(got.console, expected.console) << what;
  EXPECT_EQ(got.errors, expected.errors) << what;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(got.files[i] == expected.files[i]) << what << ": " << kReports[i];
}

const char kStat1Head[] =
    "\n               ■ Daily Sessions Statistic on 05 Mar 2026 ■\n\n"
    "╔════════════════╤═════╦═══════════════════╦════════╤════════╦═════╦══════╗\n"
    "║ Address        │Flags║ Start-Finish Time ║ Sended │Received║AvCPS║ Baud ╟─┐\n"
    "╠════════════════╪═════╬═══════════════════╬════════╪════════╬═════╬══════╣ │\n";
const char kStat1Foot[] =
    "╚═╤══════════════╧═════╩═══════════════════╩════════╧════════╩═════╩══════╝ │\n"
    "  └─────────────────────────────────────────────────────────────────────────┘\n";

// ------------------------------------------------------ logs that are not

void writeOldReports() {
  for (const char* name : kReports) writeFile(name, std::string("old ") + name);
}

void expectOpenFailure(const RunResult& result, const std::string& reason, const std::string& what) {
  EXPECT_EQ(result.status, kExitNoLog) << what;
  EXPECT_EQ(result.console, toReportBytes(std::string(kSignOffText) + "TVXS file open error: cannot open log file\n"))
      << what;
  EXPECT_EQ(result.errors, causeLine("torvex.log", reason)) << what;
  EXPECT_FALSE(fileExists("stat.1")) << what;
  EXPECT_FALSE(fileExists("stat.2")) << what;
  EXPECT_EQ(readFile("stat.3"), "old stat.3") << what;
  EXPECT_EQ(readFile("stat.4"), "old stat.4") << what;
}

TEST(Run, AMissingLogIsNamedAndRemovesStat1AndStat2Only) {
  for (const RunShape& shape : kTestShapes) {
    ScratchDir dir;
    writeOldReports();
    expectOpenFailure(runTvxsHere(kTestDate, shape), "No such file or directory", shapeName(shape));
  }
  ScratchDir dir;  // with no reports left from before either
  RunResult result = runTvxsHere();
  EXPECT_EQ(result.status, kExitNoLog);
  EXPECT_FALSE(fileExists("stat.1") || fileExists("stat.2") || fileExists("stat.3") || fileExists("stat.4"));
}

TEST(Run, ALogThatIsADirectoryCannotBeOpened) {
  for (const RunShape& shape : kTestShapes) {
    ScratchDir dir;
    writeOldReports();
    std::filesystem::create_directory("torvex.log");
    expectOpenFailure(runTvxsHere(kTestDate, shape), "Is a directory", shapeName(shape));
  }
}

TEST(Run, AnEmptyLogWritesEmptyReports) {
  Reports empty = reportsOf("");
  EXPECT_EQ(empty.status, kExitSuccess);
  EXPECT_EQ(empty.console, toReportBytes(kSignOffText));
  EXPECT_EQ(empty.errors, "");
  EXPECT_EQ(empty.files[0], toReportBytes(std::string(kStat1Head) + kStat1Foot + kSignOffText));
  EXPECT_EQ(
      empty.files[3],
      toReportBytes(std::string("\n                  ■ Daily Sessions Graph on 05 Mar 2026 ■\n\n") + kSignOffText));
  EXPECT_NE(empty.files[1].find(toReportBytes("║Sessions, ##   ║       0║       0│               ║")),
            std::string::npos);
  EXPECT_NE(empty.files[2].find(toReportBytes("Daily Busy Graph")), std::string::npos);
  // Logs whose reading gives no character are empty logs too, for every
  // shape of a run.
  const std::string alsoEmpty[] = {"\x1A", "\x1A+ 05 Mar 10:00:00 TVXL Connect 9600\n", "\r", "\r\r\r\x1A\n"};
  for (const RunShape& shape : kTestShapes) {
    expectSameReports(reportsOf("", shape), empty, "empty, " + shapeName(shape));
    for (const std::string& log : alsoEmpty) expectSameReports(reportsOf(log, shape), empty, shapeName(shape));
  }
}

// ------------------------------------------------------------ the layout

// A session in each layout: the one of the layout the first line chose
// gives the only row of stat.1.
const char kLongSession[] = "+ 05 Mar 10:00:00 TVXL Connect 2400\n+ 05 Mar 10:05:00 TVXL Session ok\n";
const char kShortSession[] = "+ 11:00:00 Connect 9600\n+ 11:05:00 Session ok\n";
const char kLongRow[] = "║                │ -<- ║ 10:00:00-10:05:00 ║       0│       0║    0║  2400║ │\n";
const char kShortRow[] = "║                │ -<- ║ 11:00:00-11:05:00 ║       0│       0║    0║  9600║ │\n";

TEST(Run, TheFirstLineChoosesTheLayout) {
  struct Case {
    std::string firstLine;  // with its line end
    bool longLayout;
  };
  const Case cases[] = {
      {"+ 05 Mar 14:02:11 TVXL Connect 9600/ARQ\n", true},
      {"+ 05 Mar 14:02:11 TVXL Begin\r\n", true},
      {"+ 05 Mar 14:02:11 TVXL\n", false},  // the newline is still part of word 4
      {"+ 05 Mar 14:02:11 TVXL\r\n", false},
      {"+ 05 Mar 14:02:11 TVXL \n", true},
      {std::string("+ 05 Mar 14:02:11 TVXL\0 junk\n", 29), true},  // the text ends at the NUL
      {"+ 05 Mar 14:02:11 TVXLX Connect\n", false},
      {"+ 05 Mar 14:02:11 tvxl Connect\n", false},
      {"+ 05 Mar 14:02:11 TV\rXL Connect\n", true},  // the CR is dropped first
      {" + 05 Mar 14:02:11 TVXL Connect\n", true},   // a leading space belongs to word 0
      {"  + 05 Mar 14:02:11 TVXL Connect\n", false},
      {"+  05 Mar  14:02:11 TVXL Connect\n", true},  // runs of spaces separate like one
      {"+ 05 Mar 14:02:11 TVXL" + std::string(70, 'x') + "\n", false},
      // The first piece of a line of 79 characters or more ends without its
      // newline; one of 78 keeps it.
      {std::string(58, 'x') + " 05 Mar 14:02:11 TVXL\n", true},
      {std::string(57, 'x') + " 05 Mar 14:02:11 TVXL\n", false},
      {std::string(58, 'x') + " 05 Mar 14:02:11 TVXL and more\n", true},
      {"\n", false},
      {"+ 14:02:11 Connect 9600/ARQ\n", false},
  };
  for (const Case& c : cases) {
    Reports reports = reportsOf(c.firstLine + kLongSession + kShortSession);
    EXPECT_EQ(reports.status, kExitSuccess);
    EXPECT_EQ(reports.files[0], toReportBytes(std::string(kStat1Head) + (c.longLayout ? kLongRow : kShortRow) +
                                              kStat1Foot + kSignOffText))
        << c.firstLine;
  }
}

// The first line is dispatched like every other line once the layout is
// chosen.
TEST(Run, TheFirstLineIsAlsoDispatched) {
  Reports reports = reportsOf("+ 05 Mar 10:00:00 TVXL Connect 2400\n+ 05 Mar 10:05:00 TVXL Session ok");
  EXPECT_EQ(reports.files[0], toReportBytes(std::string(kStat1Head) + kLongRow + kStat1Foot + kSignOffText));
  reports = reportsOf("+ 11:00:00 Connect 9600\n+ 11:05:00 Session ok\n");
  EXPECT_EQ(reports.files[0], toReportBytes(std::string(kStat1Head) + kShortRow + kStat1Foot + kSignOffText));
}

// --------------------------------------------------------- a failing read
//
// Through the reader's seam: the stand-in reads the log, unbuffered, until
// its budget is spent and then points the stream's descriptor at a
// directory, so the next read fails for real and sets the stream's error
// indicator, as a failing disk would.

std::size_t g_readBudget = 0;
int g_directory = -1;
std::FILE* g_unbuffered = nullptr;

std::size_t readThenFail(void* buffer, std::size_t size, std::size_t count, std::FILE* file) {
  if (file != g_unbuffered) {
    std::setvbuf(file, nullptr, _IONBF, 0);
    g_unbuffered = file;
  }
  std::size_t want = count < g_readBudget ? count : g_readBudget;
  std::size_t got = want == 0 ? 0 : std::fread(buffer, size, want, file);
  g_readBudget -= got;
  if (got == count) return got;
  dup2(g_directory, fileno(file));
  return got + std::fread(static_cast<char*>(buffer) + got, size, count - got, file);
}

Reports reportsWithReadErrorAfter(const std::string& log, std::size_t budget, const RunShape& shape) {
  ScratchDir dir;
  writeFile("torvex.log", log);
  g_readBudget = budget;
  g_unbuffered = nullptr;
  g_directory = open(".", O_RDONLY | O_DIRECTORY);
  LogReadFunction plain = g_logRead;
  g_logRead = readThenFail;
  RunResult result = runTvxsHere(kTestDate, shape);
  g_logRead = plain;
  close(g_directory);
  return collect(result);
}

std::string sessionsLog(int sessions) {
  std::string log;
  for (int i = 0; i < sessions; ++i) {
    std::string minute = std::to_string(10 + i % 50);
    log += "+ 05 Mar 10:" + minute + ":00 TVXL Connect 9600/ARQ\r\n";
    log += "+ 05 Mar 10:" + minute + ":01 TVXL Address:2:5020/" + std::to_string(i % 7) + "\r\n";
    log += "+ 05 Mar 10:" + minute + ":02 TVXL Z-recv 1000b F" + std::to_string(i) + ".PKT cps:1000\r\n";
    log += "+ 05 Mar 10:" + minute + ":30 TVXL Session ok\r\n";
  }
  return log;
}

// The reports of the bytes read before the failure, as if the log ended
// there, whether it fails at a line end, inside a line or inside a
// session, and a status that says the log was not read whole.
TEST(Run, AReadErrorPartWayGivesTheReportsOfTheBytesReadSoFar) {
  const std::string log = sessionsLog(300);
  std::size_t sessionEnd = log.find("Session ok\r\n", log.size() / 2) + 12;
  const std::size_t budgets[] = {1, 30, sessionEnd, sessionEnd + 5, sessionEnd + 50, log.size() - 1};
  for (std::size_t budget : budgets) {
    Reports expected = reportsOf(log.substr(0, budget));
    ASSERT_EQ(expected.status, kExitSuccess);
    expected.status = kExitFailure;
    expected.errors = "TVXS file read error: cannot read log file\n" + causeLine("torvex.log", "Is a directory");
    for (const RunShape& shape : kTestShapes) {
      expectSameReports(reportsWithReadErrorAfter(log, budget, shape), expected,
                        "after " + std::to_string(budget) + " bytes, " + shapeName(shape));
    }
  }
}

// ------------------------------------------------------ shapes of a run

// A log of every shape of line: both line ends, overlong lines whose later
// pieces hold events, CRs and NULs inside lines, pieces of exactly 79
// characters, sessions cut off by the next Connect and one never closed,
// and a last line without a newline.
std::string mixedLog(unsigned seed) {
  std::mt19937 rng(seed);
  std::string log;
  auto time = [&rng] {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(rng() % 24),
                  static_cast<unsigned>(rng() % 60), static_cast<unsigned>(rng() % 60));
    return std::string(text);
  };
  auto line = [&](const std::string& rest) {
    std::string text = "+ 05 Mar " + time() + " TVXL " + rest;
    switch (rng() % 12) {
      case 0: text = text.substr(0, 20) + "\r" + text.substr(20); break;
      case 1: text += std::string(1, '\0') + "after a NUL"; break;
      case 2: {
        // A first piece of 79 characters: the event is the next piece.
        std::string first = "+ 05 Mar " + time() + " TVXL Event ";
        text = first + std::string(kPieceMax - first.size(), 'p') + text;
        break;
      }
      case 3: text += std::string(rng() % 200, 'w'); break;
      default: break;
    }
    log += text + (rng() % 3 == 0 ? "\r\n" : "\n");
  };
  for (int session = 0; session < 600; ++session) {
    if (rng() % 4 == 0) line(rng() % 2 == 0 ? "Dialing 1:1/1" : "Ring");
    line("Connect " + std::to_string(rng() % 40000) + "/ARQ");
    line("Address:" + std::to_string(1 + rng() % 3) + ":" + std::to_string(rng() % 500) + "/" +
         std::to_string(rng() % 20));
    if (rng() % 5 == 0) line("Password");
    for (auto i = rng() % 6; i > 0; --i) {
      line(std::string(1, "JHZ"[rng() % 3]) + (rng() % 2 == 0 ? "-recv " : "-sent ") + std::to_string(rng() % 100000) +
           "b F" + std::to_string(rng()) + " cps:" + std::to_string(rng() % 4000));
    }
    if (rng() % 10 != 0) line(rng() % 7 == 0 ? "Session aborted" : "Session ok");
  }
  line("Connect 9600");
  log += "+ 05 Mar 23:59:00 TVXL Session ok";
  return log;
}

TEST(Run, EveryShapeOfARunWritesTheSameReports) {
  for (unsigned seed : {1u, 2u}) {
    std::string log = mixedLog(seed);
    Reports expected = reportsOf(log, kTestShapes[0]);
    ASSERT_EQ(expected.status, kExitSuccess);
    ASSERT_GT(std::count(expected.files[0].begin(), expected.files[0].end(), '\n'), 400);
    for (const RunShape& shape : kTestShapes) expectSameReports(reportsOf(log, shape), expected, shapeName(shape));
    expectSameReports(reportsOf(log, defaultRunShape()), expected, "the default shape");
  }
}

TEST(Run, RunsRepeatInOneProcessWithTheSameBytes) {
  ScratchDir dir;
  writeFile("torvex.log", mixedLog(3));
  Reports first = collect(runTvxsHere(kTestDate, kTestShapes[2]));
  ASSERT_EQ(first.status, kExitSuccess);
  writeFile("torvex.log", "");
  ASSERT_EQ(runTvxsHere().status, kExitSuccess);
  writeFile("torvex.log", mixedLog(3));
  expectSameReports(collect(runTvxsHere(kTestDate, kTestShapes[2])), first, "again");
}

// Every report title carries the date of the run.
TEST(Run, TitlesCarryTheDateOfTheRun) {
  ScratchDir dir;
  writeFile("torvex.log", "");
  ASSERT_EQ(runTvxsHere(RunDate{1999, 12, 31}).status, kExitSuccess);
  EXPECT_NE(readFile("stat.1").find("Daily Sessions Statistic on 31 Dec 1999"), std::string::npos);
  EXPECT_NE(readFile("stat.2").find("Daily Link Statistic on 31 Dec 1999"), std::string::npos);
  EXPECT_NE(readFile("stat.2").find("Total Sessions Statistic on 31 Dec 1999"), std::string::npos);
  EXPECT_NE(readFile("stat.3").find("Daily Sessions Graph on 31 Dec 1999"), std::string::npos);
  EXPECT_NE(readFile("stat.3").find("Daily Busy Graph on 31 Dec 1999"), std::string::npos);
  EXPECT_NE(readFile("stat.4").find("Daily Sessions Graph on 31 Dec 1999"), std::string::npos);
}

}  // namespace
