// The day as a page and as data, beside the four reports: "stat.html"
// (asked for with --html), one self-contained page, and "stat.json"
// (--json), the same figures for scripts, both UTF-8.
//
// They show the values that the reports print, taken where the reports
// take them: the rows of "stat.1" from each session as its row is written,
// everything else from the records and the figures of the report step
// after "stat.4". Both go through the report channel as the reports do, so
// each is replaced whole or not at all, and both are written as they are
// made: the data's rows of the sessions, formatted with those of "stat.1",
// reach "stat.json" a few megabytes at a time while the log is read, the
// channel stepping over to it and back to "stat.1".
//
// Requires: startExports() after the head of "stat.1" in every run that
// reads its log, with the channel on "stat.1" until writeExports(), which
// comes after "stat.4".
#pragma once

#include <cstddef>
#include <vector>

#include "reports/json_export.h"

class ByteBuffer;
struct GraphFigures;
struct Session;

// What a run writes besides its four reports.
struct Exports {
  bool html = false;  // "stat.html"
  bool json = false;  // "stat.json"
};

void startExports(const Exports& exports);

extern bool g_exportingSessions;
extern bool g_exportingRows;
void takeExportedSession(const Session& session);
void takeExportedSessions(const std::vector<Session>& sessions, bool firstLeft, const ByteBuffer& rows);

// An ended session, once its row of "stat.1" is written.
inline void exportSession(const Session& session) {
  if (g_exportingSessions) takeExportedSession(session);
}

// The row of "stat.json" of `session`, ended, at the end of `rows`, on any
// thread, where the row of "stat.1" is formatted; nothing unless the data
// is written.
inline void formatExportRow(ByteBuffer* rows, const Session& session) {
  if (g_exportingRows) formatDataRow(rows, session);
}

// The ended sessions of a block, in log order, once their rows of "stat.1"
// are written; `rows` holds their rows by formatExportRow, all but the first
// when `firstLeft`.
inline void exportSessions(const std::vector<Session>& sessions, bool firstLeft, const ByteBuffer& rows) {
  if (g_exportingSessions) takeExportedSessions(sessions, firstLeft, rows);
}

// `workers`: the threads that may format, as for "stat.4".
void writeExports(const GraphFigures& figures, int workers);

// Hands `out` to the channel once it holds a channel buffer's worth.
void passOnWhenFull(ByteBuffer* out);
