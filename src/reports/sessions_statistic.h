// The Daily Sessions Statistic, "stat.1": one row per closed session in log
// order, written while the log is read.
//
// Requires: the channel is on "stat.1". The row reads g_session and the time
// globals of the session events; rows reach the file in batches, all of
// them by the time the foot is written.
#pragma once

void writeSessionsHead();
void writeSessionRow();
// Hands the rows taken down so far to the channel; the foot does it first.
void writePendingSessionRows();
void writeSessionsFoot();
