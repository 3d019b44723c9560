// The rows of the sessions are made where those of "stat.1" are, mostly
// on the workers that scan the blocks, and gather in pieces of about a
// channel buffer each; once kPieces are full, the channel steps over to
// "stat.json", takes them and steps back to "stat.1". So the data's bytes
// in flight stay a few megabytes, and the channel leaves "stat.1" some
// sixty times in a log of a gigabyte rather than at every block. The files
// are cut into segments that the workers format as they do those of
// "stat.4", and the rest is made after "stat.4", from the records and the
// figures of the report step; all of it is handed on a buffer's worth at a
// time. Every text from the log goes through appendJsonText; numbers and
// times through the formatter, with the conversions of the reports' own
// formats, in formats of ASCII alone and without "\n" (which the formatter
// makes CR LF): the line ends of the data are appended as they are.
#include "reports/json_export.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "accounting/records.h"
#include "accounting/session_events.h"
#include "base/numbers.h"
#include "base/ordered_work.h"
#include "base/run_date.h"
#include "reports/channel.h"
#include "reports/exports.h"
#include "reports/graphs.h"
#include "reports/link_statistic.h"
#include "reports/utf8_text.h"

namespace {

const char kDataName[] = "stat.json";
const char kSessionsName[] = "stat.1";
// A piece holds at most a channel buffer's worth (a size its growth meets
// exactly), unless one block's rows are more; a row made here takes at most
// kRowRoom while it is made.
constexpr std::size_t kPieceSize = std::size_t{1} << 18;
constexpr std::size_t kRowRoom = 4096;
constexpr std::size_t kPieces = 8;

struct SessionPieces {
  ByteBuffer piece[kPieces];
  std::size_t filling = 0;  // the piece the next rows go into
  bool anyRow = false;
};

SessionPieces g_sessions;

// Pieces 0 .. count - 1 to "stat.json", where the channel stays.
void writePieces(std::size_t count) {
  openReport(kDataName, "a");
  for (std::size_t i = 0; i < count; ++i) writeBuffer(&g_sessions.piece[i]);
  g_sessions.filling = 0;
}

// The piece for the next `bytes`: the one being filled, or the next when
// they do not fit it; when all are full, they are handed on first.
ByteBuffer* pieceForRows(std::size_t bytes) {
  std::size_t filled = g_sessions.piece[g_sessions.filling].size();
  if (filled > 0 && filled + bytes > kPieceSize && ++g_sessions.filling == kPieces) {
    writePieces(kPieces);
    openReport(kSessionsName, "a");
  }
  ByteBuffer* piece = &g_sessions.piece[g_sessions.filling];
  if (piece->size() == 0) piece->room(kPieceSize);  // its whole room at once: it never grows in steps
  return piece;
}

void appendHead(ByteBuffer* out) {
  appendLiteral(out, "{\n\"program\": ");
  appendJsonText(out, kProgramTitle, std::strlen(kProgramTitle));
  appendLiteral(out, ",\n\"date\": ");
  reportInto(out, TVXS_FORMAT("\"%04d-%02d-%02d\","), g_today.year, g_today.month, g_today.day);
  appendLiteral(out,
                "\n\"columns\": {\n"
                "\"sessions\": [\"address\", \"password\", \"direction\", \"protocol\", \"start\", \"finish\", "
                "\"sent\", \"received\", \"avgCps\", \"baud\"],\n"
                "\"links\": [\"address\", \"online\", \"sessions\", \"aborted\", \"password\", \"protocol\", "
                "\"sent\", \"received\", \"minCps\", \"avgCps\", \"maxCps\", \"efBps\"],\n"
                "\"grid\": [\"address\", \"quarters\"],\n"
                "\"files\": [\"direction\", \"protocol\", \"name\", \"size\", \"cps\"]\n"
                "},\n"
                "\"sessions\": [");
}

void appendSessionRow(ByteBuffer* out, const Session& s) {
  appendLiteral(out, "[");
  appendJsonText(out, s.address, s.addressLength);
  TimeOfDay end = s.endOnTheRow();
  reportInto(out, TVXS_FORMAT(",\"%c\",\"%c\",\"%c\",\"%02d:%02d:%02d\",\"%02d:%02d:%02d\",%lld,%lld,%d,%d]"),
             s.passwordFlag, s.directionFlag, s.protocolFlag, s.start.hours, s.start.minutes, s.start.seconds,
             end.hours, end.minutes, end.seconds, wholeBytes(s.bytesSent), wholeBytes(s.bytesReceived), s.avgCps,
             s.connectSpeed);
}

// The separator before the item `index` of an array whose items stand one
// a line.
void appendItemBreak(ByteBuffer* out, std::size_t index) {
  if (index > 0) appendLiteral(out, ",");
  appendLiteral(out, "\n");
}

void appendLinks(ByteBuffer* out) {
  appendLiteral(out, "\"links\": [");
  for (std::size_t i = 0; i < g_linkCount; ++i) {
    const LinkRecord& r = *g_links[i];
    appendItemBreak(out, i);
    appendLiteral(out, "[");
    appendJsonText(out, r.address, r.addressLength);
    reportInto(out, TVXS_FORMAT(",\"%02u:%02u:%02u\",%u,%u,\"%c\",\"%c\",%lld,%lld,%u,%u,%u,%u]"),
               asUnsigned16(r.onlineH), asUnsigned16(r.onlineM), asUnsigned16(r.onlineS), asUnsigned16(r.sessions),
               asUnsigned16(r.abortedSessions), r.passwordFlag, r.protocolFlag, wholeBytes(r.bytesSent),
               wholeBytes(r.bytesReceived), asUnsigned16(r.minCps), asUnsigned16(r.avgCps), shownMaxCps(r.maxCps),
               estimatedBps(r.avgCps));
    passOnWhenFull(out);
  }
  appendLiteral(out, "\n],\n");
}

// The address fields of a measure's picks, after their values.
void appendPickAddress(ByteBuffer* out, const char* field, const LinkRecord& pick) {
  appendLiteral(out, ", \"");
  out->append(field, std::strlen(field));
  appendLiteral(out, "Address\": ");
  appendJsonText(out, pick.address, pick.addressLength);
}

void appendTotals(ByteBuffer* out, const SessionTotals& t) {
  appendLiteral(out, "\"totals\": {\n\"received\": ");
  reportInto(out, TVXS_FORMAT("{\"total\": %lld, \"champion\": %lld"), static_cast<long long>(t.receivedTotal),
             wholeBytes(t.receivedChampion->bytesReceived));
  appendPickAddress(out, "champion", *t.receivedChampion);
  reportInto(out, TVXS_FORMAT(", \"looser\": %lld"), wholeBytes(t.receivedLooser->bytesReceived));
  appendPickAddress(out, "looser", *t.receivedLooser);
  appendLiteral(out, "},\n\"sent\": ");
  reportInto(out, TVXS_FORMAT("{\"total\": %lld, \"champion\": %lld"), static_cast<long long>(t.sentTotal),
             wholeBytes(t.sentChampion->bytesSent));
  appendPickAddress(out, "champion", *t.sentChampion);
  reportInto(out, TVXS_FORMAT(", \"looser\": %lld"), wholeBytes(t.sentLooser->bytesSent));
  appendPickAddress(out, "looser", *t.sentLooser);
  appendLiteral(out, "},\n\"sessions\": ");
  reportInto(out, TVXS_FORMAT("{\"total\": %d, \"champion\": %d"), t.sessionsTotal, t.sessionsChampion->sessions);
  appendPickAddress(out, "champion", *t.sessionsChampion);
  reportInto(out, TVXS_FORMAT(", \"looser\": %d"), t.sessionsLooser->sessions);
  appendPickAddress(out, "looser", *t.sessionsLooser);
  const LinkRecord& top = *t.onlineChampion;
  const LinkRecord& low = *t.onlineLooser;
  appendLiteral(out, "},\n\"online\": ");
  reportInto(out, TVXS_FORMAT("{\"total\": \"%02d:%02d:%02d\", \"champion\": \"%02d:%02d:%02d\""), t.onlineTotalH,
             t.onlineTotalM, t.onlineTotalS, top.onlineH, top.onlineM, top.onlineS);
  appendPickAddress(out, "champion", top);
  reportInto(out, TVXS_FORMAT(", \"looser\": \"%02d:%02d:%02d\""), low.onlineH, low.onlineM, low.onlineS);
  appendPickAddress(out, "looser", low);
  appendLiteral(out, "},\n\"avgCps\": ");
  reportInto(out, TVXS_FORMAT("{\"champion\": %d"), t.cpsChampion->avgCps);
  appendPickAddress(out, "champion", *t.cpsChampion);
  reportInto(out, TVXS_FORMAT(", \"looser\": %d"), t.cpsLooser->avgCps);
  appendPickAddress(out, "looser", *t.cpsLooser);
  appendLiteral(out, "}\n},\n");
}

void appendGrid(ByteBuffer* out) {
  appendLiteral(out, "\"grid\": [");
  for (std::size_t i = 0; i < g_linkCount; ++i) {
    const LinkRecord& r = *g_links[i];
    appendItemBreak(out, i);
    appendLiteral(out, "[");
    appendJsonText(out, r.address, r.addressLength);
    appendLiteral(out, ",\"");
    char* quarters = out->room(kQuarterHours);
    for (std::size_t q = 0; q < kQuarterHours; ++q) quarters[q] = r.quarterMap[q] ? '1' : '0';
    out->commit(kQuarterHours);
    appendLiteral(out, "\"]");
    passOnWhenFull(out);
  }
  appendLiteral(out, "\n],\n");
}

void appendNumbers(ByteBuffer* out, const int64_t* numbers, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) appendLiteral(out, ",");
    reportInto(out, TVXS_FORMAT("%lld"), static_cast<long long>(numbers[i]));
  }
}

