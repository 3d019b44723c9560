// The Daily Sessions Statistic, "stat.1": one row per closed session in log
// order, written while the log is read.
//
// A row depends on its session alone, so it may be formatted on any thread
// into a buffer of its own, which then reaches the file in log order.
//
// Requires: the channel is on "stat.1" for the head, the rows and the foot.
#pragma once

class ByteBuffer;
struct Session;

void writeSessionsHead();
// The row of `session`, ended, at the end of `out`.
void formatSessionRow(ByteBuffer* out, const Session& session);
// The row of `session`, ended, to the channel.
void writeSessionRow(const Session& session);
void writeSessionsFoot();
