// The system failing around a run rather than its log, on the real tvxs
// binary in a scratch directory: too few descriptors, closed standard
// descriptors, a report that is a pipe without a reader, a log that is a
// pipe without a writer, the lock held by another process (also where the
// directory may be written but not read), and memory that runs out at any
// allocation from the program's static start-up on (a preloaded library
// that makes allocations fail). Whatever fails, no report is lost: each is
// the old one or the new one, whole, and no temporary file stays.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "run.h"
#include "support/binary_run.h"
#include "support/sanitizers.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kLockFailed =
    std::string("TVXS lock error: cannot lock this directory; the reports are left as they were\n") +
    causeLine(".", "Too many open files");
const char kWaiting[] = "TVXS waiting for another run in this directory\n";
const char kConsoleLost[] = "TVXS console write error: cannot write standard output\n";

void writeOldReports() {
  for (int i = 1; i <= 4; ++i) writeFile("stat." + std::to_string(i), "old " + std::to_string(i));
}

bool isOld(int report) { return readFile(kReports[report]) == "old " + std::to_string(report + 1); }

// The names in the current directory other than the log, the reports and
// the lock file.
std::set<std::string> otherNames() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
  names.erase("torvex.log");
  names.erase("stat.lck");
  for (const char* report : kReports) names.erase(report);
  return names;
}

std::string firstOf(const std::set<std::string>& names) { return names.empty() ? "" : *names.begin(); }

// ------------------------------------------------------------ descriptors

// With too few descriptors the run fails where it runs out, and each
// report that it could not write keeps its old version: with one free
// (the least the loader needs) the lock cannot be taken after the log is
// opened, with two no report file can be made (each stays open until the
// renames), and so on, one more report written for each descriptor more.
// The log's own open is tried in process (run_test.cpp).
TEST(SystemFaults, TooFewDescriptorsLeaveEveryReportOldOrNew) {
#ifdef TVXS_UNDER_ASAN
  GTEST_SKIP() << "the checks of UndefinedBehaviorSanitizer, built in with AddressSanitizer, need descriptors of "
                  "their own";
#endif
  const std::string log = busyLog(3);
  Reports fresh = plainRun(log);
  for (rlim_t limit = 4; limit <= 9; ++limit) {
    ScratchDir dir;
    writeFile("torvex.log", log);
    writeOldReports();
    RunOptions options;
    options.openFiles = limit;
    BinaryRun run = runBinary(dir.path(), options);
    std::string where = "with " + std::to_string(limit) + " descriptors";
    std::string expectedErrors;
    int written = 0;
    if (limit == 4) {
      expectedErrors = kLockFailed;
    } else {
      written = static_cast<int>(limit) - 5;
      for (int i = written; i < 4; ++i) expectedErrors += writeErrorFor(kReports[i], "Too many open files");
    }
    EXPECT_EQ(run.status, written == 4 ? kExitSuccess : kExitFailure) << where;
    EXPECT_EQ(run.err, expectedErrors) << where;
    EXPECT_EQ(run.out, signOff()) << where;
    for (int i = 0; i < 4; ++i) {
      if (i < written) {
        EXPECT_EQ(readFile(kReports[i]), fresh.bytes[i]) << where << ": " << kReports[i];
      } else {
        EXPECT_TRUE(isOld(i)) << where << ": " << kReports[i];
      }
    }
    EXPECT_TRUE(otherNames().empty()) << where << ": " << firstOf(otherNames());
  }
}

