// Report files, each replaced whole or not at all.
//
// A report is written into a temporary file of its own beside it, created
// for this run alone, and the temporary files are renamed over the reports
// together at the end; a report whose writing failed keeps its old version.
// An existing report that is neither a regular file nor a symbolic link (a
// pipe, a device) is written where it is. While it writes its reports a
// run holds the lock of the directory's reports, so that a second run in
// the same directory waits for the first, and it then removes the
// temporary files that a run killed part-way may have left. SIGINT and
// SIGTERM (Ctrl-C and Ctrl-Break on Windows) remove the temporary files and
// end the run as the signal does.
//
// Requires: the current directory holds the reports; everything here on
// one thread, the one that runs the program.
#pragma once

#include <cstddef>
#include <cstdio>

// The most report files of one run; they are renamed in the order they
// were first opened.
constexpr std::size_t kMostReports = 8;

// From now on SIGINT and SIGTERM remove the temporary files before they end
// the run; SIGPIPE and SIGXFSZ are ignored, so that the write they stand
// for fails and is reported.
void catchTerminationSignals();

// Waits for and takes the lock of the current directory's reports, then
// removes what killed runs left. False when there is no lock to be had
// (the run then goes on without it).
bool lockReports();
void unlockReports();

// Where report `name` (a name that stays valid for the run, "stat." and a
// digit for the files of a run) is written from now on, or null when that
// cannot be made: for mode "w" a new temporary file, or the report itself when it is
// neither a regular file nor a symbolic link; for mode "a" the file of the
// report's last "w", at its end, unless that failed. The file stays open
// until the commit, so a report written in place is one stream.
std::FILE* openReportFile(const char* name, const char* mode);

// Removes every temporary file at once, for a run that ends before its
// commit; safe where memory has run out and in a signal handler.
void removeTemporaryReportFiles();

// Report `name` lost output: its old version is to stay.
void abandonReportFile(const char* name);

// Closes every report file and renames each temporary one whose report
// did not fail over the report, with SIGINT and SIGTERM held back until all
// are done; a temporary file that is not renamed is removed. Puts into
// `failed` the names of the reports whose close or rename failed and
// returns how many.
std::size_t commitReportFiles(const char* failed[kMostReports]);
