// Fault injection on the real tvxs binary (TVXS_BINARY), each case in a
// scratch directory: a directory where a report should be, a read-only
// directory, a full disk (a report that is a device like /dev/full), a log that
// is a directory or cannot be read, logs of several hundred megabytes and of
// one 50 MB line (peak memory measured with /usr/bin/time), and an address
// space too small for the transfers of the log. A read error part-way
// through the log is injected in process, through the log reader's seam
// g_logRead (at the end of this file). Big inputs are generated here, in the scratch directory, and never
// committed.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "intake/log_reader.h"
#include "run.h"
#include "support/binary_run.h"
#include "support/sanitizers.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Compares the reports written beside a failed one with a plain run; the
// date in the titles is that of the day, so a run just across midnight is
// compared with a second plain run.
void expectOtherReportsWhole(const std::string& log, const Reports& reference, const char* failed) {
  for (int i = 0; i < 4; ++i) {
    if (std::string(kReports[i]) == failed) continue;
    std::string written = readFile(kReports[i]);
    if (written == reference.bytes[i]) continue;
    std::string current = fs::current_path().string();
    Reports again = plainRun(log);
    fs::current_path(current);
    EXPECT_EQ(written, again.bytes[i]) << kReports[i] << " beside a failing " << failed;
  }
}

TEST(FaultInjection, ADirectoryWhereAReportShouldBeFailsThatReportOnly) {
  const std::string log = busyLog(3);
  Reports reference = plainRun(log);
  for (const char* blocked : kReports) {
    ScratchDir dir;
    writeFile("torvex.log", log);
    fs::create_directory(blocked);
    BinaryRun run = runBinary(dir.path());
    EXPECT_EQ(run.status, kExitFailure) << blocked;
    EXPECT_EQ(run.err, writeErrorFor(blocked, "Is a directory"));
    EXPECT_EQ(run.out, signOff()) << blocked;
    EXPECT_TRUE(fs::is_directory(blocked)) << blocked;
    expectOtherReportsWhole(log, reference, blocked);
  }
}

bool directoryNotWritable() { return access(".", W_OK) != 0; }

const char kRefused[] = "Permission denied; the directory must be writable";

TEST(FaultInjection, AReadOnlyDirectoryNamesEveryReportOnce) {
  ScratchDir dir;
  writeFile("torvex.log", busyLog(3));
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  RunOptions options;
  options.user = User::kUnprivileged;
  options.precondition = directoryNotWritable;
  BinaryRun run = runBinary(dir.path(), options);
  SKIP_IF_ASKED(run);
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_EQ(run.err, writeErrorFor("stat.1", kRefused) + writeErrorFor("stat.2", kRefused) +
                         writeErrorFor("stat.3", kRefused) + writeErrorFor("stat.4", kRefused));
  EXPECT_EQ(run.out, signOff());
  for (const char* report : kReports) EXPECT_FALSE(fileExists(report)) << report;
}

// Each report in turn is a character device like /dev/full, which is
// written where it is: opening it succeeds and every write fails. A short
// report only fails when its buffer is written out as the channel leaves
// it; a long one already at a write. Making the device needs the right to
// make devices.
void expectFullDiskFound(const std::string& log) {
  struct stat full;
  if (stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode)) GTEST_SKIP() << "there is no /dev/full";
  Reports reference = plainRun(log);
  for (const char* device : kReports) {
    ScratchDir dir;
    writeFile("torvex.log", log);
    if (mknod(device, S_IFCHR | 0666, full.st_rdev) != 0) GTEST_SKIP() << "no right to make a device";
    BinaryRun run = runBinary(dir.path());
    EXPECT_EQ(run.status, kExitFailure) << device;
    EXPECT_EQ(run.err, writeErrorFor(device, "No space left on device"));
    EXPECT_EQ(run.out, signOff()) << device;
    struct stat after;
    EXPECT_TRUE(lstat(device, &after) == 0 && S_ISCHR(after.st_mode)) << device;
    expectOtherReportsWhole(log, reference, device);
  }
}

TEST(FaultInjection, AFullDiskIsFoundAtTheClose) { expectFullDiskFound(busyLog(3)); }

TEST(FaultInjection, AFullDiskIsFoundAtAWrite) {
  // stat.1 and stat.4 of 3000 sessions are far longer than any buffer.
  expectFullDiskFound(busyLog(3000));
}