// Closed standard descriptors are taken by nothing the run opens: the
// reports hold only their own bytes, and a console that is closed is one
// that cannot be written.
TEST(SystemFaults, ClosedStandardDescriptorsAreNotTakenByAReport) {
  const std::string log = busyLog(3);
  Reports fresh = plainRun(log);
  struct Case {
    std::vector<int> closed;
    bool errorsSeen;
  };
  const Case cases[] = {{{0, 1, 2}, false}, {{1}, true}, {{1, 2}, false}, {{0}, true}};
  for (const Case& c : cases) {
    ScratchDir dir;
    writeFile("torvex.log", log);
    fs::create_directory("stat.3");  // a report that fails, so that there is an error to write
    RunOptions options;
    options.closedDescriptors = c.closed;
    BinaryRun run = runBinary(dir.path(), options);
    std::string where = "closed:";
    for (int fd : c.closed) where += " " + std::to_string(fd);
    EXPECT_EQ(run.status, kExitFailure) << where;
    for (int i : {0, 1, 3}) EXPECT_EQ(readFile(kReports[i]), fresh.bytes[i]) << where << ": " << kReports[i];
    bool consoleClosed = std::find(c.closed.begin(), c.closed.end(), 1) != c.closed.end();
    if (c.errorsSeen) {
      EXPECT_EQ(run.err, writeErrorFor("stat.3", "Is a directory") + (consoleClosed ? kConsoleLost : "")) << where;
    }
    if (!consoleClosed) {
      EXPECT_EQ(run.out, signOff()) << where;
    }
    EXPECT_TRUE(otherNames().empty()) << where << ": " << firstOf(otherNames());
  }
}

// ------------------------------------------------------------------ pipes

// A report that is a pipe no one reads is that report's write failure at
// once; the run neither waits for a reader nor holds the lock meanwhile.
TEST(SystemFaults, AReportThatIsAPipeWithoutAReaderFailsThatReportOnly) {
  const std::string log = busyLog(3);
  Reports fresh = plainRun(log);
  ScratchDir dir;
  writeFile("torvex.log", log);
  ASSERT_EQ(mkfifo("stat.3", 0600), 0);
  RunOptions options;
  options.timeoutSeconds = 60;
  BinaryRun run = runBinary(dir.path(), options);
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_EQ(run.err, writeErrorFor("stat.3", "No such device or address; no process reads this named pipe"));
  struct stat info;
  EXPECT_TRUE(lstat("stat.3", &info) == 0 && S_ISFIFO(info.st_mode));
  for (int i : {0, 1, 3}) EXPECT_EQ(readFile(kReports[i]), fresh.bytes[i]) << kReports[i];
}

bool lockIsFree(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) close(fd);
  return free;
}

// A run that waits for the writer of a log that is a pipe holds no lock:
// other runs in the directory are not held up behind it.
TEST(SystemFaults, ARunWaitingForAPipeLogHoldsNoLock) {
  const std::string log = busyLog(3);
  Reports fresh = plainRun(log);
  ScratchDir dir;
  ASSERT_EQ(mkfifo("torvex.log", 0600), 0);
  StartedBinary waiting(dir.path(), {});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(lockIsFree(dir.path()));
  {
    // Without blocking: a run that is not there to read fails the case.
    int writer = open("torvex.log", O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0) << "the run is not reading the log";
    ASSERT_EQ(fcntl(writer, F_SETFL, 0), 0);
    EXPECT_EQ(write(writer, log.data(), log.size()), static_cast<ssize_t>(log.size()));
    close(writer);
  }
  BinaryRun run = waiting.finish();
  EXPECT_EQ(run.status, kExitSuccess) << run.err;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(readFile(kReports[i]), fresh.bytes[i]) << kReports[i];
}

// -------------------------------------------------------------- the lock

// A run behind another says so once, after about a second, and goes on
// when the other is done.
TEST(SystemFaults, ARunThatWaitsForTheLockSaysSoOnce) {
  const std::string log = busyLog(3);
  Reports fresh = plainRun(log);
  ScratchDir dir;
  writeFile("torvex.log", log);
  writeOldReports();
  LockHolder other(dir.path());
  StartedBinary waiting(dir.path(), {});
  std::this_thread::sleep_for(std::chrono::milliseconds(1800));
  EXPECT_TRUE(isOld(0)) << "the run did not wait";
  other.release();
  BinaryRun run = waiting.finish();
  EXPECT_EQ(run.status, kExitSuccess);
  EXPECT_EQ(run.err, kWaiting);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(readFile(kReports[i]), fresh.bytes[i]) << kReports[i];
}

bool directoryNotReadable() { return access(".", R_OK) != 0 && access(".", W_OK | X_OK) == 0; }

