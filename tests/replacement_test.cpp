// Each report replaced whole or not at all, on the real binary in a scratch
// directory: the signals that end a run at named points of it (through the seam of
// base/run_points.h, in the program tvxs_seam_runner), reports that are
// links, a pipe whose reader quits, a file size limit, two runs at once,
// the temporary files a killed run leaves, permission bits; and, in
// process, a log that is cut while it is read.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "base/run_points.h"
#include "intake/log_reader.h"
#include "reports/report_files.h"
#include "run.h"
#include "support/binary_run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

void writeOldReports() {
  for (int i = 1; i <= 4; ++i) writeFile("stat." + std::to_string(i), "old " + std::to_string(i));
}

// The names in the current directory other than the log and the reports.
std::set<std::string> otherNames() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
  names.erase("torvex.log");
  for (const char* report : kReports) names.erase(report);
  return names;
}

bool allOld() {
  for (int i = 0; i < 4; ++i) {
    if (readFile(kReports[i]) != "old " + std::to_string(i + 1)) return false;
  }
  return true;
}

bool allAs(const Reports& reports) {
  for (int i = 0; i < 4; ++i) {
    if (readFile(kReports[i]) != reports.bytes[i]) return false;
  }
  return true;
}

struct SignalCase {
  int signal;
  const char* point;
  int pass;
  bool replaced;  // the run got as far as its renames
};

// No core file of SIGQUIT in the directory.
bool withoutCoreFiles() {
  rlimit none = {0, 0};
  return setrlimit(RLIMIT_CORE, &none) == 0;
}

TEST(Replacement, AnEndingSignalLeavesAllOldOrAllNewReportsAndNoTemporaryFile) {
  const std::string log = busyLog(20);
  Reports fresh = plainRun(log);
  const SignalCase cases[] = {
      {SIGTERM, "locked", 1, false},  {SIGTERM, "reading", 1, false}, {SIGTERM, "written", 1, false},
      {SIGTERM, "rename", 1, true},   {SIGTERM, "rename", 3, true},   {SIGTERM, "replaced", 1, true},
      {SIGINT, "locked", 1, false},   {SIGHUP, "reading", 1, false},  {SIGHUP, "rename", 2, true},
      {SIGQUIT, "reading", 1, false}, {SIGQUIT, "rename", 1, true},   {SIGUSR1, "written", 1, false},
      {SIGUSR2, "rename", 3, true},   {SIGALRM, "reading", 1, false}, {SIGXCPU, "written", 1, false},
  };
  for (const SignalCase& c : cases) {
    ScratchDir dir;
    writeFile("torvex.log", log);
    writeOldReports();
    RunOptions options;
    options.program = TVXS_SEAM_RUNNER;
    options.arguments = {c.point, std::to_string(c.pass), std::to_string(c.signal)};
    options.precondition = withoutCoreFiles;
    BinaryRun run = runBinary(dir.path(), options);
    std::string where = std::string(strsignal(c.signal)) + " at " + c.point + " " + std::to_string(c.pass);
    EXPECT_EQ(run.signal, c.signal) << where;
    EXPECT_TRUE(otherNames().empty()) << where << ": " << *otherNames().begin();
    if (c.replaced) {
      EXPECT_TRUE(allAs(fresh)) << where;
    } else {
      EXPECT_TRUE(allOld()) << where;
    }
  }
}

bool ignoringInterruptsAndHangUps() {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  return true;
}

// A background job of a shell starts with SIGINT ignored, a job under
// nohup with SIGHUP ignored: the run goes on as they expect.
TEST(Replacement, ASignalInheritedAsIgnoredStaysIgnored) {
  const std::string log = busyLog(20);
  Reports fresh = plainRun(log);
  for (int signal : {SIGINT, SIGHUP}) {
    ScratchDir dir;
    writeFile("torvex.log", log);
    writeOldReports();
    RunOptions options;
    options.program = TVXS_SEAM_RUNNER;
    options.arguments = {"reading", "1", std::to_string(signal)};
    options.precondition = ignoringInterruptsAndHangUps;
    BinaryRun run = runBinary(dir.path(), options);
    EXPECT_EQ(run.signal, 0) << strsignal(signal);
    EXPECT_EQ(run.status, kExitSuccess) << strsignal(signal);
    EXPECT_TRUE(allAs(fresh)) << strsignal(signal);
  }
}

