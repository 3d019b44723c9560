// Which of the two a run writes, and the hand-off of its sessions to them.
#include "reports/exports.h"

#include "reports/channel.h"
#include "reports/html_report.h"
#include "reports/json_export.h"

namespace {

constexpr std::size_t kPassOnSize = std::size_t{1} << 18;

Exports g_exports;

}  // namespace

bool g_exportingSessions = false;

void startExports(const Exports& exports) {
  g_exports = exports;
  g_exportingSessions = exports.html || exports.json;
  if (exports.html) startPage();
  if (exports.json) startData();
}

void takeExportedSession(const Session& session) {
  if (g_exports.html) addPageSession(session);
  if (g_exports.json) addDataSession(session);
}

void writeExports(const GraphFigures& figures, int workers) {
  if (g_exports.json) finishData(figures, workers);
  if (g_exports.html) writePage(figures);
  g_exportingSessions = false;
}

void passOnWhenFull(ByteBuffer* out) {
  if (out->size() >= kPassOnSize) writeBuffer(out);
}