void appendChartAndBusyMinutes(ByteBuffer* out, const GraphFigures& figures) {
  appendLiteral(out, "\"chart\": {\n\"online\": [");
  appendNumbers(out, figures.online, kQuarterHours);
  appendLiteral(out, "],\n\"peak\": ");
  reportInto(out, TVXS_FORMAT("%lld"), static_cast<long long>(figures.peak));
  appendLiteral(out, ",\n\"levels\": [");
  appendNumbers(out, figures.levels, kQuarterHours);
  appendLiteral(out, "]\n},\n\"busyMinutes\": [");
  for (int i = 0; i < 48; ++i) {
    if (i > 0) appendLiteral(out, ",");
    reportInto(out, TVXS_FORMAT("%d"), busyMinutesOf(i));
  }
  appendLiteral(out, "],\n");
}

// Runs [firstRun, endRun) of the files of record `record`, in log order,
// both directions together; `group` is the record's place among those
// with files.
struct FileSegment {
  std::size_t record = 0;
  std::size_t firstRun = 0;
  std::size_t endRun = 0;
  std::size_t group = 0;
  ByteBuffer text;
};

// Cuts the files of the records into segments of about kSegmentFiles
// files, in order; a record without files has none.
class FileSegmentPlan {
 public:
  bool next(FileSegment* segment) {
    while (record_ < g_linkCount && g_links[record_]->files.runs.empty()) ++record_;
    if (record_ == g_linkCount) return false;
    const std::vector<RecordRun>& runs = g_links[record_]->files.runs;
    segment->record = record_;
    segment->firstRun = run_;
    segment->group = group_;
    for (std::size_t files = 0; run_ < runs.size() && files < kSegmentFiles; ++run_) files += runs[run_].run->files;
    segment->endRun = run_;
    if (run_ == runs.size()) {
      ++record_;
      ++group_;
      run_ = 0;
    }
    return true;
  }

