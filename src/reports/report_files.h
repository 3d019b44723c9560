// Report files, each replaced whole or not at all.
//
// A report is written into a temporary file beside it ("stat.1.tvxs-" and
// six random letters or digits), created exclusively, so never a file or
// link that was there before, with the permission bits of the regular
// report it replaces, else those that the umask leaves of 0666. These are
// renamed over the reports at the end, in the order the reports were first
// opened; a report whose writing failed keeps its old version. A report
// that is neither a regular file nor a symbolic link (a pipe, a device) is
// written where it is; a pipe that no one reads fails at the open rather
// than holding the run. A run holds the lock of the directory while it
// writes, so that a second run waits for the first; holding it, it removes
// the temporary files of dead runs.
//
// Requires: the current directory holds the reports; everything here on
// one thread, the one that runs the program.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>

#include "base/failure_cause.h"

constexpr std::size_t kMostReports = 8;

// From now on the signals that end a run from outside (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT and the like; Ctrl-C, Ctrl-Break and a closed console
// window on Windows) remove the temporary files and end the run as the
// signal does, held back during the renames, unless inherited as ignored or
// already handled. SIGPIPE and SIGXFSZ are ignored, so that their writes fail.
void catchTerminationSignals();

// A run that waits for the lock says so after `notice` and gives up after
// `limit`; a test may shorten both.
struct LockWaits {
  std::chrono::milliseconds notice{1000};
  std::chrono::milliseconds limit{std::chrono::minutes(10)};
};
inline LockWaits g_lockWaits;

enum class LockResult { kLocked, kBusy, kFailed };

// Takes the lock of the current directory (the directory, or where it may
// not be read and on Windows a file "stat.lck" in it), waiting for another
// run that holds it (one line on `notices` says so), then removes what killed
// runs left; kBusy when it is still held after the limit, kFailed with `cause`.
LockResult lockReports(std::FILE* notices, FailureCause* cause);
void unlockReports();

// Where report `name` (valid for the run) is written from now on, or null
// with `cause` saying why: for "w" a new temporary file or, in place, the
// report itself; for "a" the file of its last "w", unless that failed.
std::FILE* openReportFile(const char* name, const char* mode, FailureCause* cause);

// For a run that ends before its commit; safe where memory has run out and
// in a signal handler.
void removeTemporaryReportFiles();

// Report `name` lost output and keeps its old version: its file goes at
// once, so that the space it took is free for the reports after it.
void abandonReportFile(const char* name);

// Closes every report file and renames each temporary one whose report did
// not fail over the report; the others are removed. Puts into `failed` the
// causes of the reports whose close or rename failed and returns how many.
std::size_t commitReportFiles(FailureCause failed[kMostReports]);
