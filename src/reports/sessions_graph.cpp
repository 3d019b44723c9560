// One pass over the ordered records writes each address row and, on the
// way, sums the quarter-hour marks of all records and hands every record to
// the totals. The sums are then scaled so that the busiest quarter hour is
// level 10, and each chart row shows the quarters that reach its level.
#include <algorithm>
#include <cstdint>

#include "accounting/records.h"
#include "base/run_date.h"
#include "reports/channel.h"
#include "reports/graphs.h"
#include "reports/total_statistic.h"

namespace {

constexpr std::size_t kHalfHours = 48;

// Left half: the first quarter hour of the half hour; right half: the second.
const Text& halfHourGlyph(bool first, bool second) {
  if (first) return second ? TVXS_TEXT("█") : TVXS_TEXT("▌");
  return second ? TVXS_TEXT("▐") : TVXS_TEXT("·");
}

struct QuarterCounts {
  int64_t count[kQuarterHours] = {};  // wide: there is no limit to the number of addresses
  int64_t peak = 0;
};

void countQuarter(QuarterCounts* counts, std::size_t quarter, bool mark) {
  counts->count[quarter] += mark;
  counts->peak = std::max(counts->peak, counts->count[quarter]);
}

void writeAddressRow(const LinkRecord& record, QuarterCounts* counts) {
  report(TVXS_FORMAT(" ║%-20s║"), record.address);
  for (std::size_t j = 0; j < kHalfHours; ++j) {
    bool first = record.quarterMap[2 * j];
    bool second = record.quarterMap[2 * j + 1];
    countQuarter(counts, 2 * j, first);
    countQuarter(counts, 2 * j + 1, second);
    reportText(halfHourGlyph(first, second));
  }
  reportText(TVXS_TEXT("║ │\n"));
}

void scaleCounts(QuarterCounts* counts) {
  int64_t peak = counts->peak == 0 ? 1 : counts->peak;
  for (int64_t& count : counts->count) count = count * 10 / peak;
}

void writeChartRows(const QuarterCounts& counts) {
  for (int r = 0; r < 10; ++r) {
    int level = 10 - r;
    if (r == 0) {
      report(TVXS_FORMAT("   └──────────────%3d%%║"), level * 10);
    } else {
      report(TVXS_FORMAT("                  %3d%%║"), level * 10);
    }
    for (std::size_t j = 0; j < kHalfHours; ++j) {
      reportText(halfHourGlyph(counts.count[2 * j] >= level, counts.count[2 * j + 1] >= level));
    }
    reportText(TVXS_TEXT("║ │\n"));
  }
}

void writeSessionsGraph(GraphFigures* figures) {
  QuarterCounts counts;
  report(TVXS_FORMAT("\n                  ■ Daily Sessions Graph on %02d %s %4d ■\n\n"), g_today.day, todayMonthName(),
         g_today.year);
  reportText(TVXS_TEXT(" ╔════════════════════╦════════════════════════════════════════════════╗\n"));
  reportText(TVXS_TEXT(" ║                    ║  1   3   5   7   9   11  13  15  17  19  21  23╟─┐\n"));
  reportText(TVXS_TEXT(" ║  Network Address   ║0 │ 2 │ 4 │ 6 │ 8 │ 10│ 12│ 14│ 16│ 18│ 20│ 22│ ║ │\n"));
  reportText(TVXS_TEXT(" ╟────────────────────╫┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─┴─╢ │\n"));
  for (std::size_t i = 0; i < g_linkCount; ++i) {
    writeAddressRow(*g_links[i], &counts);
    gatherTotals(&figures->totals, *g_links[i]);
  }
  reportText(TVXS_TEXT(" ╚═╤══════════════════╣────────────────────────────────────────────────║ │\n"));
  std::copy(counts.count, counts.count + kQuarterHours, figures->online);
  figures->peak = counts.peak;
  scaleCounts(&counts);
  std::copy(counts.count, counts.count + kQuarterHours, figures->levels);
  writeChartRows(counts);
  reportText(TVXS_TEXT("                      ╚═╤══════════════════════════════════════════════╝ │\n"));
  reportText(TVXS_TEXT("                        └────────────────────────────────────────────────┘\n\n"));
}

}  // namespace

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