// Where the directory may be written but not read, the lock is a file in
// it, which two runs share as they would the directory.
TEST(SystemFaults, AWriteOnlyDirectoryIsLockedThroughAFile) {
  const std::string log = busyLog(3);
  Reports fresh = plainRun(log);
  ScratchDir dir;
  writeFile("torvex.log", log);
  LockHolder other(dir.path() + "/stat.lck");
  fs::permissions(dir.path(), fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                                  fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec);
  RunOptions options;
  options.user = User::kUnprivileged;
  options.precondition = directoryNotReadable;
  StartedBinary waiting(dir.path(), options);
  std::this_thread::sleep_for(std::chrono::milliseconds(1800));
  other.release();
  BinaryRun run = waiting.finish();
  fs::permissions(dir.path(), fs::perms::all);
  SKIP_IF_ASKED(run);
  EXPECT_EQ(run.status, kExitSuccess);
  EXPECT_EQ(run.err, kWaiting);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(readFile(kReports[i]), fresh.bytes[i]) << kReports[i];
}

// ---------------------------------------------------------------- memory

#ifdef TVXS_UNDER_SANITIZER

TEST(SystemFaults, MemoryThatRunsOutAtAnyAllocationLosesNoReport) {
  GTEST_SKIP() << "a sanitizer's own allocator does not take a preloaded one";
}

#else

const char kOutOfMemory[] = "TVXS out of memory\n";

struct AllocationCounts {
  long calls = -1;
  long beforeMain = -1;
};

AllocationCounts countAllocations(const std::string& dir) {
  std::string countPath = dir + "/../allocations";
  RunOptions options;
  options.environment = {std::string("LD_PRELOAD=") + TVXS_FAILING_ALLOCATION, "TVXS_COUNT_ALLOCATIONS=" + countPath};
  BinaryRun run = runBinary(dir, options);
  EXPECT_EQ(run.status, kExitSuccess) << run.err;
  AllocationCounts counts;
  std::istringstream(readFile(countPath)) >> counts.calls >> counts.beforeMain;
  std::remove(countPath.c_str());
  return counts;
}

// Memory runs out at every allocation of a run in turn, from the first of
// the program's static start-up to the last of the renames: the run gives
// the one message of memory exhausted and leaves the old reports and no
// temporary file, or, where nothing it needed failed, writes every report.
TEST(SystemFaults, MemoryThatRunsOutAtAnyAllocationLosesNoReport) {
  const std::string log = busyLog(3);
  Reports fresh = plainRun(log);
  ScratchDir dir;
  writeFile("torvex.log", log);
  AllocationCounts counts = countAllocations(dir.path());
  ASSERT_GT(counts.calls, 0);
  ASSERT_GE(counts.beforeMain, 0);
  int failures = 0;
  for (long first = 0; first <= counts.calls + 10; ++first) {
    writeOldReports();
    RunOptions options;
    options.environment = {std::string("LD_PRELOAD=") + TVXS_FAILING_ALLOCATION,
                           "TVXS_FAIL_ALLOCATIONS_FROM=" + std::to_string(first)};
    BinaryRun run = runBinary(dir.path(), options);
    std::string where = "allocations failing from the " + std::to_string(first) + "th on (" +
                        std::to_string(counts.beforeMain) + " before main, " + std::to_string(counts.calls) +
                        " in all)";
    if (run.status == kExitSuccess) {
      EXPECT_EQ(run.err, "") << where;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(readFile(kReports[i]), fresh.bytes[i]) << where << ": " << kReports[i];
    } else {
      ++failures;
      ASSERT_EQ(run.status, kExitFailure) << where << ", signal " << run.signal << ": " << run.err;
      EXPECT_EQ(run.err, kOutOfMemory) << where;
      EXPECT_TRUE(run.out.empty() || run.out == signOff()) << where;
      for (int i = 0; i < 4; ++i) EXPECT_TRUE(isOld(i)) << where << ": " << kReports[i];
    }
    ASSERT_TRUE(otherNames().empty()) << where << ": " << firstOf(otherNames());
  }
  EXPECT_GT(failures, counts.calls / 2) << "the allocations did not fail";
}

#endif

}  // namespace
