// Each report has a slot: the temporary file it is being written to, or a
// note that it is written in place, and whether it failed. A temporary file
// is named after its report, "stat.1.tvxs-" and six random letters or
// digits, and created exclusively, so that it is never a file that was
// there before (nor a link that someone put there); it takes the
// permission bits of the regular report it replaces, else those that the
// umask leaves of 0666.
//
// The signal handler may run at any moment, so a slot's temporary name is
// written in full before the slot is marked as holding one, and the handler
// does nothing but remove the marked files (unlink is safe in a handler),
// restore the signal's default action and raise it again.
//
// The lock: on POSIX systems flock(2) on the directory itself, which leaves
// no file behind, or, where the directory may be written but not read, on
// a file "stat.lck" in it, which stays; on Windows a lock file "stat.lck",
// opened for this process alone and deleted when it is closed, which the
// system does at the latest when the process ends. A second run tries for
// the lock again and again until it has it or the wait is over; holding it,
// a run knows that any temporary report file in the directory is a dead
// run's.
#include "reports/report_files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "base/keyed_hash.h"
#include "base/out_of_memory.h"
#include "base/run_points.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr char kTemporaryMark[] = ".tvxs-";
constexpr char kLockFile[] = "stat.lck";
constexpr std::chrono::milliseconds kLockRetry{20};
constexpr char kWritableDirectory[] = "the directory must be writable";
constexpr std::size_t kRandomLetters = 6;
constexpr std::size_t kTemporarySize = 32;

struct ReportSlot {
  const char* name = nullptr;  // a report's, for the whole run
  std::FILE* file = nullptr;
  char temporary[kTemporarySize] = {};  // valid while holdsTemporary
  volatile std::sig_atomic_t holdsTemporary = 0;
  bool inPlace = false;
  bool failed = false;
};

ReportSlot g_slots[kMostReports];

// The slot of report `name`, taken when the report is first opened; null
// when all are taken or the name is too long for a temporary name.
ReportSlot* slotOf(const char* name) {
  for (ReportSlot& slot : g_slots) {
    if (slot.name != nullptr && std::strcmp(slot.name, name) == 0) return &slot;
  }
  if (std::strlen(name) + std::strlen(kTemporaryMark) + kRandomLetters >= kTemporarySize) return nullptr;
  for (ReportSlot& slot : g_slots) {
    if (slot.name != nullptr) continue;
    slot.name = name;
    return &slot;
  }
  return nullptr;
}

const char* nameOf(const ReportSlot& slot) { return slot.name; }

// Safe in a signal handler.
void removeName(const char* name) {
#ifdef _WIN32
  _unlink(name);
#else
  unlink(name);
#endif
}

void removeTemporaryOf(ReportSlot* slot) {
  if (slot->holdsTemporary == 0) return;
  removeName(slot->temporary);
  slot->holdsTemporary = 0;
}

void removeTemporaryFiles() {
  for (ReportSlot& slot : g_slots) removeTemporaryOf(&slot);
}

// The name of a report that is not "stat." and a digit.
const char* const kOtherReports[] = {"stat.html", "stat.json"};

bool isReportName(const std::string& name) {
  for (const char* other : kOtherReports) {
    if (name == other) return true;
  }
  return name.size() == 6 && name.compare(0, 5, "stat.") == 0 && name[5] >= '1' && name[5] <= '9';
}

