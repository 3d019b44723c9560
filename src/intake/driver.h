// The program driver: one run of tvxs from the sign-off block on the
// console to the last report.
//
// It reads "torvex.log" in the current directory once, chooses the line
// layout from the first line, dispatches every event line to session
// accounting and then writes the reports in their fixed order. A run starts
// from freshly initialised state, so runs can be repeated in one process.
#pragma once

#include <cstdint>
#include <cstdio>

#include "reports/channel.h"

// Exit statuses of a run.
constexpr int kExitSuccess = 0;
constexpr int kExitNoLog = 1;
constexpr int kExitFailure = 2;

// Where the time word and the keyword word stand: 3 and 5 in the long
// layout, 1 and 2 in the short one.
extern int16_t g_timeWord;
extern int16_t g_keywordWord;

// Runs the whole program for the date `today`: console output goes to
// `console`, failure messages to `errors`. Returns the exit status.
int runTvxs(const RunDate& today, std::FILE* console, std::FILE* errors);

// Dispatches the words of the current line (g_words) by their keyword.
void dispatchLine();
