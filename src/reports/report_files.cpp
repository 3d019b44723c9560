// Each report has a slot, taken in turn as reports are first opened: its
// file, its temporary file's name while there is one, and whether it
// failed. A temporary name is written in full before the slot is marked as
// holding one, because the signal handler may run at any moment; it only
// unlinks the marked files (safe in a handler) and raises the signal again
// with its default action.
//
// The lock: on POSIX systems flock(2) on the directory itself, which leaves
// no file behind, or, where the directory may be written but not read, on
// a file "stat.lck" in it, which stays; on Windows a lock file "stat.lck",
// opened for this process alone and deleted when it is closed, which the
// system does at the latest when the process ends. Only the lock, the
// signals, the renames and a report written in place differ by platform.
#include "reports/report_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "base/keyed_hash.h"
#include "base/out_of_memory.h"
#include "base/run_points.h"

#ifdef _WIN32
#include <io.h>  // with the POSIX names open, close, unlink and fdopen
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

constexpr char kTemporaryMark[] = ".tvxs-";
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 6;
constexpr std::size_t kTemporarySize = 32;
constexpr char kLockFile[] = "stat.lck";
constexpr char kWritableDirectory[] = "the directory must be writable";

struct ReportSlot {
  const char* name = nullptr;  // a report's, for the whole run
  std::FILE* file = nullptr;
  char temporary[kTemporarySize] = {};  // valid while holdsTemporary
  volatile std::sig_atomic_t holdsTemporary = 0;
  bool failed = false;
};

ReportSlot g_slots[kMostReports];

// Null when all are taken or `name` is too long for a temporary name.
ReportSlot* slotOf(const char* name) {
  if (std::strlen(name) + std::strlen(kTemporaryMark) + kRandomLetters >= kTemporarySize) return nullptr;
  for (ReportSlot& slot : g_slots) {
    if (slot.name == nullptr) slot.name = name;
    if (std::strcmp(slot.name, name) == 0) return &slot;
  }
  return nullptr;
}

// Safe in a signal handler.
void removeTemporaryOf(ReportSlot* slot) {
  if (slot->holdsTemporary != 0) unlink(slot->temporary);
  slot->holdsTemporary = 0;
}

void letGoOf(ReportSlot* slot) {
  if (slot->file != nullptr) std::fclose(slot->file);
  slot->file = nullptr;
  removeTemporaryOf(slot);
}

// Whose temporary files are removed when the lock is taken: "stat." and a
// digit, "stat.html" or "stat.json".
bool isReportName(const std::string& name) {
  if (name == "stat.html" || name == "stat.json") return true;
  return name.size() == 6 && name.compare(0, 5, "stat.") == 0 && name[5] >= '1' && name[5] <= '9';
}

bool isTemporaryName(const std::string& name) {
  std::size_t mark = name.rfind(kTemporaryMark);
  std::size_t letters = mark + std::strlen(kTemporaryMark);
  return mark != std::string::npos && name.size() == letters + kRandomLetters &&
         name.find_first_not_of(kLetters, letters) == std::string::npos && isReportName(name.substr(0, mark));
}

// A directory that cannot be listed (it may be written but not read) keeps
// what it holds.
void removeLeftTemporaries() {
  std::error_code error;
  std::filesystem::directory_iterator entries(".", error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    std::error_code ignored;
    if (!isTemporaryName(entries->path().filename().string()) || entries->is_directory(ignored)) continue;
    std::filesystem::remove(entries->path(), ignored);
  }
  if (error == std::errc::not_enough_memory) outOfMemory();
}

uint64_t g_letterState = 0;

void makeTemporaryName(ReportSlot* slot) {
  if (g_letterState == 0) g_letterState = randomHashKey().k0 | 1;
  char* at = slot->temporary + std::snprintf(slot->temporary, kTemporarySize, "%s%s", slot->name, kTemporaryMark);
  for (std::size_t i = 0; i < kRandomLetters; ++i) {
    g_letterState ^= g_letterState << 13;  // xorshift64
    g_letterState ^= g_letterState >> 7;
    g_letterState ^= g_letterState << 17;
    *at++ = kLetters[g_letterState % (sizeof kLetters - 1)];
  }
  *at = '\0';
}

std::FILE* streamOf(int fd) {
  std::FILE* file = fdopen(fd, "wb");
  if (file != nullptr) return file;
  if (errno == ENOMEM) outOfMemory();
  close(fd);
  return nullptr;
}

