// The head and the foot are fixed; the row shows the session alone, as it
// stands when its "Session" line closes it (finish hour past 24 after a
// midnight). Byte counts are printed whole from their 64-bit truncation.
//
// A row is taken down at the close and the rows are formatted in batches,
// each handed to the channel as a deferred text: with a writer thread, the
// formatting is done there, off the thread that reads the log.
#include "reports/sessions_statistic.h"

#include <cstring>
#include <utility>
#include <vector>

#include "accounting/records.h"
#include "accounting/session_events.h"
#include "base/run_date.h"
#include "reports/channel.h"

namespace {

// What a row shows, as the close leaves it.
struct SessionRow {
  char address[kAddressSize];
  char passwordFlag;
  char directionFlag;
  char protocolFlag;
  int16_t start[3];
  int16_t end[3];
  long long bytesSent;
  long long bytesReceived;
  int16_t avgCps;
  int32_t connectSpeed;
};

// Each batch wakes the writer thread, which costs the thread that reads the
// log some microseconds; a batch is about half a megabyte.
constexpr std::size_t kRowsPerBatch = 4096;

std::vector<SessionRow> g_rows;

void formatRows(ByteBuffer* out, const std::vector<SessionRow>& rows) {
  for (const SessionRow& r : rows) {
    reportInto(out, TVXS_FORMAT("║%-16s│ %c%c%c ║ %02d:%02d:%02d-%02d:%02d:%02d ║%8lld│%8lld║ %4d║%6d║ │\n"), r.address,
               r.passwordFlag, r.directionFlag, r.protocolFlag, r.start[0], r.start[1], r.start[2], r.end[0], r.end[1],
               r.end[2], r.bytesSent, r.bytesReceived, r.avgCps, r.connectSpeed);
  }
}

}  // namespace

void writePendingSessionRows() {
  if (g_rows.empty()) return;
  std::vector<SessionRow> batch;
  batch.reserve(kRowsPerBatch);
  batch.swap(g_rows);
  writeDeferred([rows = std::move(batch)](ByteBuffer* out) { formatRows(out, rows); });
}

void writeSessionsHead() {
  report(TVXS_FORMAT("\n               ■ Daily Sessions Statistic on %02d %s %04d ■\n\n"), g_today.day,
         todayMonthName(), g_today.year);
  reportText(TVXS_TEXT("╔════════════════╤═════╦═══════════════════╦════════╤════════╦═════╦══════╗\n"));
  reportText(TVXS_TEXT("║ Address        │Flags║ Start-Finish Time ║ Sended │Received║AvCPS║ Baud ╟─┐\n"));
  reportText(TVXS_TEXT("╠════════════════╪═════╬═══════════════════╬════════╪════════╬═════╬══════╣ │\n"));
  g_rows.clear();
  g_rows.reserve(kRowsPerBatch);
}

void writeSessionRow() {
  g_rows.emplace_back();
  SessionRow& row = g_rows.back();
  std::memcpy(row.address, g_session.address, kAddressSize);
  row.passwordFlag = g_session.passwordFlag;
  row.directionFlag = g_session.directionFlag;
  row.protocolFlag = g_session.protocolFlag;
  row.start[0] = g_startH;
  row.start[1] = g_startM;
  row.start[2] = g_startS;
  row.end[0] = g_endH;
  row.end[1] = g_endM;
  row.end[2] = g_endS;
  row.bytesSent = wholeBytes(g_session.bytesSent);
  row.bytesReceived = wholeBytes(g_session.bytesReceived);
  row.avgCps = g_session.avgCps;
  row.connectSpeed = g_session.connectSpeed;
  if (g_rows.size() == kRowsPerBatch) writePendingSessionRows();
}

void writeSessionsFoot() {
  writePendingSessionRows();
  reportText(TVXS_TEXT("╚═╤══════════════╧═════╩═══════════════════╩════════╧════════╩═════╩══════╝ │\n"));
  reportText(TVXS_TEXT("  └─────────────────────────────────────────────────────────────────────────┘\n"));
}
