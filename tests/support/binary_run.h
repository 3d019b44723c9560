// Runs a program of the suite (the real tvxs binary by default) as a child
// process in a scratch directory, with its standard output and error
// captured and no other descriptor open, under limits, with closed standard
// descriptors, an added environment and as another user where a case
// needs them; and
// what the cases on the binary share: a log with rows in every report, the
// reports of a plain run.
//
// Permissions are not enforced for root, so the cases that need them run
// the program as "nobody" when the suite runs as root; such a case checks
// in the child, as that user, that the permission really is missing, and
// is skipped with the reason when that cannot be arranged.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

extern const char* const kReports[4];

enum class User { kSelf, kUnprivileged };

struct RunOptions {
  User user = User::kSelf;
  rlim_t addressSpace = 0;  // RLIMIT_AS in bytes; 0 leaves it alone
  rlim_t fileSize = 0;      // RLIMIT_FSIZE in bytes; 0 leaves it alone
  rlim_t openFiles = 0;     // RLIMIT_NOFILE; 0 leaves it alone
  // Standard descriptors (0, 1, 2) that the program starts with closed.
  std::vector<int> closedDescriptors;
  // Added to the environment, "NAME=value" each.
  std::vector<std::string> environment;
  bool measurePeakRss = false;
  // Runs in the child, as the user that will run the program, in the
  // directory; false skips the case. Only async-signal-safe calls.
  bool (*precondition)() = nullptr;
  int timeoutSeconds = 600;
  std::string program = TVXS_BINARY;
  std::vector<std::string> arguments;
};

struct BinaryRun {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
  long peakRssKb = -1;  // with measurePeakRss, when /usr/bin/time is there
  std::string skipReason;
};

// A program started in `dir`; finish() waits for it.
class StartedBinary {
 public:
  StartedBinary(const std::string& dir, const RunOptions& options);
  ~StartedBinary();
  StartedBinary(const StartedBinary&) = delete;
  StartedBinary& operator=(const StartedBinary&) = delete;
  BinaryRun finish();

 private:
  std::string dir_;
  RunOptions options_;
  bool dropPrivileges_ = false;
  bool measure_ = false;
  pid_t pid_ = -1;
  std::string outPath_, errPath_, rssPath_;
  BinaryRun run_;
};

// Runs the program in `dir` and waits for it.
BinaryRun runBinary(const std::string& dir, const RunOptions& options = {});

// Another process that holds an exclusive flock(2) on `path`, a directory
// or a file (made when it is missing), from construction until release()
// or its destruction.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path);
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  void release();

 private:
  pid_t pid_ = -1;
};

#define SKIP_IF_ASKED(run) \
  if (!(run).skipReason.empty()) GTEST_SKIP() << (run).skipReason

std::string signOff();
// The message of a report that cannot be written and the line of its cause.
std::string writeErrorFor(const char* report, const std::string& reason);

// A log that gives every report some rows: three addresses, transfers both
// ways; `sessions` sessions of one more address with one transfer each.
std::string busyLog(int sessions);

// The four reports of a plain run of `log`.
struct Reports {
  std::string bytes[4];
};
Reports plainRun(const std::string& log);
