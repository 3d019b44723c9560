// The head and the foot are fixed; the row shows the session alone, as it
// stands when its "Session" line closes it (finish hour past 24 after a
// midnight). Byte counts are printed whole from their 64-bit truncation.
#include "reports/sessions_statistic.h"

#include "accounting/records.h"
#include "accounting/session_events.h"
#include "base/run_date.h"
#include "reports/channel.h"

void writeSessionsHead() {
  report("\n               ■ Daily Sessions Statistic on %02d %s %04d ■\n\n", g_today.day, todayMonthName(),
         g_today.year);
  reportText("╔════════════════╤═════╦═══════════════════╦════════╤════════╦═════╦══════╗\n");
  reportText("║ Address        │Flags║ Start-Finish Time ║ Sended │Received║AvCPS║ Baud ╟─┐\n");
  reportText("╠════════════════╪═════╬═══════════════════╬════════╪════════╬═════╬══════╣ │\n");
}

void writeSessionRow() {
  report("║%-16s│ %c%c%c ║ %02d:%02d:%02d-%02d:%02d:%02d ║%8lld│%8lld║ %4d║%6d║ │\n", g_session.address,
         g_session.passwordFlag, g_session.directionFlag, g_session.protocolFlag, g_startH, g_startM, g_startS, g_endH,
         g_endM, g_endS, wholeBytes(g_session.bytesSent), wholeBytes(g_session.bytesReceived), g_session.avgCps,
         g_session.connectSpeed);
}

void writeSessionsFoot() {
  reportText("╚═╤══════════════╧═════╩═══════════════════╩════════╧════════╩═════╩══════╝ │\n");
  reportText("  └─────────────────────────────────────────────────────────────────────────┘\n");
}
