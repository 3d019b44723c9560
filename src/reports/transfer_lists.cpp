// The rows of the blocks are cut into segments of at most kSegmentRows
// rows, a segment taking the blocks of as many addresses as fit, each
// formatted into a buffer of its own; the segments are made and written in
// order, so the memory in flight is a few segments whatever the number of
// files. A segment starts where the last one ended: at a row of a record's
// block, with the cursors of the record's files moved on to that row.
#include "reports/transfer_lists.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "accounting/records.h"
#include "base/ordered_work.h"
#include "reports/channel.h"

namespace {

constexpr std::size_t kSegmentRows = 1024;

const RecordFiles kNoFiles;

std::size_t rowsOf(const LinkRecord& record) { return std::max(record.files.sentFiles, record.files.receivedFiles); }

std::string_view nameOf(const TransferRecord* file) { return {file->fileName(), file->nameLength}; }

const RecordFiles& filesOf(std::size_t record) { return record < g_linkCount ? g_links[record]->files : kNoFiles; }

// A row of a record's block, and the files of that row and the rows after
// it; at first the first row of g_links[at].
struct RowPlace {
  explicit RowPlace(std::size_t at = 0) : record(at), sent(filesOf(at), 'o'), received(filesOf(at), 'i') {}

  // Passes the ended blocks and the records without files.
  void passEndedBlocks() {
    while (record < g_linkCount && row == rowsOf(*g_links[record])) *this = RowPlace(record + 1);
  }

  std::size_t record;
  std::size_t row = 0;
  FileCursor sent;
  FileCursor received;
};

struct Segment {
  RowPlace first;
  std::size_t rows = 0;
  ByteBuffer text;
};

// The next segment from `at` on, which it then passes; false after the
// last.
bool planSegment(RowPlace* at, Segment* segment) {
  at->passEndedBlocks();
  segment->first = *at;
  segment->rows = 0;
  while (at->record < g_linkCount && segment->rows < kSegmentRows) {
    std::size_t left = rowsOf(*g_links[at->record]) - at->row;
    std::size_t taken = std::min(left, kSegmentRows - segment->rows);
    if (taken < left) {  // the segment ends inside the block: the next goes on from there
      at->sent.skip(taken);
      at->received.skip(taken);
    }
    at->row += taken;
    segment->rows += taken;
    at->passEndedBlocks();
  }
  return segment->rows > 0;
}

void formatSegment(Segment* segment) {
  ByteBuffer* out = &segment->text;
  out->clear();
  RowPlace at = segment->first;
  for (std::size_t left = segment->rows; left > 0; --left) {
    at.passEndedBlocks();
    const LinkRecord& record = *g_links[at.record];
    if (at.row == 0) {
      reportInto(out, TVXS_FORMAT("                         Address: %-20s\n"), record.address);
      reportTextInto(out, TVXS_TEXT("╔═══╤═══════════════╤═══════════╤═════╦═══╤═══════════════╤═══════════╤═════╗\n"));
      reportTextInto(out, TVXS_TEXT("║ P │ FileName (out)│   Size    │ CPS ║ P │ FileName (in) │   Size    │ CPS ║\n"));
      reportTextInto(out, TVXS_TEXT("╠═══╪═══════════════╪═══════════╪═════╬═══╪═══════════════╪═══════════╪═════╣\n"));
    }
    writeTransferRow(out, at.sent.next(), at.received.next());
    if (++at.row == rowsOf(record)) {
      reportTextInto(out,
                     TVXS_TEXT("╚═══╧═══════════════╧═══════════╧═════╩═══╧═══════════════╧═══════════╧═════╝\n\n"));
    }
  }
}

}  // namespace

void writeTransferRow(ByteBuffer* out, const TransferRecord* sent, const TransferRecord* received) {
  if (sent != nullptr && received != nullptr) {
    reportInto(out, TVXS_FORMAT("║ %c │%-15s│%11d│%5d║ %c │%-15s│%11d│%5d║\n"), sent->protocol, nameOf(sent),
               sent->size, sent->cps, received->protocol, nameOf(received), received->size, received->cps);
  } else if (received != nullptr) {
    reportInto(out, TVXS_FORMAT("║   │               │           │     ║ %c │%-15s│%11d│%5d║\n"), received->protocol,
               nameOf(received), received->size, received->cps);
  } else if (sent != nullptr) {
    reportInto(out, TVXS_FORMAT("║ %c │%-15s│%11d│%5d║   │               │           │     ║\n"), sent->protocol,
               nameOf(sent), sent->size, sent->cps);
  }
}

void writeTransferLists(int workers) {
  openReport("stat.4", "w");
  reportTitle(TVXS_FORMAT("\n                  ■ Daily Sessions Graph on %02d %s %4d ■\n\n"));
  RowPlace at;
  std::vector<Segment> segments(static_cast<std::size_t>(workers > 0 ? 2 * workers + 2 : 1));
  runInOrder(
      segments, workers, [&at](Segment& segment) { return planSegment(&at, &segment); },
      [](Segment& segment) { formatSegment(&segment); }, [](Segment& segment) { writeBuffer(&segment.text); });
  writeSignOff();
}
