// Which of the two a run writes, and the hand-off of its sessions to them.
#include "reports/exports.h"

#include "accounting/session_events.h"
#include "reports/channel.h"
#include "reports/html_report.h"
#include "reports/json_export.h"

namespace {

constexpr std::size_t kPassOnSize = std::size_t{1} << 18;

Exports g_exports;

}  // namespace

bool g_exportingSessions = false;
// Follows the data alone: with only the page asked for, formatExportRow adds nothing.
bool g_exportingRows = false;

void startExports(const Exports& exports) {
  g_exports = exports;
  g_exportingSessions = exports.html || exports.json;
  g_exportingRows = exports.json;
  if (exports.html) startPage();
  if (exports.json) startData();
}

void takeExportedSession(const Session& session) {
  if (g_exports.html) addPageSession(session);
  if (g_exports.json) addDataSession(session);
}

void takeExportedSessions(const std::vector<Session>& sessions, bool firstLeft, const ByteBuffer& rows) {
  if (g_exports.html) {
    // The page takes every session, the first included, as `rows` holds only the data's rows.
    for (const Session& session : sessions) addPageSession(session);
  }
  if (!g_exports.json) return;
  // `rows` lacks the first session's row, so it goes in ahead of them to keep log order.
  if (firstLeft) addDataSession(sessions.front());
  addDataRows(rows);
}

void writeExports(const GraphFigures& figures, int workers) {
  if (g_exports.json) finishData(figures, workers);
  if (g_exports.html) writePage(figures);
  // Until the next startExports, the inline hand-offs in the header do nothing.
  g_exportingSessions = false;
  g_exportingRows = false;
}

void passOnWhenFull(ByteBuffer* out) {
  // Below 262144 bytes `out` keeps its contents, so the caller still has to hand over the
  // remainder.
  if (out->size() >= kPassOnSize) writeBuffer(out);
}