// A report's name, the mark, then the random letters.
bool isTemporaryName(const std::string& name) {
  std::size_t mark = name.find(kTemporaryMark);
  if (mark == std::string::npos || !isReportName(name.substr(0, mark))) return false;
  std::size_t prefix = mark + std::strlen(kTemporaryMark);
  if (name.size() != prefix + kRandomLetters) return false;
  for (std::size_t i = prefix; i < name.size(); ++i) {
    char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// A directory that cannot be listed (it may be written but not read) keeps
// what it holds.
void removeLeftTemporaries() {
  std::error_code error;
  std::filesystem::directory_iterator entries(".", error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::directory_entry& entry = *entries;
    if (!isTemporaryName(entry.path().filename().string())) continue;
    std::error_code ignored;
    if (entry.is_directory(ignored)) continue;
    std::filesystem::remove(entry.path(), ignored);
  }
  if (error == std::errc::not_enough_memory) outOfMemory();
}

enum class LockTry { kTaken, kBusy, kFailed };

uint64_t g_letterState = 0;

// A temporary name for `name`: the report's name, the mark and six letters.
void makeTemporaryName(const char* name, char* temporary) {
  if (g_letterState == 0) g_letterState = randomHashKey().k0 | 1;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::size_t at = 0;
  for (const char* p = name; *p != '\0'; ++p) temporary[at++] = *p;
  for (const char* p = kTemporaryMark; *p != '\0'; ++p) temporary[at++] = *p;
  for (std::size_t i = 0; i < kRandomLetters; ++i) {
    g_letterState ^= g_letterState << 13;  // xorshift64
    g_letterState ^= g_letterState >> 7;
    g_letterState ^= g_letterState << 17;
    temporary[at++] = kLetters[g_letterState % (sizeof kLetters - 1)];
  }
  temporary[at] = '\0';
}

#ifdef _WIN32

HANDLE g_lock = INVALID_HANDLE_VALUE;
// The console's handler runs on a thread of its own. While the renames are
// made it notes a break, which ends the run once they are done; a closed
// window, whose process the system ends as soon as the handler returns,
// waits for them in the handler. Each side sets its own flag before it
// reads the other's, so at least one of them sees both.
std::atomic<bool> g_renaming{false};
std::atomic<bool> g_breakHeld{false};

[[noreturn]] void endByBreak() {
  removeTemporaryFiles();
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

BOOL WINAPI onConsoleBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  g_breakHeld = true;
  if (!g_renaming) endByBreak();
  if (event != CTRL_CLOSE_EVENT) return TRUE;
  while (g_renaming) Sleep(10);
  endByBreak();
}

// The lock file is held while it is open, and deleted at its close; while
// another run holds it, opening it fails with a sharing violation, or with
// access denied once that run's close has marked it for deletion. Access
// denied to a file that is not there is a directory that refuses new
// files.
LockTry tryLock(FailureCause* cause) {
  g_lock = CreateFileA(kLockFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (g_lock != INVALID_HANDLE_VALUE) return LockTry::kTaken;
  DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION) return LockTry::kBusy;
  if (error == ERROR_ACCESS_DENIED && GetFileAttributesA(kLockFile) != INVALID_FILE_ATTRIBUTES) return LockTry::kBusy;
  if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) outOfMemory();
  *cause = causeOf(kLockFile, 0, error == ERROR_ACCESS_DENIED ? kWritableDirectory : nullptr);
  cause->systemCode = error;
  return LockTry::kFailed;
}

void releaseLock() {
  if (g_lock != INVALID_HANDLE_VALUE) CloseHandle(g_lock);
  g_lock = INVALID_HANDLE_VALUE;
}

bool isWrittenInPlace(const char*) { return false; }

int createExclusively(const char* temporary, const char*) {
  return _open(temporary, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

std::FILE* openInPlace(const char*) { return nullptr; }

// The system's code of the last rename that failed, for its cause.
unsigned long g_renameCode = 0;

bool replace(const char* temporary, const char* name) {
  if (MoveFileExA(temporary, name, MOVEFILE_REPLACE_EXISTING) != 0) return true;
  g_renameCode = GetLastError();
  return false;
}

class HeldSignals {
 public:
  HeldSignals() {
    g_renaming = true;
    if (g_breakHeld) endByBreak();
  }
  ~HeldSignals() {
    g_renaming = false;
    if (g_breakHeld) endByBreak();
  }
};

void catchSignals() { SetConsoleCtrlHandler(onConsoleBreak, TRUE); }

#else

int g_lock = -1;
const char* g_lockName = ".";  // what g_lock locks, as the user knows it

// The signals that end a run from outside, and those of them whose handler
// this run installed: not those it inherited as ignored, nor those that
// the process that runs it has a handler of its own for (a test harness, a
// fuzzer's watchdog).
const int kEndingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPWR
    SIGPWR,
#endif
};
sigset_t g_caught;

void onTerminationSignal(int signal) {
  removeTemporaryFiles();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void catchSignal(int signal) {
  struct sigaction before = {};
  if (sigaction(signal, nullptr, &before) != 0) return;
  if (before.sa_handler != SIG_DFL && before.sa_handler != onTerminationSignal) return;
  struct sigaction action = {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  if (sigaction(signal, &action, nullptr) == 0) sigaddset(&g_caught, signal);
}

void catchSignals() {
  sigemptyset(&g_caught);
  for (int signal : kEndingSignals) catchSignal(signal);
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) catchSignal(signal);
#endif
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// What is locked: the directory, or where it may not be read, a lock file
// in it, opened without blocking and never through a link.
int openLockTarget() {
  g_lockName = ".";
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || (errno != EACCES && errno != EPERM)) return fd;
  g_lockName = kLockFile;
  return open(kLockFile, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
}

LockTry tryLock(FailureCause* cause) {
  if (g_lock < 0) g_lock = openLockTarget();
  if (g_lock < 0) {
    if (errno == ENOMEM) outOfMemory();
    *cause = causeOf(g_lockName, errno);
    return LockTry::kFailed;
  }
  if (flock(g_lock, LOCK_EX | LOCK_NB) == 0) return LockTry::kTaken;
  if (errno == EWOULDBLOCK || errno == EINTR) return LockTry::kBusy;
  *cause = causeOf(g_lockName, errno);
  return LockTry::kFailed;
}

void releaseLock() {
  if (g_lock >= 0) close(g_lock);
  g_lock = -1;
}

bool isWrittenInPlace(const char* name) {
  struct stat info;
  return lstat(name, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode);
}

// The new file takes the permission bits of the regular report it replaces,
// and its owner and group where the run may give them (as root, say: a run
// of the mailer's day by root leaves the mailer's user the owner of its
// reports); a report that was not there is the running user's.
int createExclusively(const char* temporary, const char* name) {
  int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  struct stat info;
  if (fd < 0 || lstat(name, &info) != 0 || !S_ISREG(info.st_mode)) return fd;
  struct stat made;
  if (fstat(fd, &made) == 0 && (made.st_uid != info.st_uid || made.st_gid != info.st_gid)) {
    if (fchown(fd, info.st_uid, info.st_gid) != 0) {
      // Not allowed to: the report becomes the running user's.
    }
  }
  fchmod(fd, info.st_mode & 0777);
  return fd;
}

// Opened without blocking, so that a pipe without a reader fails at once
// (ENXIO) instead of waiting for one; then written as a blocking file.
std::FILE* openInPlace(const char* name) {
  int fd = open(name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_TRUNC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    if (errno == ENOMEM) outOfMemory();
    close(fd);
  }
  return file;
}

unsigned long g_renameCode = 0;  // only Windows has codes of its own

bool replace(const char* temporary, const char* name) { return std::rename(temporary, name) == 0; }

class HeldSignals {
 public:
  HeldSignals() { pthread_sigmask(SIG_BLOCK, &g_caught, &before_); }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

#endif

std::FILE* streamOf(int fd) {
#ifdef _WIN32
  std::FILE* file = _fdopen(fd, "wb");
#else
  std::FILE* file = fdopen(fd, "wb");
#endif
  if (file != nullptr) return file;
  if (errno == ENOMEM) outOfMemory();
#ifdef _WIN32
  _close(fd);
#else
  close(fd);
#endif
  return nullptr;
}

// A new file that the directory refuses (no write permission, a read-only
// file system) says what the user may do about it; a pipe that no one reads
// what the system's text for it does not.
bool refusedByDirectory(int error) { return error == EACCES || error == EPERM || error == EROFS; }

FailureCause causeOfOpen(const char* name, int error, bool inPlace) {
  if (!inPlace) return causeOf(name, error, refusedByDirectory(error) ? kWritableDirectory : nullptr);
#ifdef ENXIO
  if (error == ENXIO) return causeOf(name, error, "no process reads this named pipe");
#endif
  return causeOf(name, error);
}

FailureCause causeOfRename(const char* name, int error) {
  FailureCause cause = causeOf(name, error, refusedByDirectory(error) ? kWritableDirectory : nullptr);
  cause.systemCode = g_renameCode;
  return cause;
}

std::FILE* openTemporary(ReportSlot* slot, const char* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    makeTemporaryName(name, slot->temporary);
    slot->holdsTemporary = 1;
    int fd = createExclusively(slot->temporary, name);
    if (fd >= 0) {
      std::FILE* file = streamOf(fd);
      if (file == nullptr) removeTemporaryOf(slot);
      return file;
    }
    slot->holdsTemporary = 0;
    if (errno == ENOMEM) outOfMemory();
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace

LockWaits g_lockWaits = {kLockNotice, kLockWaitLimit};

void catchTerminationSignals() { catchSignals(); }

LockResult lockReports(std::FILE* notices, FailureCause* cause) {
  auto start = std::chrono::steady_clock::now();
  bool noticed = false;
  for (;;) {
    LockTry attempt = tryLock(cause);
    if (attempt == LockTry::kTaken) break;
    if (attempt == LockTry::kFailed) {
      releaseLock();
      return LockResult::kFailed;
    }
    auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= g_lockWaits.limit) {
      releaseLock();
      return LockResult::kTimedOut;
    }
    if (!noticed && waited >= g_lockWaits.notice) {
      std::fputs("TVXS waiting for another run in this directory\n", notices);
      std::fflush(notices);
      noticed = true;
    }
    std::this_thread::sleep_for(kLockRetry);
  }
  removeLeftTemporaries();
  return LockResult::kLocked;
}

void unlockReports() { releaseLock(); }

std::FILE* openReportFile(const char* name, const char* mode, FailureCause* cause) {
  *cause = causeOf(name, 0);
  ReportSlot* slot = slotOf(name);
  if (slot == nullptr) return nullptr;
  if (mode[0] == 'a') return slot->failed ? nullptr : slot->file;
  if (slot->file != nullptr) std::fclose(slot->file);
  slot->file = nullptr;
  removeTemporaryOf(slot);
  slot->failed = false;
  slot->inPlace = isWrittenInPlace(name);
  slot->file = slot->inPlace ? openInPlace(name) : openTemporary(slot, name);
  if (slot->file == nullptr) {
    slot->failed = true;
    *cause = causeOfOpen(name, errno, slot->inPlace);
  }
  return slot->file;
}

void removeTemporaryReportFiles() { removeTemporaryFiles(); }

void abandonReportFile(const char* name) {
  ReportSlot* slot = slotOf(name);
  if (slot == nullptr) return;
  slot->failed = true;
  if (slot->file != nullptr) std::fclose(slot->file);
  slot->file = nullptr;
  removeTemporaryOf(slot);
}

std::size_t commitReportFiles(FailureCause failed[kMostReports]) {
  std::size_t failures = 0;
  for (ReportSlot& slot : g_slots) {
    if (slot.file == nullptr) continue;
    if (std::fclose(slot.file) != 0 && !slot.failed) {
      slot.failed = true;
      failed[failures++] = causeOf(nameOf(slot), errno);
    }
    slot.file = nullptr;
  }
  {
    HeldSignals held;
    for (ReportSlot& slot : g_slots) {
      if (slot.holdsTemporary == 0) continue;
      atRunPoint("rename");
      if (slot.failed || !replace(slot.temporary, nameOf(slot))) {
        if (!slot.failed) failed[failures++] = causeOfRename(nameOf(slot), errno);
        slot.failed = true;
        removeTemporaryOf(&slot);
      }
      slot.holdsTemporary = 0;
    }
  }
  for (ReportSlot& slot : g_slots) slot = ReportSlot();
  return failures;
}
