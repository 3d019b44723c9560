// The Total Sessions Statistic: totals over all addresses and, for five
// measures, the champion (largest) and the looser (smallest) address.
//
// Every pick starts at g_links[0] and is replaced only on a strictly better
// measure, so on ties the first record in address order stays.
#pragma once

#include <cstdint>

#include "accounting/records.h"

struct SessionTotals {
  int64_t receivedTotal = 0;
  int64_t sentTotal = 0;
  int16_t sessionsTotal = 0;
  int16_t onlineTotalH = 0, onlineTotalM = 0, onlineTotalS = 0;
  const LinkRecord *receivedChampion, *receivedLooser;
  const LinkRecord *sentChampion, *sentLooser;
  const LinkRecord *sessionsChampion, *sessionsLooser;
  const LinkRecord *onlineChampion, *onlineLooser;
  const LinkRecord *cpsChampion, *cpsLooser;
};

SessionTotals startTotals();
void gatherTotals(SessionTotals* totals, const LinkRecord& record);

// Appends the section and the sign-off block to "stat.2".
void writeTotalSessionsStatistic(const SessionTotals& totals);
