// The head and the foot are fixed; the row shows the session alone, as it
// stands when its "Session" line closes it (finish hour past 24 after a
// midnight). The row is written in place by the row writer, laid out by its
// format.
#include "reports/sessions_statistic.h"

#include "accounting/records.h"
#include "accounting/session_events.h"
#include "reports/channel.h"
#include "reports/row_writer.h"

void writeSessionsHead() {
  report("\n               ■ Daily Sessions Statistic on %02d %s %04d ■\n\n", g_today.day, todayMonthName(),
         g_today.year);
  reportText("╔════════════════╤═════╦═══════════════════╦════════╤════════╦═════╦══════╗\n");
  reportText("║ Address        │Flags║ Start-Finish Time ║ Sended │Received║AvCPS║ Baud ╟─┐\n");
  reportText("╠════════════════╪═════╬═══════════════════╬════════╪════════╬═════╬══════╣ │\n");
}

namespace {

constexpr char kSessionRowFormat[] = "║%-16s│ %c%c%c ║ %02d:%02d:%02d-%02d:%02d:%02d ║%8lld│%8lld║ %4d║%6d║ │\n";
constexpr auto kSessionRow = rowLayout(kSessionRowFormat);

}  // namespace

void writeSessionRow() {
  writeRow<kSessionRow>(g_session.address, g_session.passwordFlag, g_session.directionFlag, g_session.protocolFlag,
                        g_startH, g_startM, g_startS, g_endH, g_endM, g_endS, wholeBytes(g_session.bytesSent),
                        wholeBytes(g_session.bytesReceived), g_session.avgCps, g_session.connectSpeed);
}

void writeSessionsFoot() {
  reportText("╚═╤══════════════╧═════╩═══════════════════╩════════╧════════╩═════╩══════╝ │\n");
  reportText("  └─────────────────────────────────────────────────────────────────────────┘\n");
}