// A new file that the directory refuses (no write permission, a read-only
// file system) says what the user may do about it.
FailureCause causeOfNewFile(const char* name, int error, unsigned long systemCode = 0) {
  bool refused = error == EACCES || error == EPERM || error == EROFS;
  return {name, error, refused ? kWritableDirectory : nullptr, systemCode};
}

// A signal that ends the run while the renames are made is held until they
// are done; each side sets its own flag before it reads the other's.
std::atomic<bool> g_renaming{false};
std::atomic<int> g_heldSignal{0};

// On POSIX systems in a handler, the run ends once the handler returns.
void endBySignal(int signal) {
  removeTemporaryReportFiles();
#ifdef _WIN32
  (void)signal;
  ExitProcess(STATUS_CONTROL_C_EXIT);
#else
  std::signal(signal, SIG_DFL);
  std::raise(signal);
#endif
}

// The handler: the run ends now, or once the renames are done.
void endOrHold(int signal) {
  g_heldSignal = signal;
  if (!g_renaming) endBySignal(signal);
}

// Before and after the renames; a signal held meanwhile ends the run.
void holdSignals(bool renaming) {
  g_renaming = renaming;
  if (g_heldSignal != 0) endBySignal(g_heldSignal);
}

#ifdef _WIN32

HANDLE g_lock = INVALID_HANDLE_VALUE;

// The console's handler runs on a thread of its own; as the system ends a
// closed window's process once it returns, it waits there for the renames.
BOOL WINAPI onConsoleBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  endOrHold(SIGINT);
  if (event != CTRL_CLOSE_EVENT) return TRUE;
  while (g_renaming) Sleep(10);
  endBySignal(SIGINT);
  return TRUE;
}

// While another run holds the lock file, opening it fails with a sharing
// violation, or with access denied once that run's close has marked it for
// deletion; access denied to a file that is not there is a directory that
// refuses new files.
LockResult tryLock(FailureCause* cause) {
  g_lock = CreateFileA(kLockFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (g_lock != INVALID_HANDLE_VALUE) return LockResult::kLocked;
  DWORD error = GetLastError();
  bool lockFileThere = GetFileAttributesA(kLockFile) != INVALID_FILE_ATTRIBUTES;
  if (error == ERROR_SHARING_VIOLATION || (error == ERROR_ACCESS_DENIED && lockFileThere)) return LockResult::kBusy;
  if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) outOfMemory();
  *cause = {kLockFile, 0, error == ERROR_ACCESS_DENIED ? kWritableDirectory : nullptr, error};
  return LockResult::kFailed;
}

bool isWrittenInPlace(const char*) { return false; }
std::FILE* openInPlace(const char*) { return nullptr; }
int createExclusively(const char* temporary, const char*) {
  return open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_BINARY, S_IREAD | S_IWRITE);
}

#else

int g_lock = -1;
const char* g_lockName = ".";  // what g_lock locks, as the user knows it

// The signals that end a run from outside; one inherited as ignored, or
// with a handler of the host's (a test harness, a fuzzer), is left as it is.
const int kEndingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPWR
    SIGPWR,
#endif
};