TEST(Replacement, LinkedReportsAreReplacedAndWhatTheyLinkToIsLeftAlone) {
  ScratchDir outside;
  writeFile("precious", "precious");
  writeFile("shared", "shared");
  std::string precious = outside.path() + "/precious";
  std::string missing = outside.path() + "/never";
  std::string shared = outside.path() + "/shared";
  const std::string log = busyLog(3);
  Reports fresh = plainRun(log);
  ScratchDir dir;
  writeFile("torvex.log", log);
  writeFile("stat.1", "old 1");
  fs::create_hard_link(shared, "stat.2");
  fs::create_symlink(precious, "stat.3");
  fs::create_symlink(missing, "stat.4");
  BinaryRun run = runBinary(dir.path());
  EXPECT_EQ(run.status, kExitSuccess) << run.err;
  EXPECT_TRUE(allAs(fresh));
  for (const char* report : kReports) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(report))) << report;
  EXPECT_EQ(readFile(precious), "precious");
  EXPECT_EQ(readFile(shared), "shared");
  EXPECT_FALSE(fs::exists(missing));
}

TEST(Replacement, APipeWhoseReaderQuitsIsThatReportsWriteFailure) {
  const std::string log = busyLog(3000);  // a stat.1 far longer than a pipe holds
  Reports fresh = plainRun(log);
  ScratchDir dir;
  writeFile("torvex.log", log);
  ASSERT_EQ(mkfifo("stat.1", 0600), 0);
  std::string fifo = dir.path() + "/stat.1";
  std::thread reader([fifo] {
    int fd = open(fifo.c_str(), O_RDONLY);
    char bytes[4096];
    if (fd >= 0 && read(fd, bytes, sizeof bytes) >= 0) close(fd);
  });
  BinaryRun run = runBinary(dir.path());
  reader.join();
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_EQ(run.err, writeErrorFor("stat.1", "Broken pipe"));
  EXPECT_EQ(run.out, signOff());
  struct stat info;
  EXPECT_TRUE(lstat("stat.1", &info) == 0 && S_ISFIFO(info.st_mode));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(readFile(kReports[i]), fresh.bytes[i]) << kReports[i];
}

TEST(Replacement, AFileSizeLimitFailsTheLongReportsWhichKeepTheirOldVersion) {
  const std::string log = busyLog(3000);
  Reports fresh = plainRun(log);
  ASSERT_GT(fresh.bytes[0].size(), 65536u);
  ASSERT_GT(fresh.bytes[3].size(), 65536u);
  ASSERT_LT(fresh.bytes[1].size(), 65536u);
  ASSERT_LT(fresh.bytes[2].size(), 65536u);
  ScratchDir dir;
  writeFile("torvex.log", log);
  writeOldReports();
  RunOptions options;
  options.fileSize = 65536;
  BinaryRun run = runBinary(dir.path(), options);
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_EQ(run.err, writeErrorFor("stat.1", "File too large") + writeErrorFor("stat.4", "File too large"));
  EXPECT_EQ(readFile("stat.1"), "old 1");
  EXPECT_EQ(readFile("stat.2"), fresh.bytes[1]);
  EXPECT_EQ(readFile("stat.3"), fresh.bytes[2]);
  EXPECT_EQ(readFile("stat.4"), "old 4");
  EXPECT_TRUE(otherNames().empty());
}

