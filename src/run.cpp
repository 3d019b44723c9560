// The log is opened and its first block read before the lock of the
// reports is taken, so that a run that waits for its log (a pipe's writer)
// holds up no other run; whether a failure there is a missing log (its
// removals then made under the lock, so that they never fall inside another
// run's renames) or the system's (nothing touched) is the reader's to say.
// The first piece of that block is tested for the layout with its newline
// still attached, and the block is then scanned like every other, so the
// log is read once and a log that is a pipe reads as a file does.
#include "run.h"

#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

#include "accounting/address_order.h"
#include "accounting/records.h"
#include "accounting/session_blocks.h"
#include "accounting/session_close.h"
#include "base/ordered_work.h"
#include "base/run_points.h"
#include "intake/dispatch.h"
#include "intake/log_reader.h"
#include "reports/channel.h"
#include "reports/exports.h"
#include "reports/graphs.h"
#include "reports/link_statistic.h"
#include "reports/report_files.h"
#include "reports/sessions_statistic.h"
#include "reports/transfer_lists.h"

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 18;
// More workers than this bring nothing: the thread that dispatches the
// event lines in order is the bound by then.
constexpr int kMostWorkers = 8;

const char kOpenError[] = "file open error: cannot open log file";
const char kReadError[] = "file read error: cannot read log file";
const char kLockFailed[] = "lock error: cannot lock this directory";
const char kLockHeld[] = "lock error: another run held this directory for 10 minutes";
static_assert(LockWaits{}.limit == std::chrono::minutes(10), "kLockHeld names the limit");

std::FILE* g_errors = nullptr;

// The first thread to run out of memory ends the run; any other waits.
[[noreturn]] void reportOutOfMemory() {
  static std::atomic_flag reported = ATOMIC_FLAG_INIT;
  if (!reported.test_and_set()) {
    removeTemporaryReportFiles();
    std::fputs("TVXS out of memory\n", g_errors != nullptr ? g_errors : stderr);
    std::fflush(nullptr);
    std::_Exit(kExitFailure);
  }
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void startRun(const RunDate& today, std::FILE* console, std::FILE* errors, const RunShape& shape) {
  g_errors = errors;
  std::set_new_handler(reportOutOfMemory);
  g_today = today;
  resetLayout();
  resetRecords();
  resetBusyMinutes();
  startChannel(console, errors, shape.workers > 0);
  writeSignOff();
  catchTerminationSignals();
}

// A log that is missing or cannot be read as a file, found under the lock.
int failMissingLog(const LogReader& log, std::FILE* errors) {
  reportText(TVXS_TEXT("TVXS file open error: cannot open log file\n"));
  finishChannel();
  writeCause(errors, log.cause());
  std::remove("stat.2");
  std::remove("stat.1");
  unlockReports();
  return kExitNoLog;
}

// A failure before any report was touched: they are left as they were.
int failUntouched(std::FILE* errors, const char* what, const FailureCause* cause) {
  finishChannel();
  std::fprintf(errors, "TVXS %s; the reports are left as they were\n", what);
  if (cause != nullptr) writeCause(errors, *cause);
  return kExitFailure;
}

// The layout test on the first piece of `first`, its newline still
// attached; an empty log tests as an empty line.
void testLayout(const LogBlock& first) {
  LogPiece piece = {"", 0, false};
  PieceScanner pieces(first.bytes.get(), first.size);  // which may hold the piece's text
  pieces.next(&piece);
  char line[kPieceMax + 1] = {};
  std::memcpy(line, piece.text, piece.length);
  line[piece.length] = '\n';
  chooseLayout(line, piece.newline ? piece.length + 1 : piece.length);
}

struct BlockJob {
  LogBlock block;
  BlockSessions sessions;
};

// The blocks are read by whichever worker is free, scanned side by side and
// folded in log order by the calling thread; a window of twice as many
// blocks as workers keeps the workers from waiting behind the oldest one.
void readSessions(LogReader& log, LogBlock first, int workers) {
  std::vector<BlockJob> jobs(static_cast<std::size_t>(workers > 0 ? 2 * workers + 2 : 1));
  for (BlockJob& job : jobs) job.sessions.files = newFileStore();
  SessionFlow flow;
  flow.files = newFileStore();
  bool firstTaken = false;
  auto readNext = [&](BlockJob& job) {
    if (firstTaken) return log.readBlock(&job.block);
    firstTaken = true;
    std::swap(job.block, first);
    return job.block.size > 0;
  };
  auto scan = [](BlockJob& job) { scanBlock(job.block.bytes.get(), job.block.size, &job.sessions); };
  auto fold = [&flow](BlockJob& job) { foldBlock(&job.sessions, &flow); };
  runInOrder(jobs, workers, readNext, scan, fold);
}

// The cores of the process's affinity mask (as taskset sets it) on Linux and
// Windows; elsewhere the standard library's count of hardware threads.
int usableCores() {
  int count = 0;
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) count = CPU_COUNT(&set);
#elif defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0) {
    count = static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
  }
#else
  count = static_cast<int>(std::thread::hardware_concurrency());
#endif
  return count > 0 ? count : 1;
}

}  // namespace

RunShape defaultRunShape() {
  int cores = usableCores();
  int workers = cores > 1 ? cores - 1 : 0;
  return {workers < kMostWorkers ? workers : kMostWorkers, kBlockSize};
}

int runTvxs(const RunDate& today, std::FILE* console, std::FILE* errors, const RunShape& shape,
            const Exports& exports) {
  startRun(today, console, errors, shape);
  // A log that gives nothing but a read error as a directory does counts as
  // one that cannot be opened.
  LogReader log(shape.blockSize);
  LogBlock first;
  bool started = log.open("torvex.log") && (log.readBlock(&first) || !log.failed());
  FailureCause cause = log.cause();
  if (!started && !log.missing()) return failUntouched(errors, log.failed() ? kReadError : kOpenError, &cause);
  LockResult lock = lockReports(errors, &cause);
  if (lock == LockResult::kBusy) return failUntouched(errors, kLockHeld, nullptr);
  if (lock == LockResult::kFailed) return failUntouched(errors, kLockFailed, &cause);
  atRunPoint("locked");
  if (!started) return failMissingLog(log, errors);
  testLayout(first);
  openReport("stat.1", "w");
  writeSessionsHead();
  startExports(exports);
  atRunPoint("reading");
  readSessions(log, std::move(first), shape.workers);
  writeSessionsFoot();
  writeSignOff();
  orderLinksByAddress();
  writeLinkStatistic();
  GraphFigures figures = writeGraphsAndTotals();
  writeTransferLists(shape.workers);
  writeExports(figures, shape.workers);
  atRunPoint("written");
  bool written = finishChannel();
  unlockReports();
  atRunPoint("replaced");
  if (log.failed()) {
    std::fprintf(errors, "TVXS %s\n", kReadError);
    writeCause(errors, log.cause());
  }
  return written && !log.failed() ? kExitSuccess : kExitFailure;
}
