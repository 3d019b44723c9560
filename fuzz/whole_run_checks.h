// Checks of one whole run of tvxs on arbitrary log bytes, shared by the
// libFuzzer target (fuzz/tvxs_fuzzer.cpp) and the seed corpus test
// (tests/fuzz_corpus_test.cpp).
//
// checkWholeRun writes the bytes as "torvex.log" into the current directory,
// removes any report left there, runs tvxs in process twice for the fixed
// date kCheckDate, the first time with no worker, and checks, on the first
// run:
//   - the run ends with status 0, the console shows the sign-off block and
//     nothing else, and nothing is written to the error stream;
//   - the directory then holds exactly torvex.log and the four reports, all
//     regular files;
//   - every line of every report ends in CR LF, and no report holds a bare CR
//     or LF;
//   - each report has the layout of its report file:
//     stat.1, stat.3 and stat.4 end with the sign-off block, stat.2 holds the
//     link table, then the totals, then the sign-off block, and the sign-off
//     block stands nowhere else in any file;
//   - every fixed frame line (title, head and foot lines) is the exact text,
//     and so the exact width, of its section; every row matches its row
//     format, each field at least its width and padded only when it is not
//     wider (so a row with no widened value has the frame's width);
//   - across the reports: stat.2 and stat.3 list the same addresses in the
//     same order, stat.4 a part of them in that order; the chart of stat.3 is
//     the scaled count of the address rows above it; the busy graph is the
//     one that the start and finish times of the stat.1 rows give (cells
//     outside the 96 skipped); the sessions total of stat.2
//     counts the rows of stat.1;
// and that the second run, with the reports of the first still in place and
// three workers reading blocks so small that lines cross their edges (80 to
// 143 bytes, chosen by the length of the log), gives the same status,
// console text and report bytes. A third run checks that CR bytes and the
// text after a 0x1A change nothing: the log cut at its first 0x1A and
// without its CRs, or, when it holds neither, the log with CR LF line ends,
// must give the same reports as the log itself.
//
// Requires: the current directory is private to the caller (the reports and
// the log are replaced there).
#pragma once

#include <cstddef>
#include <string>

#include "base/run_date.h"
#include "run.h"

constexpr RunDate kCheckDate = {2026, 3, 5};

// An empty text when every check holds; else a description of the first
// check that failed.
std::string checkWholeRun(const std::string& log);

// Runs tvxs on the bytes once in each of the `count` shapes, the reports of
// a run left in place for the next: an empty text when every run gives the
// status, console text and report bytes of the first.
std::string checkSameRuns(const std::string& log, const RunShape* shapes, std::size_t count);
