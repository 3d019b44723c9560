// The report channel: where all console and report output goes.
//
// One destination at a time: the console at start, then each report file
// in turn, printed to as the formatter prints (code page 437, CR LF). A
// report file that cannot be created or written loses its output (the old
// report stays), the run goes on, and the file is named once on the error
// stream. Text formatted on other threads (reportInto) is handed to the
// channel whole, in order, by the thread that owns it.
//
// Requires: startChannel() at the start of every run, finishChannel() at
// its end; all of it on one thread.
#pragma once

#include <cstdio>

#include "base/run_date.h"
#include "reports/formatter.h"

extern const char kProgramTitle[];

// `writeBehind`: full buffers are written by a thread of the channel's.
void startChannel(std::FILE* console, std::FILE* errors, bool writeBehind);

// Moves the channel onto a report file (report_files.h), `mode` "w" (a new
// report) or "a" (added to the report's last "w").
void openReport(const char* name, const char* mode);

// Leaves the last destination and puts the reports in place, each whole or
// not at all. True when every report file was written in full.
bool finishChannel();

// What report does once it has checked the arguments.
// REQUIRES: `arguments` suit the conversions of `format`, in order.
void formatIntoChannel(const FormatPlan& format, const FormatArgument* arguments);

// reportInto and reportTextInto (formatter.h) to the channel's destination:
// report(TVXS_FORMAT("..."), arguments...), reportText(TVXS_TEXT("...")).
template <typename Site, typename... Arguments>
void report(Format<Site> format, Arguments... arguments) {
  formatIntoChannel(format, checkedArguments<Site>(arguments...).data());
}
void reportText(const Text& text);

// A report's title: `format` takes the day, the month name and the year of the run.
template <typename Site>
void reportTitle(Format<Site> format) {
  report(format, g_today.day, todayMonthName(), g_today.year);
}

// Hands `bytes` to the destination after all output before it, and empties it.
void writeBuffer(ByteBuffer* bytes);

// The sign-off block that closes the console banner and the reports.
void writeSignOff();
// The same block at the end of `out`.
void formatSignOff(ByteBuffer* out);
