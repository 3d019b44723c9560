// Runs with the page and the data of the day: the same bytes in every shape
// of a run, the four reports as without them, the same safety as the
// reports. What the two files hold, held against the reports, is
// check_exports.py's.
#include "reports/exports.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "run.h"
#include "support/binary_run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const Exports kBoth = {true, true};

RunResult runWith(const Exports& exports, const RunShape& shape = kTestShapes[0]) {
  std::FILE* console = std::tmpfile();
  std::FILE* errors = std::tmpfile();
  RunResult result;
  result.status = runTvxs(kTestDate, console, errors, shape, exports);
  std::fclose(console);
  std::rewind(errors);
  for (int c = std::fgetc(errors); c != EOF; c = std::fgetc(errors)) result.errors += static_cast<char>(c);
  std::fclose(errors);
  return result;
}

std::vector<std::string> filesOf(const std::vector<const char*>& names) {
  std::vector<std::string> bytes;
  for (const char* name : names) bytes.push_back(fileExists(name) ? readFile(name) : "(none)");
  return bytes;
}

const std::vector<const char*> kFourReports = {"stat.1", "stat.2", "stat.3", "stat.4"};
const std::vector<const char*> kPageAndData = {"stat.html", "stat.json"};

// A day whose rows of the data pass the few megabytes that are handed to
// "stat.json" at a time while the log is read, so that the channel steps
// over to it and back to "stat.1" during the read.
std::string longDay() {
  std::string log;
  char line[96];
  for (int i = 0; i < 70000; ++i) {
    int hour = (i / 60) % 24;
    int minute = i % 60;
    std::snprintf(line, sizeof line, "+ 05 Mar %02d:%02d:00 TVXL Connect 33600/ARQ\r\n", hour, minute);
    log += line;
    std::snprintf(line, sizeof line, ": 05 Mar %02d:%02d:01 TVXL Address:2:%d/%d\r\n", hour, minute, i % 97, i % 5);
    log += line;
    std::snprintf(line, sizeof line, "* 05 Mar %02d:%02d:02 TVXL Z-sent %db F%07d.PKT cps:%d\r\n", hour, minute,
                  100 + i, i, 900 + i % 50);
    log += line;
    std::snprintf(line, sizeof line, "+ 05 Mar %02d:%02d:30 TVXL Session ok\r\n", hour, minute);
    log += line;
  }
  return log;
}

// The rows of the sessions in the data, and those of "stat.1".
void expectARowForEverySession(const std::string& data, const std::string& sessionsReport, std::size_t leastBytes) {
  std::size_t sessions = data.find("\"sessions\": [");
  std::size_t links = data.find("\n],\n\"links\"");
  ASSERT_NE(sessions, std::string::npos);
  ASSERT_NE(links, std::string::npos);
  EXPECT_GE(links - sessions, leastBytes);
  std::size_t rows = 0;
  for (std::size_t at = data.find("\n[", sessions); at < links; at = data.find("\n[", at + 1)) ++rows;
  std::size_t reportRows = 0;
  for (std::size_t at = sessionsReport.find("\r\n\xBA"); at != std::string::npos;
       at = sessionsReport.find("\r\n\xBA", at + 1)) {
    ++reportRows;
  }
  EXPECT_EQ(rows + 1, reportRows) << "a row of the data for each of stat.1 (and its head line)";
}

TEST(Exports, TheSameBytesInEveryShapeAndTheReportsAsWithoutThem) {
  struct Case {
    std::string log;
    std::size_t leastSessionBytes;
    std::size_t leastBlock;  // the shapes tried: blocks no smaller
  };
  // The long day's rows of the sessions are more than the 4 MB that the
  // data hands on at a time during the read.
  const Case cases[] = {{readFile(TVXS_EXAMPLE_LOG), 0, 0}, {longDay(), 4200000, 4096}};
  for (const Case& c : cases) {
    ScratchDir dir;
    writeFile("torvex.log", c.log);
    ASSERT_EQ(runWith(Exports()).status, kExitSuccess);
    const std::vector<std::string> plain = filesOf(kFourReports);
    EXPECT_EQ(filesOf(kPageAndData), std::vector<std::string>(2, "(none)"));
    std::vector<std::string> first;
    for (const RunShape& shape : kTestShapes) {
      if (shape.blockSize < c.leastBlock) continue;
      RunResult run = runWith(kBoth, shape);
      EXPECT_EQ(run.status, kExitSuccess) << run.errors;
      EXPECT_EQ(filesOf(kFourReports), plain) << shape.workers << " workers, blocks of " << shape.blockSize;
      if (first.empty()) first = filesOf(kPageAndData);
      EXPECT_EQ(filesOf(kPageAndData), first) << shape.workers << " workers, blocks of " << shape.blockSize;
    }
    expectARowForEverySession(first[1], plain[0], c.leastSessionBytes);
  }
}

