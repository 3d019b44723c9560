// Session close: the "Session" line folds the session into the link record
// of its address and writes the session's row of "stat.1".
//
// It works out the end time and the duration, adds the session's minutes to
// the busy cells of the line and its quarter hours to the record's activity
// map, and accumulates online time, counters, speed figures, bytes and the
// transfer lists. Cells that a time outside the day would give are skipped.
//
// Requires: a session is open (g_inSession), g_words and g_numbers hold the
// "Session" line, and the report channel is on "stat.1".
#pragma once

#include <cstdint>

class LinkRecord;

constexpr int kBusyCells = 96;

// Busy minutes per half hour, modulo 256: cells 0..47 for the log's day,
// 48..95 for the same half hours after midnight.
extern uint8_t g_busyMinutes[kBusyCells];

void resetBusyMinutes();

void closeSession();
