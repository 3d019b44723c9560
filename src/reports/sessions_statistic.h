// The Daily Sessions Statistic, "stat.1": one row per closed session in log
// order, written while the log is read.
//
// Requires: the channel is on "stat.1". The row reads g_session, the time
// globals of the session events and the number texts in g_scratch 4 to 6.
#pragma once

void writeSessionsHead();
void writeSessionRow();
void writeSessionsFoot();