TEST(Replacement, TwoRunsAtOnceLeaveWholeReports) {
  const std::string log = readFile(TVXS_EXAMPLE_LOG);
  Reports fresh = plainRun(log);
  ScratchDir dir;
  writeFile("torvex.log", log);
  for (int i = 0; i < 100; ++i) {
    StartedBinary first(dir.path(), {});
    StartedBinary second(dir.path(), {});
    EXPECT_EQ(first.finish().status, kExitSuccess);
    EXPECT_EQ(second.finish().status, kExitSuccess);
    ASSERT_TRUE(allAs(fresh)) << "after " << i + 1 << " pairs";
    ASSERT_TRUE(otherNames().empty());
  }
}

TEST(Replacement, TheTemporaryFilesOfAKilledRunAreRemovedByTheNext) {
  ScratchDir dir;
  writeFile("torvex.log", busyLog(3));
  const char* left[] = {"stat.1.tvxs-a1b2c3", "stat.4.tvxs-zzzzzz"};
  const char* kept[] = {"stat.1.tvxs-A1B2C3", "stat.1.tvxs-abc", "stat.x.tvxs-abcdef", "notes"};
  for (const char* name : left) writeFile(name, "left by a killed run");
  for (const char* name : kept) writeFile(name, "not a report's");
  EXPECT_EQ(runBinary(dir.path()).status, kExitSuccess);
  for (const char* name : left) EXPECT_FALSE(fileExists(name)) << name;
  for (const char* name : kept) EXPECT_EQ(readFile(name), "not a report's") << name;
}

bool withUmask027() {
  umask(027);
  return true;
}