void catchSignal(int signal) {
  struct sigaction before = {};
  if (sigaction(signal, nullptr, &before) != 0) return;
  if (before.sa_handler != SIG_DFL && before.sa_handler != endOrHold) return;
  struct sigaction action = {};
  action.sa_handler = endOrHold;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// What is locked: the directory, or where it may not be read, a lock file
// in it, opened without blocking and never through a link.
LockResult tryLock(FailureCause* cause) {
  if (g_lock < 0) {
    g_lockName = ".";
    g_lock = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (g_lock < 0 && (errno == EACCES || errno == EPERM)) {
    g_lockName = kLockFile;
    g_lock = open(kLockFile, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  }
  if (g_lock < 0 && errno == ENOMEM) outOfMemory();
  if (g_lock >= 0 && flock(g_lock, LOCK_EX | LOCK_NB) == 0) return LockResult::kLocked;
  if (g_lock >= 0 && (errno == EWOULDBLOCK || errno == EINTR)) return LockResult::kBusy;
  *cause = {g_lockName, errno};
  return LockResult::kFailed;
}

bool isWrittenInPlace(const char* name) {
  struct stat info;
  return lstat(name, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode);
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
  return streamOf(fd);
}

// The new file takes the permission bits of the regular report it replaces
// and, where the run may give them (as root), its owner and group.
int createExclusively(const char* temporary, const char* name) {
  int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  struct stat info;
  if (fd < 0 || lstat(name, &info) != 0 || !S_ISREG(info.st_mode)) return fd;
  if (fchown(fd, info.st_uid, info.st_gid) != 0) {
    // Not allowed to: the report becomes the running user's.
  }
  fchmod(fd, info.st_mode & 0777);
  return fd;
}

#endif

// A rename that failed on Windows gives the system's code for its cause.
bool replace(ReportSlot* slot, FailureCause* cause) {
#ifdef _WIN32
  if (MoveFileExA(slot->temporary, slot->name, MOVEFILE_REPLACE_EXISTING) != 0) return true;
  unsigned long code = GetLastError();
#else
  if (std::rename(slot->temporary, slot->name) == 0) return true;
  unsigned long code = 0;
#endif
  *cause = causeOfNewFile(slot->name, errno, code);
  return false;
}

std::FILE* openTemporary(ReportSlot* slot) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    makeTemporaryName(slot);
    slot->holdsTemporary = 1;
    int fd = createExclusively(slot->temporary, slot->name);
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

void catchTerminationSignals() {
#ifdef _WIN32
  SetConsoleCtrlHandler(onConsoleBreak, TRUE);
#else
  for (int signal : kEndingSignals) catchSignal(signal);
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) catchSignal(signal);
#endif
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void unlockReports() {
#ifdef _WIN32
  if (g_lock != INVALID_HANDLE_VALUE) CloseHandle(g_lock);
  g_lock = INVALID_HANDLE_VALUE;
#else
  if (g_lock >= 0) close(g_lock);
  g_lock = -1;
#endif
}

LockResult lockReports(std::FILE* notices, FailureCause* cause) {
  auto start = std::chrono::steady_clock::now();
  bool noticed = false;
  LockResult result;
  while ((result = tryLock(cause)) == LockResult::kBusy) {
    auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= g_lockWaits.limit) break;
    if (!noticed && waited >= g_lockWaits.notice) {
      std::fputs("TVXS waiting for another run in this directory\n", notices);
      std::fflush(notices);
      noticed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the next try
  }
  if (result == LockResult::kLocked) removeLeftTemporaries();
  if (result != LockResult::kLocked) unlockReports();
  return result;
}

std::FILE* openReportFile(const char* name, const char* mode, FailureCause* cause) {
  *cause = {name, 0};
  ReportSlot* slot = slotOf(name);
  if (slot == nullptr) return nullptr;
  if (mode[0] == 'a') return slot->failed ? nullptr : slot->file;
  letGoOf(slot);
  bool inPlace = isWrittenInPlace(name);
  slot->file = inPlace ? openInPlace(name) : openTemporary(slot);
  slot->failed = slot->file == nullptr;
  if (slot->failed) {
    *cause = inPlace ? FailureCause{name, errno, errno == ENXIO ? "no process reads this named pipe" : nullptr}
                     : causeOfNewFile(name, errno);
  }
  return slot->file;
}

void removeTemporaryReportFiles() {
  for (ReportSlot& slot : g_slots) removeTemporaryOf(&slot);
}

void abandonReportFile(const char* name) {
  ReportSlot* slot = slotOf(name);
  if (slot == nullptr) return;
  slot->failed = true;
  letGoOf(slot);
}

std::size_t commitReportFiles(FailureCause failed[kMostReports]) {
  std::size_t failures = 0;
  for (ReportSlot& slot : g_slots) {
    if (slot.file != nullptr && std::fclose(slot.file) != 0 && !slot.failed) {
      slot.failed = true;
      failed[failures++] = {slot.name, errno};
    }
    slot.file = nullptr;
  }
  holdSignals(true);
  for (ReportSlot& slot : g_slots) {
    if (slot.holdsTemporary == 0) continue;
    atRunPoint("rename");
    if (!slot.failed && !replace(&slot, &failed[failures])) {
      slot.failed = true;
      ++failures;
    }
    if (slot.failed) removeTemporaryOf(&slot);
    slot.holdsTemporary = 0;
  }
  holdSignals(false);
  for (ReportSlot& slot : g_slots) slot = ReportSlot();
  return failures;
}