 private:
  static constexpr std::size_t kSegmentFiles = 2048;
  std::size_t record_ = 0;
  std::size_t run_ = 0;
  std::size_t group_ = 0;
};

void formatFileSegment(FileSegment* segment) {
  ByteBuffer* out = &segment->text;
  out->clear();
  const LinkRecord& r = *g_links[segment->record];
  if (segment->firstRun == 0) {
    appendItemBreak(out, segment->group);
    appendLiteral(out, "{\"address\": ");
    appendJsonText(out, r.address, r.addressLength);
    appendLiteral(out, ", \"files\": [");
  }
  bool first = segment->firstRun == 0;
  for (std::size_t k = segment->firstRun; k < segment->endRun; ++k) {
    const FileRun* run = r.files.runs[k].run;
    const TransferRecord* file = run->first();
    for (uint32_t n = 0; n < run->files; ++n, file = file->following()) {
      appendItemBreak(out, first ? 0 : 1);
      first = false;
      if (file->direction == 'o') {
        appendLiteral(out, "[\"out\",\"");
      } else {
        appendLiteral(out, "[\"in\",\"");
      }
      reportInto(out, TVXS_FORMAT("%c\","), file->protocol);
      appendJsonText(out, file->fileName(), file->nameLength);
      reportInto(out, TVXS_FORMAT(",%d,%d]"), file->size, file->cps);
    }
  }
  if (segment->endRun == r.files.runs.size()) appendLiteral(out, "]}");
}

