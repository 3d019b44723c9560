// Column i of the chart adds the busy minutes of half hour i on the log's
// day and after the following midnight; row n (0 at the bottom) stands for
// minutes 3n + 1 to 3n + 3 of the half hour.
#include <cstdint>

#include "accounting/session_close.h"
#include "base/run_date.h"
#include "reports/channel.h"
#include "reports/graphs.h"

namespace {

const char* busyGlyph(int minutes, int row) {
  int scaled = minutes * 10 / 3;
  if (scaled <= row * 10) return "·";
  return minutes - row * 3 >= 2 ? "█" : "▄";
}

}  // namespace

void writeBusyGraph() {
  report("\n                  ■ Daily Busy Graph on %02d %s %4d ■\n\n", g_today.day, todayMonthName(), g_today.year);
  reportText("╔═══════╤══════════════════════════════════════════════════╤═════════════╗\n");
  reportText("║       │                    1 1 1 1 1 1 1 1 1 1 2 2 2 2 2 │             ╟─┐\n");
  reportText("║       │  1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 │             ║ │\n");
  reportText("║       ├──────────────────────────────────────────────────┤             ║ │\n");
  for (int row = 9; row >= 0; --row) {
    report("║   %3d%%│ ", (row + 1) * 10);
    for (int i = 0; i < 48; ++i) reportText(busyGlyph(g_busyMinutes[i] + g_busyMinutes[i + 48], row));
    report(" │>%2d of 30 min║ │\n", row * 3);
  }
  reportText("╚═╤═════╧══════════════════════════════════════════════════╧═════════════╝ │\n");
  reportText("  └────────────────────────────────────────────────────────────────────────┘\n\n");
}