void expectOpenFailure(const BinaryRun& run, const std::string& reason) {
  EXPECT_EQ(run.status, kExitNoLog);
  EXPECT_EQ(run.out, toReportBytes(std::string(kSignOffText) + "TVXS file open error: cannot open log file\n"));
  EXPECT_EQ(run.err, causeLine("torvex.log", reason));
  EXPECT_FALSE(fileExists("stat.1"));
  EXPECT_FALSE(fileExists("stat.2"));
  EXPECT_EQ(readFile("stat.3"), "old 3");
  EXPECT_EQ(readFile("stat.4"), "old 4");
}

void writeOldReports() {
  for (int i = 1; i <= 4; ++i) writeFile("stat." + std::to_string(i), "old " + std::to_string(i));
}

TEST(FaultInjection, ALogThatIsADirectoryCannotBeOpened) {
  ScratchDir dir;
  writeOldReports();
  fs::create_directory("torvex.log");
  expectOpenFailure(runBinary(dir.path()), "Is a directory");
}

bool logNotReadable() { return access("torvex.log", R_OK) != 0; }

TEST(FaultInjection, ALogWithoutReadPermissionCannotBeOpened) {
  ScratchDir dir;
  writeOldReports();
  writeFile("torvex.log", busyLog(3));
  fs::permissions("torvex.log", fs::perms::none);
  fs::permissions(dir.path(), fs::perms::all);  // the unprivileged user removes stat.1 and stat.2
  RunOptions options;
  options.user = User::kUnprivileged;
  options.precondition = logNotReadable;
  BinaryRun run = runBinary(dir.path(), options);
  SKIP_IF_ASKED(run);
  expectOpenFailure(run, "Permission denied");
}

// ------------------------------------------------------------ big logs

// A session that only a run reading the log to its end can see.
const char kLastSession[] = "\n+ 23:00:00 Connect 2400\n+ 23:05:00 Session ok\n";
const char kLastRow[] = "23:00:00-23:05:00";

// Writes `count` bytes of `next()` into `out` in large blocks.
template <typename Next>
void writeGenerated(std::FILE* out, std::size_t count, Next next) {
  std::string block;
  while (count > 0) {
    std::size_t n = count < (1u << 20) ? count : (1u << 20);
    block.resize(n);
    for (char& c : block) c = next();
    ASSERT_EQ(std::fwrite(block.data(), 1, n, out), n);
    count -= n;
  }
}

// Peak memory of tvxs on a small log with the first line and the last
// session of the big logs.
long smallLogPeakKb() {
  ScratchDir dir;
  writeFile("torvex.log", std::string("+ 00:00:00 Ring\n") + kLastSession);
  RunOptions options;
  options.measurePeakRss = true;
  BinaryRun run = runBinary(dir.path(), options);
  EXPECT_EQ(run.status, kExitSuccess);
  return run.peakRssKb;
}

// Runs tvxs on the torvex.log of the current directory and checks that it
// read it to the end, in the memory of a small log and a fixed margin.
void expectFinishedInSmallMemory(const std::string& dir) {
  constexpr long kMarginKb = 8 * 1024;
  long smallKb = smallLogPeakKb();
  fs::current_path(dir);
  RunOptions options;
  options.measurePeakRss = true;
  BinaryRun run = runBinary(dir, options);
  SKIP_IF_ASKED(run);
  EXPECT_EQ(run.status, kExitSuccess) << run.err;
  EXPECT_EQ(run.out, signOff());
  EXPECT_NE(readFile("stat.1").find(kLastRow), std::string::npos) << "the log was not read to its end";
  if (run.peakRssKb < 0 || smallKb < 0) {
    GTEST_SKIP() << "the run finished, but /usr/bin/time"
                 << " is not installed (Debian package \"time\"), so its peak memory was not measured";
  }
  std::printf("peak memory: %ld KB for a small log, %ld KB for this one\n", smallKb, run.peakRssKb);
#if defined(TVXS_UNDER_ASAN) || defined(TVXS_UNDER_TSAN)
  GTEST_SKIP() << "the run finished; a sanitizer's own memory is no measure of the program's";
#endif
  EXPECT_GT(run.peakRssKb, 0);
  EXPECT_LE(run.peakRssKb, smallKb + kMarginKb) << "memory grows with the log";
}