mode_t permissionsOf(const char* name) {
  struct stat info;
  return stat(name, &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(Replacement, ReportsKeepTheirPermissionBitsAndNewOnesFollowTheUmask) {
  ScratchDir dir;
  writeFile("torvex.log", busyLog(3));
  writeFile("stat.1", "old 1");
  writeFile("stat.2", "old 2");
  chmod("stat.1", 0640);
  chmod("stat.2", 0604);
  RunOptions options;
  options.precondition = withUmask027;
  EXPECT_EQ(runBinary(dir.path(), options).status, kExitSuccess);
  EXPECT_EQ(permissionsOf("stat.1"), 0640u);
  EXPECT_EQ(permissionsOf("stat.2"), 0604u);
  EXPECT_EQ(permissionsOf("stat.3"), 0640u);
  EXPECT_EQ(permissionsOf("stat.4"), 0640u);
}

// Run as root (a logrotate recipe that forgot to change user, say), a run
// gives each replaced report the owner and group of the one it replaces,
// and a new report is root's.
TEST(Replacement, AReplacedReportKeepsItsOwnerAndGroupWhereTheRunMayGiveThem) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user; this case runs where it can be root";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "there is no user \"nobody\" to own the old reports";
  ScratchDir dir;
  writeFile("torvex.log", busyLog(3));
  writeFile("stat.1", "old 1");
  writeFile("stat.2", "old 2");
  ASSERT_EQ(chown("stat.1", nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(chown("stat.2", nobody->pw_uid, 0), 0);
  EXPECT_EQ(runBinary(dir.path()).status, kExitSuccess);
  struct stat info[4];
  for (int i = 0; i < 4; ++i) ASSERT_EQ(stat(kReports[i], &info[i]), 0) << kReports[i];
  EXPECT_NE(readFile("stat.1"), "old 1");
  EXPECT_EQ(info[0].st_uid, nobody->pw_uid);
  EXPECT_EQ(info[0].st_gid, nobody->pw_gid);
  EXPECT_EQ(info[1].st_uid, nobody->pw_uid);
  EXPECT_EQ(info[1].st_gid, 0u);
  EXPECT_EQ(info[2].st_uid, 0u);
  EXPECT_EQ(info[3].st_uid, 0u);
}

// In process, through the reader's seam: the log is cut to a quarter of its
// size after the first read.
std::string g_cutLog;
std::size_t cuttingRead(void* buffer, std::size_t size, std::size_t count, std::FILE* file) {
  std::size_t got = std::fread(buffer, size, count, file);
  if (!g_cutLog.empty()) {
    fs::resize_file(g_cutLog, fs::file_size(g_cutLog) / 4);
    g_cutLog.clear();
  }
  return got;
}

TEST(Replacement, ALogCutWhileItIsReadIsAReadError) {
  ScratchDir dir;
  writeFile("torvex.log", busyLog(20000));
  writeOldReports();
  g_cutLog = dir.path() + "/torvex.log";
  LogReadFunction plain = g_logRead;
  g_logRead = cuttingRead;
  RunResult result = runTvxsHere(kTestDate, {0, 1 << 16});
  g_logRead = plain;
  EXPECT_EQ(result.status, kExitFailure);
  EXPECT_EQ(result.errors, "TVXS file read error: cannot read log file\n" +
                               causeLine("torvex.log", "the file became shorter while it was read"));
  EXPECT_NE(readFile("stat.1"), "old 1");  // the reports of what was read
  EXPECT_TRUE(otherNames().empty());
}

// In process, with the waits of the lock shortened: a run behind one that
// keeps the lock says so, gives up and changes nothing, not even the
// removals of a missing log.
TEST(Replacement, ARunGivesUpOnALockHeldTooLong) {
  LockWaits saved = g_lockWaits;
  g_lockWaits = {std::chrono::milliseconds(50), std::chrono::milliseconds(300)};
  for (bool withLog : {true, false}) {
    ScratchDir dir;
    if (withLog) writeFile("torvex.log", busyLog(3));
    writeOldReports();
    LockHolder other(dir.path());
    RunResult result = runTvxsHere();
    EXPECT_EQ(result.status, kExitFailure) << withLog;
    EXPECT_EQ(result.errors,
              "TVXS waiting for another run in this directory\n"
              "TVXS lock error: another run held this directory for 10 minutes; the reports are left as they were\n");
    EXPECT_TRUE(allOld()) << withLog;
    EXPECT_TRUE(otherNames().empty()) << withLog;
  }
  g_lockWaits = saved;
}

// The temporary files in the directory when the reports are all written,
// before the renames.
std::set<std::string> g_temporariesWhenWritten;
void noteTemporaries(const char* point) {
  if (std::string(point) == "written") g_temporariesWhenWritten = otherNames();
}

bool holdsTemporaryOf(const std::set<std::string>& names, const std::string& report) {
  for (const std::string& name : names) {
    if (name.compare(0, report.size() + 1, report + ".") == 0) return true;
  }
  return false;
}

// In process, under a file size limit that stat.1 and stat.4 pass: the
// temporary file of stat.1 is gone long before the renames, so that its
// space is free for the reports after it.
TEST(Replacement, AReportThatFailsLetsGoOfItsFileAtOnce) {
  const std::string log = busyLog(3000);
  std::signal(SIGXFSZ, SIG_IGN);
  for (const RunShape& shape : {kTestShapes[0], kTestShapes[1]}) {
    ScratchDir dir;
    writeFile("torvex.log", log);
    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limit = {65536, before.rlim_max};
    g_temporariesWhenWritten.clear();
    g_runPointHook = noteTemporaries;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    RunResult result = runTvxsHere(kTestDate, shape);
    setrlimit(RLIMIT_FSIZE, &before);
    g_runPointHook = nullptr;
    EXPECT_EQ(result.status, kExitFailure);
    EXPECT_EQ(result.errors, writeErrorFor("stat.1", "File too large") + writeErrorFor("stat.4", "File too large"));
    EXPECT_FALSE(holdsTemporaryOf(g_temporariesWhenWritten, "stat.1")) << shape.workers;
    EXPECT_TRUE(holdsTemporaryOf(g_temporariesWhenWritten, "stat.2")) << shape.workers;
    EXPECT_TRUE(holdsTemporaryOf(g_temporariesWhenWritten, "stat.3")) << shape.workers;
    EXPECT_TRUE(otherNames().empty());
  }
}

}  // namespace
