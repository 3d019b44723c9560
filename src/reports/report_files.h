// Report files, each replaced whole or not at all.
//
// A report is written into a temporary file of its own beside it, created
// for this run alone, and the temporary files are renamed over the reports
// together at the end; a report whose writing failed keeps its old version.
// An existing report that is neither a regular file nor a symbolic link (a
// pipe, a device) is written where it is; a pipe that no one reads fails
// at the open rather than holding the run. While it writes its reports a
// run holds the lock of the directory's reports, so that a second run in
// the same directory waits for the first, and it then removes the
// temporary files that a run killed part-way may have left. A signal that
// ends the run from outside (Ctrl-C, a closed terminal, kill) removes the
// temporary files and ends the run as the signal does.
//
// Requires: the current directory holds the reports; everything here on
// one thread, the one that runs the program.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>

#include "base/failure_cause.h"

// The most report files of one run; they are renamed in the order they
// were first opened.
constexpr std::size_t kMostReports = 8;

// From now on the signals that end a run from outside (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT and the like; Ctrl-C, Ctrl-Break and a closed console
// window on Windows) remove the temporary files before they end it; one
// that the process inherited as ignored stays ignored, and one that it
// already handles keeps its handler. SIGPIPE and SIGXFSZ
// are ignored, so that the write they stand for fails and is reported.
void catchTerminationSignals();

// How long a run waits for the lock: it says so after kLockNotice, and
// gives up after kLockWaitLimit.
constexpr std::chrono::milliseconds kLockNotice{1000};
constexpr std::chrono::minutes kLockWaitLimit{10};

// Test seam: the waits that lockReports uses, the constants above unless a
// test shortens them.
struct LockWaits {
  std::chrono::milliseconds notice;
  std::chrono::milliseconds limit;
};
extern LockWaits g_lockWaits;

enum class LockResult { kLocked, kTimedOut, kFailed };

// Takes the lock of the current directory's reports, waiting for another
// run that holds it (once it has waited kLockNotice, one line on `notices`
// says so), then removes what killed runs left. kTimedOut when another run
// still held it after the limit; kFailed when there is no lock to be had.
// The lock is the directory itself, or a file "stat.lck" in it where the
// directory may not be read (and on Windows).
// On kFailed, `cause` says what could not be locked and why.
LockResult lockReports(std::FILE* notices, FailureCause* cause);
void unlockReports();

// Where report `name` (a name that stays valid for the run: "stat." and a
// digit, "stat.html" or "stat.json") is written from now on, or null when that
// cannot be made, with `cause` saying why: for mode "w" a new temporary
// file, or the report itself when it is neither a regular file nor a
// symbolic link; for mode "a" the file of the report's last "w", at its end,
// unless that failed. The file stays open until the commit, so a report
// written in place is one stream.
std::FILE* openReportFile(const char* name, const char* mode, FailureCause* cause);

// Removes every temporary file at once, for a run that ends before its
// commit; safe where memory has run out and in a signal handler.
void removeTemporaryReportFiles();

// Report `name` lost output: its old version is to stay. Its file is closed
// and its temporary file removed at once, so that the space it took is free
// for the reports after it.
void abandonReportFile(const char* name);

// Closes every report file and renames each temporary one whose report
// did not fail over the report, with the signals of catchTerminationSignals
// held back until all are done; a temporary file that is not renamed is
// removed. Puts into `failed` the causes of the reports whose close or
// rename failed (each names its report) and returns how many.
std::size_t commitReportFiles(FailureCause failed[kMostReports]);
