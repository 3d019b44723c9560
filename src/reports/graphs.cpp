// The sessions graph: one pass over the ordered records writes each
// address row, counts the addresses online in each quarter hour and hands
// every record to the totals. The counts are then scaled so that the
// busiest quarter hour is level 10, and each chart row shows the quarters
// that reach its level.
//
// The busy graph: column i adds the busy minutes of half hour i on the
// log's day and after the following midnight; row n (0 at the bottom)
// stands for minutes 3n + 1 to 3n + 3 of the half hour.
#include "reports/graphs.h"

#include <algorithm>
#include <cstdint>

#include "accounting/records.h"
#include "accounting/session_close.h"
#include "reports/channel.h"
#include "reports/total_statistic.h"

namespace {

// The 48 half hours, each a glyph whose left half is its first quarter hour
// and whose right half the second, active as `active` says; the row's end.
template <typename Active>
void writeHalfHours(Active active) {
  const Text& glyphs = TVXS_TEXT("·▐▌█");  // by first × 2 + second
  for (std::size_t quarter = 0; quarter < kQuarterHours; quarter += 2) {
    reportText({glyphs.data() + 2 * active(quarter) + active(quarter + 1), 1});
  }
  reportText(TVXS_TEXT("║ │\n"));
}

void writeSessionsGraph(GraphFigures* figures) {
  reportTitle(TVXS_FORMAT("\n                  ■ Daily Sessions Graph on %02d %s %4d ■\n\n"));
  reportText(TVXS_TEXT(" ╔════════════════════╦════════════════════════════════════════════════╗\n"));
  reportText(TVXS_TEXT(" ║                    ║  1   3   5   7   9   11  13  15  17  19  21  23╟─┐\n"));
  reportText(TVXS_TEXT(" ║  Network Address   ║0 │ 2 │ 4 │ 6 │ 8 │ 10│ 12│ 14│ 16│ 18│ 20│ 22│ ║ │\n"));
  reportText(TVXS_TEXT(" ╟────────────────────╫┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─╢ │\n"));
  int64_t* counts = figures->online;  // wide: there is no limit to the number of addresses
  std::fill(counts, counts + kQuarterHours, 0);
  for (std::size_t i = 0; i < g_linkCount; ++i) {
    const LinkRecord& record = *g_links[i];
    report(TVXS_FORMAT(" ║%-20s║"), record.address);
    writeHalfHours([&record](std::size_t quarter) { return record.quarterMap[quarter]; });
    for (std::size_t quarter = 0; quarter < kQuarterHours; ++quarter) counts[quarter] += record.quarterMap[quarter];
    gatherTotals(&figures->totals, record);
  }
  reportText(TVXS_TEXT(" ╚═╤══════════════════╣────────────────────────────────────────────────║ │\n"));
  figures->peak = *std::max_element(counts, counts + kQuarterHours);
  int64_t* levels = figures->levels;
  for (std::size_t quarter = 0; quarter < kQuarterHours; ++quarter) {
    levels[quarter] = counts[quarter] * 10 / std::max<int64_t>(1, figures->peak);
  }
  for (int level = 10; level > 0; --level) {
    report(TVXS_FORMAT("%s%3d%%║"), level == 10 ? TVXS_TEXT("   └──────────────") : TVXS_TEXT("                  "),
           level * 10);
    writeHalfHours([levels, level](std::size_t quarter) { return levels[quarter] >= level; });
  }
  reportText(TVXS_TEXT("                      ╚═╤══════════════════════════════════════════════╝ │\n"));
  reportText(TVXS_TEXT("                        └────────────────────────────────────────────────┘\n\n"));
}

// The glyph of `minutes` in chart row `row`: "·", "▄" or "█".
const Text& busyGlyph(int minutes, int row) {
  int scaled = minutes * 10 / 3;
  if (scaled <= row * 10) return TVXS_TEXT("·");
  return minutes - row * 3 >= 2 ? TVXS_TEXT("█") : TVXS_TEXT("▄");
}

}  // namespace

int busyMinutesOf(int halfHour) { return g_busyMinutes[halfHour] + g_busyMinutes[halfHour + 48]; }

void writeBusyGraph() {
  reportTitle(TVXS_FORMAT("\n                  ■ Daily Busy Graph on %02d %s %4d ■\n\n"));
  reportText(TVXS_TEXT("╔═══════╤══════════════════════════════════════════════════╤═════════════╗\n"));
  reportText(TVXS_TEXT("║       │                    1 1 1 1 1 1 1 1 1 1 2 2 2 2 2 │             ╟─┐\n"));
  reportText(TVXS_TEXT("║       │  1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 │             ║ │\n"));
  reportText(TVXS_TEXT("║       ├──────────────────────────────────────────────────┤             ║ │\n"));
  for (int row = 9; row >= 0; --row) {
    report(TVXS_FORMAT("║   %3d%%│ "), (row + 1) * 10);
    for (int i = 0; i < 48; ++i) reportText(busyGlyph(busyMinutesOf(i), row));
    report(TVXS_FORMAT(" │>%2d of 30 min║ │\n"), row * 3);
  }
  reportText(TVXS_TEXT("╚═╤═════╧══════════════════════════════════════════════════╧═════════════╝ │\n"));
  reportText(TVXS_TEXT("  └────────────────────────────────────────────────────────────────────────┘\n\n"));
}

GraphFigures writeGraphsAndTotals() {
  openReport("stat.3", "w");
  GraphFigures figures;
  figures.totals = startTotals();
  writeSessionsGraph(&figures);
  writeBusyGraph();
  writeSignOff();
  writeTotalSessionsStatistic(figures.totals);
  return figures;
}
