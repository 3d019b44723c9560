// The graphs of "stat.3" and the totals appended to "stat.2".
//
// writeGraphsAndTotals writes the Daily Sessions Graph (one row of 48
// half-hour glyphs per address and a ten-level chart of the addresses online
// per quarter hour), the Daily Busy Graph (busy minutes of the line per half
// hour) and the sign-off block into "stat.3", then appends the Total
// Sessions Statistic to "stat.2". The totals are gathered in the same pass
// over the records that writes the address rows.
//
// Requires: orderLinksByAddress() and writeLinkStatistic() have run.
#pragma once

void writeGraphsAndTotals();

// The Daily Busy Graph from g_busyMinutes.
void writeBusyGraph();
