// Byte totals accumulate in double and are truncated back to 64 bits after
// each record; the online total carries seconds and minutes once per record,
// which suffices because every record keeps its own minutes and seconds
// below 60.
#include "reports/total_statistic.h"

#include <cstdio>

#include "base/numbers.h"
#include "base/run_date.h"
#include "base/scratch.h"
#include "reports/channel.h"

namespace {

int16_t onlineMinutes(const LinkRecord& r) { return wrap16(r.onlineH * 60 + r.onlineM); }

template <typename Measure>
void pick(const LinkRecord*& champion, const LinkRecord*& looser, const LinkRecord& record, Measure measure) {
  if (measure(*champion) < measure(record)) champion = &record;
  if (measure(*looser) > measure(record)) looser = &record;
}

void formatTotal(char* text, int64_t total) { formatInteger(text, static_cast<long long>(total)); }

void carryOnce(int16_t* unit, int16_t* next) {
  if (*unit <= 59) return;
  *unit = wrap16(*unit - 60);
  *next = wrap16(*next + 1);
}

}  // namespace

SessionTotals startTotals() {
  SessionTotals totals;
  const LinkRecord* first = g_links[0];
  totals.receivedChampion = totals.receivedLooser = first;
  totals.sentChampion = totals.sentLooser = first;
  totals.sessionsChampion = totals.sessionsLooser = first;
  totals.onlineChampion = totals.onlineLooser = first;
  totals.cpsChampion = totals.cpsLooser = first;
  return totals;
}

void gatherTotals(SessionTotals* t, const LinkRecord& r) {
  t->sentTotal = toInt64Clamped(static_cast<double>(t->sentTotal) + r.bytesSent);
  t->receivedTotal = toInt64Clamped(static_cast<double>(t->receivedTotal) + r.bytesReceived);
  t->sessionsTotal = wrap16(t->sessionsTotal + r.sessions);
  t->onlineTotalH = wrap16(t->onlineTotalH + r.onlineH);
  t->onlineTotalM = wrap16(t->onlineTotalM + r.onlineM);
  t->onlineTotalS = wrap16(t->onlineTotalS + r.onlineS);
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
  report(TVXS_FORMAT("\n\n               ■ Total Sessions Statistic on %02d %s %4d ■\n\n"), g_today.day,
         todayMonthName(), g_today.year);
  reportText(TVXS_TEXT("                ╔════════╦════════════════════════╦═══════════════════════╗\n"));
  reportText(TVXS_TEXT("                ║ Total  ║ Champion               ║ Looser                ║\n"));
  reportText(TVXS_TEXT("╔═══════════════╬════════╬════════╤═══════════════╬════════╤══════════════╣\n"));
  formatTotal(g_scratch[1], t.receivedTotal);
  formatBytes(g_scratch[2], t.receivedChampion->bytesReceived);
  formatBytes(g_scratch[3], t.receivedLooser->bytesReceived);
  report(TVXS_FORMAT("║Receive, bytes ║%8s║%8s│%-15s║%8s│%-14s╟─┐\n"), g_scratch[1], g_scratch[2],
         t.receivedChampion->address, g_scratch[3], t.receivedLooser->address);
  formatTotal(g_scratch[1], t.sentTotal);
  formatBytes(g_scratch[2], t.sentChampion->bytesSent);
  formatBytes(g_scratch[3], t.sentLooser->bytesSent);
  report(TVXS_FORMAT("║Send, bytes    ║%8s║%8s│%-15s║%8s│%-14s║ │\n"), g_scratch[1], g_scratch[2],
         t.sentChampion->address, g_scratch[3], t.sentLooser->address);
  report(TVXS_FORMAT("║Sessions, ##   ║%8d║%8d│%-15s║%8d│%-14s║ │\n"), t.sessionsTotal, t.sessionsChampion->sessions,
         t.sessionsChampion->address, t.sessionsLooser->sessions, t.sessionsLooser->address);
  const LinkRecord& top = *t.onlineChampion;
  const LinkRecord& low = *t.onlineLooser;
  report(TVXS_FORMAT("║Time Online    ║%02d:%02d:%02d║%02d:%02d:%02d│%-15s║%02d:%02d:%02d│%-14s║ │\n"), t.onlineTotalH,
         t.onlineTotalM, t.onlineTotalS, top.onlineH, top.onlineM, top.onlineS, top.address, low.onlineH, low.onlineM,
         low.onlineS, low.address);
  report(TVXS_FORMAT("║Average CPS, ##║        ║%8d│%-15s║%8d│%-14s║ │\n"), t.cpsChampion->avgCps,
         t.cpsChampion->address, t.cpsLooser->avgCps, t.cpsLooser->address);
  reportText(TVXS_TEXT("╚═╤═════════════╩════════╩════════╧═══════════════╩════════╧══════════════╝ │\n"));
  reportText(TVXS_TEXT("  └─────────────────────────────────────────────────────────────────────────┘\n"));
  writeSignOff();
}