TEST(FaultInjection, SeveralHundredMegabytesOfRandomBytes) {
  ScratchDir dir;
  std::FILE* log = std::fopen("torvex.log", "wb");
  ASSERT_NE(log, nullptr);
  std::fputs("+ 00:00:00 Ring\n", log);
  // Every byte but 0x1A, which would end the log at once.
  uint64_t state = 0x9E3779B97F4A7C15u;
  writeGenerated(log, 300u << 20, [&state]() {
    char c;
    do {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      c = static_cast<char>(state >> 56);
    } while (c == '\x1A');
    return c;
  });
  std::fputs(kLastSession, log);
  ASSERT_EQ(std::fclose(log), 0);
  expectFinishedInSmallMemory(dir.path());
}

TEST(FaultInjection, OneLineOfFiftyMegabytes) {
  ScratchDir dir;
  std::FILE* log = std::fopen("torvex.log", "wb");
  ASSERT_NE(log, nullptr);
  // Words, runs of spaces and a tab, but no keyword in any piece: the memory
  // measured is that of the line alone.
  const char kWords[] = "one line of fifty megabytes  in\tpieces   ";
  std::size_t at = 0;
  writeGenerated(log, 50u << 20, [&]() { return kWords[at++ % (sizeof kWords - 1)]; });
  std::fputs(kLastSession, log);
  ASSERT_EQ(std::fclose(log), 0);
  expectFinishedInSmallMemory(dir.path());
}

TEST(FaultInjection, MemoryExhaustedByTransfersIsReported) {
#if defined(TVXS_UNDER_ASAN) || defined(TVXS_UNDER_TSAN)
  GTEST_SKIP() << "the sanitizer reserves far more address space than any limit that could be tested";
#else
  // A million transfers of one session: some 90 MB of transfer records.
  ScratchDir dir;
  std::FILE* log = std::fopen("torvex.log", "wb");
  ASSERT_NE(log, nullptr);
  std::fputs("a 1 Connect 9600\na 1 Address:2:5020/1\n", log);
  const std::string name(57, 'N');
  for (int i = 0; i < 1000000; ++i) std::fprintf(log, "a 1 Z-sent 9b %s cps:1\n", name.c_str());
  std::fputs("a 2 Session ok\n", log);
  ASSERT_EQ(std::fclose(log), 0);

  BinaryRun unlimited = runBinary(dir.path());
  ASSERT_EQ(unlimited.status, kExitSuccess) << unlimited.err;

  writeOldReports();
  RunOptions options;
  options.addressSpace = 64u << 20;
  BinaryRun limited = runBinary(dir.path(), options);
  EXPECT_EQ(limited.status, kExitFailure);
  EXPECT_EQ(limited.err, "TVXS out of memory\n");
  EXPECT_EQ(limited.out, signOff());
  // The run ends before its reports replace the old ones, and leaves no
  // temporary file.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(readFile("stat." + std::to_string(i)), "old " + std::to_string(i));
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(".")) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 5u);
#endif
}

// ------------------------------------------------------- read errors
//
// In process, through the reader's seam g_logRead: the stand-in reads the
// log until its budget is spent and then points the stream's descriptor at
// a directory, so the next read fails for real (EISDIR) and the stream's
// error indicator is set, as a failing disk would leave it.

std::size_t g_readBudget = 0;
int g_directoryFd = -1;
int g_readError = EISDIR;

// The read fails as a directory's does (EISDIR), and the error number is
// then made the one the case asks for.
std::size_t failingRead(void* buffer, std::size_t size, std::size_t count, std::FILE* file) {
  std::size_t want = count < g_readBudget ? count : g_readBudget;
  std::size_t got = want == 0 ? 0 : std::fread(buffer, size, want, file);
  g_readBudget -= got;
  if (g_readBudget == 0 && got < count) {
    dup2(g_directoryFd, fileno(file));
    got += std::fread(static_cast<char*>(buffer) + got, size, count - got, file);
    errno = g_readError;
  }
  return got;
}

// Runs tvxs in process on the log of the current directory, its reads
// failing with `error` after `budget` bytes.
RunResult runWithReadErrorAfter(std::size_t budget, int error = EISDIR) {
  g_readBudget = budget;
  g_readError = error;
  g_directoryFd = open(".", O_RDONLY | O_DIRECTORY);
  LogReadFunction plain = g_logRead;
  g_logRead = failingRead;
  RunResult result = runTvxsHere();
  g_logRead = plain;
  close(g_directoryFd);
  return result;
}

