// The graphs of "stat.3" and the totals appended to "stat.2".
//
// writeGraphsAndTotals writes the Daily Sessions Graph (one row of 48
// half-hour glyphs per address and a ten-level chart of the addresses online
// per quarter hour), the Daily Busy Graph (busy minutes of the line per half
// hour) and the sign-off block into "stat.3", then appends the Total
// Sessions Statistic to "stat.2". The totals are gathered in the same pass
// over the records that writes the address rows. It returns what it worked
// out, which the page and the data of the day show as well.
//
// Requires: orderLinksByAddress() and writeLinkStatistic() have run.
#pragma once

#include <cstdint>

#include "accounting/records.h"
#include "reports/total_statistic.h"

// What the step works out from the records: the totals and picks, and per
// quarter hour the addresses online, their peak and the chart's levels.
struct GraphFigures {
  SessionTotals totals;
  int64_t online[kQuarterHours];
  int64_t peak;
  int64_t levels[kQuarterHours];  // 0..10
};

GraphFigures writeGraphsAndTotals();

// The Daily Busy Graph from g_busyMinutes.
void writeBusyGraph();

// The busy minutes that column `halfHour` (0..47) of the busy graph shows.
int busyMinutesOf(int halfHour);
