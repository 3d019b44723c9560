// "stat.json": the figures of the day for scripts, as one JSON object in
// UTF-8 whose field names and columns the README documents.
//
// Numbers are the values the reports print, 16-bit counters and all;
// times are texts "hh:mm:ss" as printed; the sessions, the links, the grid
// and the files are arrays of rows, each row an array in the order of its
// columns, which the head of the file names. Nothing is cut.
//
// Requires: startData() with the channel on "stat.1", where it stays
// through the sessions; finishData() after "stat.4"; all but formatDataRow
// on the thread of the channel.
#pragma once

class ByteBuffer;
struct GraphFigures;
struct Session;

void startData();
// The row of `session`, ended, at the end of `rows`; on any thread.
void formatDataRow(ByteBuffer* rows, const Session& session);
// A session, ended, its row made here.
void addDataSession(const Session& session);
// Rows of sessions made by formatDataRow, in log order.
void addDataRows(const ByteBuffer& rows);
// The files are formatted on `workers` threads (none: on the calling one);
// the file is the same for any number.
void finishData(const GraphFigures& figures, int workers);