// 512 sessions of 4 lines of 64 bytes: the first 64 KiB hold 256 of them.
std::string sessionsOf64ByteLines() {
  auto line = [](const std::string& text) { return text + std::string(63 - text.size(), ' ') + "\n"; };
  std::string log;
  for (int i = 0; i < 512; ++i) {
    std::string minute = (i % 60 < 10 ? "0" : "") + std::to_string(i % 60);
    std::string time = "+ 05 Mar 10:" + minute + ":";
    log += line(time + "00 TVXL Connect 9600/ARQ");
    log += line(time + "01 TVXL Address:2:5020/" + std::to_string(i));
    log += line(time + "02 TVXL Z-recv 1000b F" + std::to_string(i) + ".PKT cps:1000");
    log += line(time + "30 TVXL Session ok");
  }
  return log;
}

TEST(FaultInjection, AReadErrorPartWayGivesTheReportsOfTheLinesReadSoFar) {
  const std::string log = sessionsOf64ByteLines();
  ASSERT_EQ(log.size(), 512u * 256u);
  const std::size_t readable = 64u << 10;
  std::string expected[4];
  {
    ScratchDir dir;
    writeFile("torvex.log", log.substr(0, readable));
    ASSERT_EQ(runTvxsHere().status, kExitSuccess);
    for (int i = 0; i < 4; ++i) expected[i] = readFile(kReports[i]);
  }
  // Ten lines of frame and sign-off block around the 256 session rows.
  ASSERT_EQ(std::count(expected[0].begin(), expected[0].end(), '\n'), 256 + 10);
  ScratchDir dir;
  writeFile("torvex.log", log);
  RunResult result = runWithReadErrorAfter(readable);
  EXPECT_EQ(result.status, kExitFailure);
  EXPECT_EQ(result.errors, "TVXS file read error: cannot read log file\n" + causeLine("torvex.log", "Is a directory"));
  EXPECT_EQ(result.console, signOff());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(readFile(kReports[i]), expected[i]) << kReports[i];
}

// A first read that fails as a directory's does is a log that cannot be
// opened; any other failure of the first read is the system's, and leaves
// every report as it was.
TEST(FaultInjection, AReadErrorAtTheFirstReadIsAnOpenFailureOnlyForADirectory) {
  {
    ScratchDir dir;
    writeOldReports();
    writeFile("torvex.log", sessionsOf64ByteLines());
    RunResult result = runWithReadErrorAfter(0, EISDIR);
    EXPECT_EQ(result.status, kExitNoLog);
    EXPECT_EQ(result.console,
              toReportBytes(std::string(kSignOffText) + "TVXS file open error: cannot open log file\n"));
    EXPECT_FALSE(fileExists("stat.1"));
    EXPECT_EQ(readFile("stat.3"), "old 3");
  }
  for (int error : {EIO, ENOMEM, EINTR}) {
    ScratchDir dir;
    writeOldReports();
    writeFile("torvex.log", sessionsOf64ByteLines());
    RunResult result = runWithReadErrorAfter(0, error);
    EXPECT_EQ(result.status, kExitFailure) << error;
    EXPECT_EQ(result.console, signOff()) << error;
    EXPECT_EQ(result.errors, "TVXS file read error: cannot read log file; the reports are left as they were\n" +
                                 causeLine("torvex.log", std::strerror(error)));
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(readFile("stat." + std::to_string(i)), "old " + std::to_string(i));
  }
}

// The log's open fails for want of a descriptor: the limit leaves two
// free, for the console and error files of the run in process.
TEST(FaultInjection, NoDescriptorForTheLogLeavesEveryReportAsItWas) {
  ScratchDir dir;
  writeOldReports();
  writeFile("torvex.log", sessionsOf64ByteLines());
  int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit tight = {static_cast<rlim_t>(lowestFree) + 2, before.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  RunResult result = runTvxsHere();
  setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(result.status, kExitFailure);
  EXPECT_EQ(result.errors, "TVXS file open error: cannot open log file; the reports are left as they were\n" +
                               causeLine("torvex.log", "Too many open files"));
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(readFile("stat." + std::to_string(i)), "old " + std::to_string(i));
}

}  // namespace