// The files of every record, formatted on `workers` threads (none: on the
// calling thread) and handed on in order.
void writeFiles(int workers) {
  FileSegmentPlan plan;
  std::vector<FileSegment> segments(static_cast<std::size_t>(workers > 0 ? 2 * workers + 2 : 1));
  runInOrder(
      segments, workers, [&plan](FileSegment& segment) { return plan.next(&segment); },
      [](FileSegment& segment) { formatFileSegment(&segment); },
      [](FileSegment& segment) { writeBuffer(&segment.text); });
}

}  // namespace

void startData() {
  for (ByteBuffer& piece : g_sessions.piece) piece.clear();
  g_sessions.filling = 0;
  g_sessions.anyRow = false;
  openReport(kDataName, "w");
  ByteBuffer head;
  appendHead(&head);
  writeBuffer(&head);
  openReport(kSessionsName, "a");
}

void formatDataRow(ByteBuffer* rows, const Session& session) {
  appendLiteral(rows, ",\n");
  appendSessionRow(rows, session);
}

void addDataSession(const Session& session) {
  ByteBuffer* piece = pieceForRows(kRowRoom);
  if (g_sessions.anyRow) appendLiteral(piece, ",");
  appendLiteral(piece, "\n");
  appendSessionRow(piece, session);
  g_sessions.anyRow = true;
}

// The first row of all comes without the comma before it.
void addDataRows(const ByteBuffer& rows) {
  if (rows.size() == 0) return;
  std::size_t comma = g_sessions.anyRow ? 0 : 1;
  pieceForRows(rows.size() - comma)->append(rows.data() + comma, rows.size() - comma);
  g_sessions.anyRow = true;
}

void finishData(const GraphFigures& figures, int workers) {
  writePieces(g_sessions.filling + 1);
  for (ByteBuffer& piece : g_sessions.piece) piece = ByteBuffer();  // their room, for the files
  ByteBuffer out;
  appendLiteral(&out, "\n],\n");
  appendLinks(&out);
  appendTotals(&out, figures.totals);
  appendGrid(&out);
  appendChartAndBusyMinutes(&out, figures);
  appendLiteral(&out, "\"files\": [");
  writeBuffer(&out);
  writeFiles(workers);
  appendLiteral(&out, "\n]\n}\n");
  writeBuffer(&out);
}
