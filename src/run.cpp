// A run: fresh state, the sign-off block on the console, the layout test on
// the first piece of the log, then every event line dispatched in log order
// while the log is read ahead, and the report writers in their order.
//
// The log is opened and its first block read before the lock of the
// reports is taken, so that a run that waits for its log holds up no other
// run; whether a failure there is a missing log (its removals then made
// under the lock) or the system's (nothing touched) is the reader's to
// say. The first block is read before the layout is known: its
// first piece is tested with its newline still attached, and the block is
// then handed to the read-ahead like every other, so the first line is
// dispatched like every other line. The log is read once, so a log that is
// a pipe reads as a file does.
#include "run.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "accounting/address_order.h"
#include "accounting/records.h"
#include "accounting/session_blocks.h"
#include "accounting/session_close.h"
#include "base/cores.h"
#include "base/failure_cause.h"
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

const char kLogName[] = "torvex.log";
constexpr std::size_t kBlockSize = std::size_t{1} << 18;
// More workers than this bring nothing: the thread that dispatches the
// event lines in order is the bound by then.
constexpr int kMostWorkers = 8;

std::FILE* g_errors = nullptr;

// The first thread to run out of memory ends the run; any other that does
// meanwhile waits for that.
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

void resetRun(const RunDate& today, std::FILE* console, std::FILE* errors, const RunShape& shape) {
  g_errors = errors;
  std::set_new_handler(reportOutOfMemory);
  g_today = today;
  resetLayout();
  resetRecords();
  resetBusyMinutes();
  startChannel(console, errors, shape.workers > 0);
}

// A log that is missing or cannot be read as a file: the removals are made
// under the lock, so that they never fall inside another run's renames.
int failOpen(const LogReader& log, std::FILE* errors) {
  reportText(TVXS_TEXT("TVXS file open error: cannot open log file\n"));
  finishChannel();
  writeCause(errors, log.cause());
  std::remove("stat.2");
  std::remove("stat.1");
  unlockReports();
  return kExitNoLog;
}

// The log could not be opened or read for a reason of the system's (no
// descriptor left, an I/O error, a file another program holds): nothing
// says that the log is gone, so every report stays as it was.
int failStart(const LogReader& log, std::FILE* errors) {
  finishChannel();
  std::fputs(log.failed() ? "TVXS file read error: cannot read log file; the reports are left as they were\n"
                          : "TVXS file open error: cannot open log file; the reports are left as they were\n",
             errors);
  writeCause(errors, log.cause());
  return kExitFailure;
}

int failLock(LockResult lock, const FailureCause& cause, std::FILE* errors) {
  finishChannel();
  if (lock == LockResult::kTimedOut) {
    std::fprintf(errors,
                 "TVXS lock error: another run held this directory for %d minutes; the reports are left as they were\n",
                 static_cast<int>(kLockWaitLimit.count()));
  } else {
    std::fputs("TVXS lock error: cannot lock this directory; the reports are left as they were\n", errors);
    writeCause(errors, cause);
  }
  return kExitFailure;
}

// The layout test on the first piece of `first`, its newline still
// attached; an empty log tests as an empty line.
void testLayout(const LogBlock& first) {
  char line[kPieceMax + 1] = {};
  std::size_t length = 0;
  PieceScanner pieces(first.bytes.get(), first.size);
  LogPiece piece;
  if (pieces.next(&piece)) {
    std::memcpy(line, piece.text, piece.length);
    length = piece.length;
    if (piece.newline) line[length++] = '\n';
  }
  chooseLayout(line, length);
}

// A block of the log and its sessions.
struct BlockJob {
  LogBlock block;
  BlockSessions sessions;
};

// The blocks are read one after the other by whichever worker is free,
// scanned side by side, and folded in log order by the calling thread; a
// window of twice as many blocks as workers keeps the workers from waiting
// behind the oldest one. The first block, read for the layout test, is the
// first to be scanned.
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

void writeReports(const RunShape& shape) {
  writeSessionsFoot();
  writeSignOff();
  orderLinksByAddress();
  writeLinkStatistic();
  GraphFigures figures = writeGraphsAndTotals();
  writeTransferLists(shape.workers);
  writeExports(figures, shape.workers);
}

}  // namespace

RunShape defaultRunShape() {
  int cores = usableCores();
  int workers = cores > 1 ? cores - 1 : 0;
  return {workers < kMostWorkers ? workers : kMostWorkers, kBlockSize};
}

int runTvxs(const RunDate& today, std::FILE* console, std::FILE* errors, const RunShape& shape,
            const Exports& exports) {
  resetRun(today, console, errors, shape);
  writeSignOff();
  catchTerminationSignals();
  flushChannel();  // the banner shows while the log or another run is waited for
  // The log is opened and its first block read before the lock is taken,
  // so that a run that waits for a pipe's writer holds nothing. A log that
  // gives nothing but a read error as a directory does counts as one that
  // cannot be opened.
  LogReader log(shape.blockSize);
  LogBlock first;
  bool started = log.open(kLogName) && (log.readBlock(&first) || !log.failed());
  if (!started && !log.missing()) return failStart(log, errors);
  FailureCause lockCause;
  LockResult lock = lockReports(errors, &lockCause);
  if (lock != LockResult::kLocked) return failLock(lock, lockCause, errors);
  atRunPoint("locked");
  if (!started) return failOpen(log, errors);
  testLayout(first);
  openReport("stat.1", "w");
  writeSessionsHead();
  startExports(exports);
  atRunPoint("reading");
  readSessions(log, std::move(first), shape.workers);
  writeReports(shape);
  atRunPoint("written");
  bool written = finishChannel();
  unlockReports();
  atRunPoint("replaced");
  if (log.failed()) {
    std::fputs("TVXS file read error: cannot read log file\n", errors);
    writeCause(errors, log.cause());
  }
  return written && !log.failed() ? kExitSuccess : kExitFailure;
}
