// The Daily Sessions Statistic, "stat.1": one row per closed session in log
// order, written while the log is read.
//
// Requires: the channel is on "stat.1". Rows reach the file in batches, all
// of them by the time the foot is written.
#pragma once

struct Session;
struct TimeOfDay;

void writeSessionsHead();
// The row of `session`, ended, its end shown as `end`.
void writeSessionRow(const Session& session, const TimeOfDay& end);
// Hands the rows taken down so far to the channel; the foot does it first.
void writePendingSessionRows();
void writeSessionsFoot();
