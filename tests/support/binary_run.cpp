// The child is forked, takes its limits and its user, enters the directory,
// checks the case's precondition and executes the program; exit statuses
// 124 to 127 of the child stand for a step before the program that failed.
// Output goes to files outside the scratch directory, read back at the end.
#include "support/binary_run.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

const char* const kReports[4] = {"stat.1", "stat.2", "stat.3", "stat.4"};

namespace {

const char kTime[] = "/usr/bin/time";

// Exit statuses of the child before the program runs.
constexpr int kChildCannotEnter = 124;
constexpr int kChildPreconditionFails = 125;
constexpr int kChildCannotDropPrivileges = 126;
constexpr int kChildCannotExec = 127;

std::string readAll(const std::string& path) {
  // Binary mode keeps the bytes as written; a file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string temporaryPath() {
  std::string pattern = (fs::temp_directory_path() / "tvxs-child-XXXXXX").string();
  // mkstemp fills in the X's in place and creates the file, so the name is taken from here on and
  // the child can open it without O_CREAT.
  int fd = mkstemp(&pattern[0]);
  if (fd >= 0) close(fd);
  return pattern;
}

// Sets the soft and the hard limit alike, so the program cannot raise it again without privilege.
// Zero leaves the inherited limit; for RLIMIT_NOFILE the value is a count of descriptors, not
// bytes.
void setLimit(int resource, rlim_t bytes) {
  if (bytes == 0) return;
  rlimit limit = {bytes, bytes};
  setrlimit(resource, &limit);
}

}  // namespace

StartedBinary::StartedBinary(const std::string& dir, const RunOptions& options) : dir_(dir), options_(options) {
  uid_t uid = 0;
  gid_t gid = 0;
  // Only root can switch users. A caller who is not root already runs without root's privileges,
  // so the program then stays under the current user.
  dropPrivileges_ = options.user == User::kUnprivileged && geteuid() == 0;
  if (dropPrivileges_) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
      run_.skipReason = "running as root and there is no user \"nobody\" to run the program without privileges";
      return;
    }
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
  }
  measure_ = options.measurePeakRss && access(kTime, X_OK) == 0;  // else peakRssKb stays -1
  outPath_ = temporaryPath();
  errPath_ = temporaryPath();
  rssPath_ = temporaryPath();
  std::vector<std::string> command;
  // The measurement goes to a file of its own with -o, so it does not mix with the program's
  // standard error; %M is the peak resident size in kilobytes.
  if (measure_) command = {kTime, "-f", "%M", "-o", rssPath_};
  command.push_back(options.program);
  command.insert(command.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of command, so command must not grow or change after this loop.
  // The same holds for environment and envp below.
  for (std::string& word : command) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  std::vector<std::string> environment = options.environment;
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
  for (std::string& entry : environment) envp.push_back(&entry[0]);
  envp.push_back(nullptr);
  // Pending stdio output is written out before the fork, so the child does not start with a second
  // copy of it.
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ != 0) return;
  // Opened before the switch of user, because mkstemp makes files that only their owner may open.
  // The descriptors 1 and 2 set by dup2 stay open across the exec, while the loop below closes the
  // rest, these two originals included.
  int out = open(outPath_.c_str(), O_WRONLY | O_TRUNC);
  int err = open(errPath_.c_str(), O_WRONLY | O_TRUNC);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  // The limits come before the switch of user, since raising a hard limit takes privilege.
  setLimit(RLIMIT_AS, options.addressSpace);
  setLimit(RLIMIT_FSIZE, options.fileSize);
  setLimit(RLIMIT_NOFILE, options.openFiles);
  // The order matters: setgroups and setgid need the privileges that setuid gives up, so the user
  // changes last.
  if (dropPrivileges_ && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
    _exit(kChildCannotDropPrivileges);
  }
  if (chdir(dir.c_str()) != 0) _exit(kChildCannotEnter);
  // Asked here, after the switch of user and inside the directory, so that the answer holds for
  // the same user and relative paths the program will have.
  if (options.precondition != nullptr && !options.precondition()) _exit(kChildPreconditionFails);
  // Closed last before the exec, so a case can take away even standard output without disturbing
  // the steps above.
  for (int fd : options.closedDescriptors) close(fd);
  execve(argv[0], argv.data(), envp.data());
  _exit(kChildCannotExec);
}

StartedBinary::~StartedBinary() {
  // A child nobody waited for is finished first, so it is reaped before its output files are
  // unlinked.
  if (pid_ > 0) finish();
  for (const std::string& path : {outPath_, errPath_, rssPath_}) {
    if (!path.empty()) unlink(path.c_str());
  }
}