// Also "stat.1", which the channel leaves and comes back to while the long
// day is read: it is named once.
TEST(Exports, OneThatCannotBeWrittenIsNamedAndTheOthersAreReplaced) {
  const std::string sample = readFile(TVXS_EXAMPLE_LOG);
  const std::string day = longDay();
  struct Case {
    const char* failing;
    const std::string& log;
  };
  const Case cases[] = {{"stat.html", sample}, {"stat.json", sample}, {"stat.json", day}, {"stat.1", day}};
  for (const Case& c : cases) {
    const char* failing = c.failing;
    ScratchDir dir;
    writeFile("torvex.log", c.log);
    fs::create_directory(failing);
    RunResult run = runWith(kBoth);
    EXPECT_EQ(run.status, kExitFailure);
    std::string message = std::string("TVXS file write error: cannot write ") + failing + "\n";
    EXPECT_EQ(run.errors.find(message), 0u) << run.errors;
    EXPECT_EQ(run.errors.find(message, 1), std::string::npos) << run.errors;
    EXPECT_TRUE(fs::is_directory(failing));
    for (const char* written : {"stat.1", "stat.2", "stat.3", "stat.4", "stat.html", "stat.json"}) {
      if (std::string(written) == failing) continue;
      EXPECT_TRUE(fs::is_regular_file(written)) << written;
    }
  }
}

TEST(Exports, AMissingLogLeavesThemAsTheyWere) {
  ScratchDir dir;
  writeFile("stat.html", "old page");
  writeFile("stat.json", "old data");
  EXPECT_EQ(runWith(kBoth).status, kExitNoLog);
  EXPECT_EQ(filesOf(kPageAndData), (std::vector<std::string>{"old page", "old data"}));
}

TEST(Exports, AKilledRunsTemporaryFilesAreRemoved) {
  ScratchDir dir;
  writeFile("torvex.log", readFile(TVXS_EXAMPLE_LOG));
  const char* const left[] = {"stat.html.tvxs-a1b2c3", "stat.json.tvxs-zz0099"};
  const char* const kept[] = {"stat.htm.tvxs-a1b2c3", "stat.json.tvxs-a1b2c", "stat.jsonx.tvxs-a1b2c3"};
  for (const char* name : left) writeFile(name, "left");
  for (const char* name : kept) writeFile(name, "kept");
  EXPECT_EQ(runWith(Exports()).status, kExitSuccess);
  for (const char* name : left) EXPECT_FALSE(fileExists(name)) << name;
  for (const char* name : kept) EXPECT_TRUE(fileExists(name)) << name;
}

BinaryRun runWithArguments(const ScratchDir& dir, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.arguments = arguments;
  return runBinary(dir.path(), options);
}

TEST(Exports, TheOptionsAreReadAndHelpAndVersionStillWin) {
  ScratchDir dir;
  writeFile("torvex.log", readFile(TVXS_EXAMPLE_LOG));
  for (const char* request : {"--help", "-V"}) {
    BinaryRun asked = runWithArguments(dir, {"--html", "--json", request});
    EXPECT_EQ(asked.status, kExitSuccess);
    EXPECT_EQ(asked.err, "");
    EXPECT_FALSE(fileExists("stat.html") || fileExists("stat.json") || fileExists("stat.1")) << request;
  }
  BinaryRun run = runWithArguments(dir, {"--json", "--html", "--json", "other"});
  EXPECT_EQ(run.status, kExitSuccess);
  EXPECT_EQ(run.err, "TVXS arguments ignored: \"other\"\n");
  EXPECT_TRUE(fileExists("stat.html") && fileExists("stat.json"));
}

}  // namespace
