// The Daily Link Statistic, the table that opens "stat.2": one row per
// remote address in address order, zones set apart by a thin rule.
//
// Requires: orderLinksByAddress() has run. Leaves the channel on "stat.2"
// and writes no sign-off block: the totals are appended there later.
#pragma once

#include <cstdint>

void writeLinkStatistic();

// The line speed estimated from an average CPS, as the EfBPS column shows
// it: 1200 below 300 CPS, a multiple of 2400 from there on.
uint32_t estimatedBps(int16_t avgCps);

// The maximum CPS as the Max. column shows it: unsigned, 9999 at most.
unsigned shownMaxCps(int16_t maxCps);

// Whether the zone texts of two addresses differ, which sets their rows
// apart by a thin rule.
bool zonesDiffer(const char* address, const char* previous);
