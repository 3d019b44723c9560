// Session close: an ended session folds into the link record of its
// address, and its row of "stat.1" is written.
//
// The session's minutes go to the busy cells of the line, its quarter hours
// to the record's activity map, and its duration, counters, speed figures,
// bytes and files to the record; cells of a time outside the day are
// skipped. Sessions fold one after another in log order: averages that
// truncate, minima and the carries of online time depend on it.
//
// Requires: the report channel is on "stat.1"; everything on the thread
// that writes it.
#pragma once

#include <cstdint>

struct Session;

constexpr int kBusyCells = 96;

// Busy minutes per half hour, modulo 256: cells 0..47 for the log's day,
// 48..95 for the same half hours after midnight.
extern uint8_t g_busyMinutes[kBusyCells];
void resetBusyMinutes();

// Folds `session`, ended, into its record (its files go to the record's
// list) and writes its row; foldSession leaves the row to the caller.
void closeSession(const Session& session);
void foldSession(const Session& session);
