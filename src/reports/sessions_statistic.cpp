// The head and the foot are fixed; the row shows the session alone, as it
// stands when its "Session" line closes it (finish hour past 24 after a
// midnight). Byte counts are printed whole from their 64-bit truncation.
#include "reports/sessions_statistic.h"

#include "accounting/session_events.h"
#include "reports/channel.h"

void writeSessionsHead() {
  reportTitle(TVXS_FORMAT("\n               ■ Daily Sessions Statistic on %02d %s %04d ■\n\n"));
  reportText(TVXS_TEXT("╔════════════════╤═════╦═══════════════════╦════════╤════════╦═════╦══════╗\n"));
  reportText(TVXS_TEXT("║ Address        │Flags║ Start-Finish Time ║ Sended │Received║AvCPS║ Baud ╟─┐\n"));
  reportText(TVXS_TEXT("╠════════════════╪═════╬═══════════════════╬════════╪════════╬═════╬══════╣ │\n"));
}

void formatSessionRow(ByteBuffer* out, const Session& s) {
  TimeOfDay end = s.endOnTheRow();
  reportInto(out, TVXS_FORMAT("║%-16s│ %c%c%c ║ %02d:%02d:%02d-%02d:%02d:%02d ║%8lld│%8lld║ %4d║%6d║ │\n"),
             std::string_view(s.address, s.addressLength), s.passwordFlag, s.directionFlag, s.protocolFlag,
             s.start.hours, s.start.minutes, s.start.seconds, end.hours, end.minutes, end.seconds,
             wholeBytes(s.bytesSent), wholeBytes(s.bytesReceived), s.avgCps, s.connectSpeed);
}

void writeSessionRow(const Session& session) {
  ByteBuffer row;
  formatSessionRow(&row, session);
  writeBuffer(&row);
}

void writeSessionsFoot() {
  reportText(TVXS_TEXT("╚═╤══════════════╧═════╩═══════════════════╩════════╧════════╩═════╩══════╝ │\n"));
  reportText(TVXS_TEXT("  └─────────────────────────────────────────────────────────────────────────┘\n"));
}
