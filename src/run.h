// One run of tvxs: it reads "torvex.log" in the current directory once,
// chooses the line layout from the first line, dispatches every event line
// to session accounting and then writes the reports in their fixed order. A
// run starts from freshly initialised state, so runs can be repeated in one
// process.
#pragma once

#include <cstddef>
#include <cstdio>

#include "base/run_date.h"
#include "reports/exports.h"

constexpr int kExitSuccess = 0;
constexpr int kExitNoLog = 1;
constexpr int kExitFailure = 2;

// How a run spreads its work: the same reports come out for any choice.
struct RunShape {
  int workers;            // threads that read ahead and format "stat.4"; 0: all on the calling thread
  std::size_t blockSize;  // bytes of the log read at once
};

// The shape for the cores this process may use.
RunShape defaultRunShape();

// Runs the whole program for the date `today`: console output goes to
// `console`, failure messages to `errors`. Returns the exit status.
int runTvxs(const RunDate& today, std::FILE* console, std::FILE* errors, const RunShape& shape,
            const Exports& exports = Exports());
