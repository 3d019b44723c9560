// Column i of the chart adds the busy minutes of half hour i on the log's
// day and after the following midnight; row n (0 at the bottom) stands for
// minutes 3n + 1 to 3n + 3 of the half hour.
#include <cstdint>

#include "accounting/session_close.h"
#include "base/run_date.h"
#include "reports/channel.h"
#include "reports/graphs.h"

namespace {

const Text& busyGlyph(int minutes, int row) {
  int scaled = minutes * 10 / 3;
  if (scaled <= row * 10) return TVXS_TEXT("·");
  return minutes - row * 3 >= 2 ? TVXS_TEXT("█") : TVXS_TEXT("▄");
}

}  // namespace

int busyMinutesOf(int halfHour) { return g_busyMinutes[halfHour] + g_busyMinutes[halfHour + 48]; }

void writeBusyGraph() {
  report(TVXS_FORMAT("\n                  ■ Daily Busy Graph on %02d %s %4d ■\n\n"), g_today.day, todayMonthName(),
         g_today.year);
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