BinaryRun StartedBinary::finish() {
  if (pid_ <= 0) return run_;
  pid_t pid = pid_;
  // Cleared before the wait, so a second call, or the destructor, returns the stored result
  // instead of waiting for a process already reaped.
  pid_ = -1;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options_.timeoutSeconds);
  // WNOHANG returns 0 while the child still runs, which lets the loop check the deadline between
  // sleeps of 2 ms; a blocking wait could not time out.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // After SIGKILL a blocking wait is enough, and it keeps the child from staying a zombie. The
      // output is not read on this path.
      waitpid(pid, &status, 0);
      ADD_FAILURE() << options_.program << " did not finish within " << options_.timeoutSeconds << " seconds";
      return run_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  BinaryRun& run = run_;
  run.out = readAll(outPath_);
  run.err = readAll(errPath_);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  const std::string who = dropPrivileges_ ? "the user \"nobody\"" : "this user";
  // A program that itself exits with 124 to 127 cannot be told from a failed step here, so
  // programs run this way should keep clear of those statuses.
  switch (run.status) {
    case kChildCannotEnter: run.skipReason = who + " cannot enter the scratch directory " + dir_; break;
    case kChildPreconditionFails: run.skipReason = "the permission to take away is not enforced for " + who; break;
    case kChildCannotDropPrivileges: run.skipReason = "cannot switch to the user \"nobody\""; break;
    case kChildCannotExec: run.skipReason = who + " cannot execute " + options_.program; break;
    default: break;
  }
  if (!run.skipReason.empty() && options_.user == User::kSelf && !dropPrivileges_) {
    ADD_FAILURE() << run.skipReason;  // only a case run as another user may be skipped
    run.skipReason.clear();
  }
  if (measure_ && run.skipReason.empty()) {
    std::string text = readAll(rssPath_);
    // /usr/bin/time notes a failing command first, then the measurement.
    std::size_t line = text.find_last_of('\n', text.size() > 1 ? text.size() - 2 : 0);
    // The search starts before the final newline, so it finds the one ahead of the last line:
    // "note\n5120\n" has size 10, the search from index 8 finds index 4, and atol reads 5120 from
    // index 5. With a single line nothing is found and reading starts at 0.
    run.peakRssKb = std::atol(text.c_str() + (line == std::string::npos ? 0 : line + 1));
  }
  return run;
}

BinaryRun runBinary(const std::string& dir, const RunOptions& options) {
  StartedBinary started(dir, options);
  return started.finish();
}

// A separate process takes the lock and keeps it until release(). The constructor waits for one
// byte through the pipe, so the lock is held once it returns without a failure.
LockHolder::LockHolder(const std::string& path) {
  int ready[2];
  if (pipe(ready) != 0) {
    ADD_FAILURE() << "no pipe for the lock holder";
    return;
  }
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CREAT, 0644);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    // Sent only after flock succeeded; the one byte is the terminating NUL of the empty string.
    if (write(ready[1], "", 1) != 1) _exit(1);
    for (;;) pause();
  }
  // The parent must drop its write end before reading: if the child exits without the lock, read
  // then returns 0 instead of blocking forever.
  close(ready[1]);
  char byte;
  if (read(ready[0], &byte, 1) != 1) ADD_FAILURE() << "the lock holder could not lock " << path;
  close(ready[0]);
}

void LockHolder::release() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  // Once the child is reaped its descriptors are closed, and the kernel has dropped the lock with
  // them.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string signOff() { return toReportBytes(kSignOffText); }

std::string writeErrorFor(const char* report, const std::string& reason) {
  return std::string("TVXS file write error: cannot write ") + report + "\n" + causeLine(report, reason);
}

// Three fixed sessions in 17 lines, the last one running past midnight from 23:50:00 to 00:10:00,
// then four lines for each added session. Those share their times and address and differ only in
// the file name, so busyLog(2) has 25 lines.
std::string busyLog(int sessions) {
  std::string log =
      "+ 05 Mar 00:00:04 TVXL Begin\n"
      "+ 05 Mar 09:00:00 TVXL Dialing 2:5020/1\n"
      "+ 05 Mar 09:00:05 TVXL Connect 33600/V34\n"
      "+ 05 Mar 09:00:06 TVXL Address:2:5020/1\n"
      "+ 05 Mar 09:00:07 TVXL Password ok\n"
      "+ 05 Mar 09:01:00 TVXL Z-sent 2000b OUT.PKT cps:1000\n"
      "+ 05 Mar 09:02:00 TVXL Z-recv 6000b IN.PKT cps:3000\n"
      "+ 05 Mar 09:05:30 TVXL Session ok\n"
      "+ 05 Mar 10:00:00 TVXL Ring\n"
      "+ 05 Mar 10:00:05 TVXL Connect 9600\n"
      "+ 05 Mar 10:00:06 TVXL Address:1:396/4.2\n"
      "+ 05 Mar 10:01:00 TVXL H-recv 1500b 0001.REQ cps:900\n"
      "+ 05 Mar 10:20:00 TVXL Session aborted\n"
      "+ 05 Mar 23:50:00 TVXL Connect 14400\n"
      "+ 05 Mar 23:50:06 TVXL Address:3:712/601\n"
      "+ 05 Mar 23:59:00 TVXL J-sent 1000b LATE.PKT cps:100\n"
      "+ 05 Mar 00:10:00 TVXL Session ok\n";
  for (int i = 0; i < sessions; ++i) {
    log +=
        "+ 05 Mar 12:00:00 TVXL Connect 2400\n+ 05 Mar 12:00:01 TVXL Address:2:5020/99\n"
        "+ 05 Mar 12:00:02 TVXL H-sent 100b F" +
        std::to_string(i) +
        ".PKT cps:200\n"
        "+ 05 Mar 12:00:03 TVXL Session ok\n";
  }
  return log;
}

Reports plainRun(const std::string& log) {
  ScratchDir dir;
  writeFile("torvex.log", log);
  BinaryRun run = runBinary(dir.path());
  EXPECT_EQ(run.status, kExitSuccess) << run.err;
  Reports reports;
  // Read while dir still exists, since the names are relative to the scratch directory.
  for (int i = 0; i < 4; ++i) reports.bytes[i] = readFile(kReports[i]);
  return reports;
}
