// The rows of the blocks are cut into segments of at most kSegmentRows
// rows, a segment taking the blocks of as many addresses as fit, each
// formatted into a buffer of its own; the segments are made and written in
// order, so the memory in flight is a few segments whatever the number of
// files. A segment starts with the places of the sent and the received
// files of its first row, which the plan finds by going on from the last
// segment's, finding the runs by their counts in the record's table.
#include "reports/transfer_lists.h"

#include <cstring>
#include <vector>

#include "accounting/records.h"
#include "base/ordered_work.h"
#include "base/run_date.h"
#include "reports/channel.h"

namespace {

constexpr std::size_t kSegmentRows = 1024;

const RecordFiles kNoFiles;

std::size_t rowsOf(const LinkRecord& record) {
  const RecordFiles& files = record.files;
  return files.sentFiles > files.receivedFiles ? files.sentFiles : files.receivedFiles;
}

// A place in the blocks: a row of a record's block, and the files of that
// row and the rows after it.
struct RowPlace {
  std::size_t record = 0;
  std::size_t row = 0;
  FileCursor sent{kNoFiles, 'o'};
  FileCursor received{kNoFiles, 'i'};

  void startRecord(std::size_t at) {
    record = at;
    row = 0;
    if (at < g_linkCount) {
      sent = FileCursor(g_links[at]->files, 'o');
      received = FileCursor(g_links[at]->files, 'i');
    }
  }
};

// `rows` rows from `first` on, across the blocks of as many records as
// they take.
struct Segment {
  RowPlace first;
  std::size_t rows = 0;
  ByteBuffer text;
};

// A row has a file on one side at least: the rule, and the oracle of the
// fast path below.
}  // namespace

void writeTransferRowByTheFormat(ByteBuffer* out, const TransferRecord* sent, const TransferRecord* received) {
  if (sent != nullptr && received != nullptr) {
    reportInto(out, TVXS_FORMAT("║ %c │%-15s│%11d│%5d║ %c │%-15s│%11d│%5d║\n"), sent->protocol, sent->fileName(),
               sent->size, sent->cps, received->protocol, received->fileName(), received->size, received->cps);
  } else if (received != nullptr) {
    reportInto(out, TVXS_FORMAT("║   │               │           │     ║ %c │%-15s│%11d│%5d║\n"), received->protocol,
               received->fileName(), received->size, received->cps);
  } else if (sent != nullptr) {
    reportInto(out, TVXS_FORMAT("║ %c │%-15s│%11d│%5d║   │               │           │     ║\n"), sent->protocol,
               sent->fileName(), sent->size, sent->cps);
  }
}

namespace {

// The fast path of the rows, the one place for it: a row whose files fit
// their columns has the fixed layout of the format's 79 bytes, two sides of
// 38, which is copied and the files put in.
constexpr char kRowLayout[] =
    "\xBA   \xB3               \xB3           \xB3     \xBA   \xB3               \xB3           \xB3     \xBA\r\n";
constexpr std::size_t kRowBytes = sizeof kRowLayout - 1;
constexpr std::size_t kSideBytes = 38;
static_assert(kRowBytes == 79, "the row of the format");

bool fitsItsSide(const TransferRecord* file) {
  return file == nullptr || (file->nameLength <= 15 && file->size >= 0 && file->cps >= 0);
}

void putSide(char* side, const TransferRecord* file) {
  if (file == nullptr) return;
  side[2] = file->protocol;
  std::memcpy(side + 5, file->fileName(), file->nameLength);
  writeDigitsBefore(side + 32, static_cast<unsigned>(file->size));
  writeDigitsBefore(side + 38, static_cast<unsigned>(file->cps));
}

}  // namespace

void writeTransferRow(ByteBuffer* out, const TransferRecord* sent, const TransferRecord* received) {
  if (!fitsItsSide(sent) || !fitsItsSide(received)) {
    writeTransferRowByTheFormat(out, sent, received);
    return;
  }
  char* row = out->room(kRowBytes);
  std::memcpy(row, kRowLayout, kRowBytes);
  putSide(row, sent);
  putSide(row + kSideBytes, received);
  out->commit(kRowBytes);
}

namespace {

void writeBlockHead(ByteBuffer* out, const LinkRecord& record) {
  reportInto(out, TVXS_FORMAT("                         Address: %-20s\n"), record.address);
  reportTextInto(out, TVXS_TEXT("╔═══╤═══════════════╤═══════════╤═════╦═══╤═══════════════╤═══════════╤═════╗\n"));
  reportTextInto(out, TVXS_TEXT("║ P │ FileName (out)│   Size    │ CPS ║ P │ FileName (in) │   Size    │ CPS ║\n"));
  reportTextInto(out, TVXS_TEXT("╠═══╪═══════════════╪═══════════╪═════╬═══╪═══════════════╪═══════════╪═════╣\n"));
}

void writeBlockFoot(ByteBuffer* out) {
  reportTextInto(out, TVXS_TEXT("╚═══╧═══════════════╧═══════════╧═════╩═══╧═══════════════╧═══════════╧═════╝\n\n"));
}

// Passes the records without files.
void skipEndedBlocks(RowPlace* at) {
  while (at->record < g_linkCount && at->row == rowsOf(*g_links[at->record])) at->startRecord(at->record + 1);
}

void formatSegment(Segment* segment) {
  segment->text.clear();
  RowPlace at = segment->first;
  for (std::size_t left = segment->rows; left > 0; --left) {
    skipEndedBlocks(&at);
    const LinkRecord& record = *g_links[at.record];
    if (at.row == 0) writeBlockHead(&segment->text, record);
    writeTransferRow(&segment->text, at.sent.next(), at.received.next());
    if (++at.row == rowsOf(record)) writeBlockFoot(&segment->text);
  }
}

// Cuts the blocks of the records into segments of at most kSegmentRows
// rows, in order; a record without files has no block.
class SegmentPlan {
 public:
  SegmentPlan() { at_.startRecord(0); }

  bool next(Segment* segment) {
    skipEndedBlocks(&at_);
    if (at_.record == g_linkCount) return false;
    segment->first = at_;
    std::size_t rows = 0;
    while (at_.record < g_linkCount && rows < kSegmentRows) {
      std::size_t left = rowsOf(*g_links[at_.record]) - at_.row;
      std::size_t taken = left < kSegmentRows - rows ? left : kSegmentRows - rows;
      if (taken < left) {  // the segment ends inside the block: the next goes on from there
        at_.sent.skip(taken);
        at_.received.skip(taken);
      }
      at_.row += taken;
      rows += taken;
      if (rows < kSegmentRows) skipEndedBlocks(&at_);
    }
    segment->rows = rows;
    return true;
  }

 private:
  RowPlace at_;
};

}  // namespace

void writeTransferLists(int workers) {
  openReport("stat.4", "w");
  report(TVXS_FORMAT("\n                  ■ Daily Sessions Graph on %02d %s %4d ■\n\n"), g_today.day, todayMonthName(),
         g_today.year);
  SegmentPlan plan;
  std::vector<Segment> segments(static_cast<std::size_t>(workers > 0 ? 2 * workers + 2 : 1));
  runInOrder(
      segments, workers, [&plan](Segment& segment) { return plan.next(&segment); },
      [](Segment& segment) { formatSegment(&segment); }, [](Segment& segment) { writeBuffer(&segment.text); });
  writeSignOff();
}
