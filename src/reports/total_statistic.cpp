// Byte totals accumulate in double and are truncated back to 64 bits after
// each record; the online total carries seconds and minutes once per record,
// which suffices because every record keeps its own minutes and seconds
// below 60.
#include "reports/total_statistic.h"

#include "base/numbers.h"
#include "reports/channel.h"

namespace {

// The seconds are left out of this measure: 02:10:05 and 02:10:50 both give 130, a tie that leaves
// the earlier record in place.
int16_t onlineMinutes(const LinkRecord& r) { return wrap16(r.onlineH * 60 + r.onlineM); }

// The pointers come in by reference, so a better record replaces the member of the totals itself.
// Only the record's address is kept, so the records must stay in place until the totals are
// written. Measures of 5, 9, 9 and 2 leave the second record as champion and the fourth as looser.
template <typename Measure>
void pick(const LinkRecord*& champion, const LinkRecord*& looser, const LinkRecord& record, Measure measure) {
  if (measure(*champion) < measure(record)) champion = &record;
  if (measure(*looser) > measure(record)) looser = &record;
}

// One subtraction is enough while both addends are below 60: 59 + 59 = 118 leaves 58 and carries
// one. Minutes may also receive the carry of the seconds, at most 59 + 59 + 1 = 119, which leaves
// 59.
void carryOnce(int16_t* unit, int16_t* next) {
  if (*unit <= 59) return;
  *unit = wrap16(*unit - 60);
  *next = wrap16(*next + 1);
}

}  // namespace

SessionTotals startTotals() {
  const LinkRecord* first = g_links[0];
  // The values follow the order of the members: six zero sums, then ten pointers. The pointers
  // have no default and gatherTotals reads through them from its first call, so g_links[0] must be
  // set before this runs.
  return {0, 0, 0, 0, 0, 0, first, first, first, first, first, first, first, first, first, first};
}

void gatherTotals(SessionTotals* t, const LinkRecord& r) {
  t->sentTotal = toInt64Clamped(static_cast<double>(t->sentTotal) + r.bytesSent);
  t->receivedTotal = toInt64Clamped(static_cast<double>(t->receivedTotal) + r.bytesReceived);
  t->sessionsTotal = wrap16(t->sessionsTotal + r.sessions);
  t->onlineTotalH = wrap16(t->onlineTotalH + r.onlineH);
  t->onlineTotalM = wrap16(t->onlineTotalM + r.onlineM);
  t->onlineTotalS = wrap16(t->onlineTotalS + r.onlineS);
  // Seconds go before minutes, as their carry can bring the minutes to 60: 00:59:50 plus 00:00:20
  // gives 70 seconds, then 60 minutes, and ends as 01:00:10.
  carryOnce(&t->onlineTotalS, &t->onlineTotalM);
  carryOnce(&t->onlineTotalM, &t->onlineTotalH);
  pick(t->receivedChampion, t->receivedLooser, r, [](const LinkRecord& x) { return x.bytesReceived; });
  pick(t->sentChampion, t->sentLooser, r, [](const LinkRecord& x) { return x.bytesSent; });
  pick(t->sessionsChampion, t->sessionsLooser, r, [](const LinkRecord& x) { return x.sessions; });
  pick(t->onlineChampion, t->onlineLooser, r, onlineMinutes);
  pick(t->cpsChampion, t->cpsLooser, r, [](const LinkRecord& x) { return x.avgCps; });
}

void writeTotalSessionsStatistic(const SessionTotals& t) {
  openReport("stat.2", "a");
  reportTitle(TVXS_FORMAT("\n\n               ■ Total Sessions Statistic on %02d %s %4d ■\n\n"));
  reportText(TVXS_TEXT("                ╔════════╦════════════════════════╦═══════════════════════╗\n"));
  reportText(TVXS_TEXT("                ║ Total  ║ Champion               ║ Looser                ║\n"));
  reportText(TVXS_TEXT("╔═══════════════╬════════╬════════╤═══════════════╬════════╤══════════════╣\n"));
  report(TVXS_FORMAT("║Receive, bytes ║%8lld║%8lld│%-15s║%8lld│%-14s╟─┐\n"), t.receivedTotal,
         wholeBytes(t.receivedChampion->bytesReceived), t.receivedChampion->address,
         wholeBytes(t.receivedLooser->bytesReceived), t.receivedLooser->address);
  report(TVXS_FORMAT("║Send, bytes    ║%8lld║%8lld│%-15s║%8lld│%-14s║ │\n"), t.sentTotal,
         wholeBytes(t.sentChampion->bytesSent), t.sentChampion->address, wholeBytes(t.sentLooser->bytesSent),
         t.sentLooser->address);
  report(TVXS_FORMAT("║Sessions, ##   ║%8d║%8d│%-15s║%8d│%-14s║ │\n"), t.sessionsTotal, t.sessionsChampion->sessions,
         t.sessionsChampion->address, t.sessionsLooser->sessions, t.sessionsLooser->address);
  const LinkRecord& top = *t.onlineChampion;
  const LinkRecord& low = *t.onlineLooser;
  report(TVXS_FORMAT("║Time Online    ║%02d:%02d:%02d║%02d:%02d:%02d│%-15s║%02d:%02d:%02d│%-14s║ │\n"), t.onlineTotalH,
         t.onlineTotalM, t.onlineTotalS, top.onlineH, top.onlineM, top.onlineS, top.address, low.onlineH, low.onlineM,
         low.onlineS, low.address);
  // The total column stays blank because gatherTotals keeps no sum of the averages.
  report(TVXS_FORMAT("║Average CPS, ##║        ║%8d│%-15s║%8d│%-14s║ │\n"), t.cpsChampion->avgCps,
         t.cpsChampion->address, t.cpsLooser->avgCps, t.cpsLooser->address);
  reportText(TVXS_TEXT("╚═╤═════════════╩════════╩════════╧═══════════════╩════════╧══════════════╝ │\n"));
  reportText(TVXS_TEXT("  └─────────────────────────────────────────────────────────────────────────┘\n"));
  writeSignOff();
}
