// The files of all records are first gathered from the pool into one table
// (gatherFiles): read list by list, the files of one address lie all over
// the memory of the run, and every step of a list would wait for memory.
// The rows of the blocks are then cut into segments of at most
// kSegmentRows rows, a segment taking the blocks of as many addresses as
// fit, each formatted into a buffer of its own; the segments are made and
// written in order, so the memory in flight is a few segments whatever the
// number of files.
#include "reports/transfer_lists.h"

#include <vector>

#include "accounting/records.h"
#include "base/ordered_work.h"
#include "base/run_date.h"
#include "reports/channel.h"

namespace {

constexpr std::size_t kSegmentRows = 1024;

// The files of one record, as gatherFiles left them.
struct RecordFiles {
  const TransferRecord* const* sent;
  std::size_t sentCount;
  const TransferRecord* const* received;
  std::size_t receivedCount;

  std::size_t rows() const { return sentCount > receivedCount ? sentCount : receivedCount; }
};

RecordFiles filesOf(const GatheredFiles& gathered, std::size_t record) {
  const std::size_t* start = &gathered.start[2 * record];
  const TransferRecord* const* files = gathered.files.data();
  return {files + start[0], start[1] - start[0], files + start[1], start[2] - start[1]};
}

// A place in the blocks: a row of a record's block.
struct RowPlace {
  std::size_t record;
  std::size_t row;
};

// The rows from `first` to `end` (not included), across the blocks of as
// many records as they take.
struct Segment {
  RowPlace first;
  RowPlace end;
  ByteBuffer text;
};

// A row has a file on one side at least.
void writeRow(ByteBuffer* out, const TransferRecord* sent, const TransferRecord* received) {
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

// Rows [firstRow, endRow) of the block of record `record`, with its head
// when they begin it and its foot when they end it.
void formatRows(ByteBuffer* out, const GatheredFiles& gathered, std::size_t record, std::size_t firstRow,
                std::size_t endRow) {
  RecordFiles files = filesOf(gathered, record);
  if (firstRow == 0) {
    reportInto(out, TVXS_FORMAT("                         Address: %-20s\n"), g_links[record]->address);
    reportTextInto(out, TVXS_TEXT("╔═══╤═══════════════╤═══════════╤═════╦═══╤═══════════════╤═══════════╤═════╗\n"));
    reportTextInto(out, TVXS_TEXT("║ P │ FileName (out)│   Size    │ CPS ║ P │ FileName (in) │   Size    │ CPS ║\n"));
    reportTextInto(out, TVXS_TEXT("╠═══╪═══════════════╪═══════════╪═════╬═══╪═══════════════╪═══════════╪═════╣\n"));
  }
  for (std::size_t row = firstRow; row < endRow; ++row) {
    writeRow(out, row < files.sentCount ? files.sent[row] : nullptr,
             row < files.receivedCount ? files.received[row] : nullptr);
  }
  if (endRow == files.rows()) {
    reportTextInto(out, TVXS_TEXT("╚═══╧═══════════════╧═══════════╧═════╩═══╧═══════════════╧═══════════╧═════╝\n\n"));
  }
}

void formatSegment(const GatheredFiles& gathered, Segment* segment) {
  segment->text.clear();
  for (std::size_t record = segment->first.record; record <= segment->end.record && record < g_linkCount; ++record) {
    std::size_t firstRow = record == segment->first.record ? segment->first.row : 0;
    std::size_t endRow = record == segment->end.record ? segment->end.row : filesOf(gathered, record).rows();
    if (firstRow < endRow) formatRows(&segment->text, gathered, record, firstRow, endRow);
  }
}

// Cuts the blocks of the records into segments of at most kSegmentRows
// rows, in order; a record without files has no block.
class SegmentPlan {
 public:
  explicit SegmentPlan(const GatheredFiles& gathered) : gathered_(gathered) {}

  bool next(Segment* segment) {
    skipEndedBlocks();
    if (at_.record == g_linkCount) return false;
    segment->first = at_;
    std::size_t rows = 0;
    while (at_.record < g_linkCount && rows < kSegmentRows) {
      std::size_t left = filesOf(gathered_, at_.record).rows() - at_.row;
      std::size_t taken = left < kSegmentRows - rows ? left : kSegmentRows - rows;
      at_.row += taken;
      rows += taken;
      if (rows < kSegmentRows) skipEndedBlocks();
    }
    segment->end = at_;
    return true;
  }

 private:
  void skipEndedBlocks() {
    while (at_.record < g_linkCount && at_.row == filesOf(gathered_, at_.record).rows()) at_ = {at_.record + 1, 0};
  }

  const GatheredFiles& gathered_;
  RowPlace at_ = {0, 0};
};

}  // namespace

void writeTransferLists(int workers) {
  openReport("stat.4", "w");
  report(TVXS_FORMAT("\n                  ■ Daily Sessions Graph on %02d %s %4d ■\n\n"), g_today.day, todayMonthName(),
         g_today.year);
  GatheredFiles gathered = gatherFiles();
  SegmentPlan plan(gathered);
  std::vector<Segment> segments(static_cast<std::size_t>(workers > 0 ? workers + 1 : 1));
  runInOrder(
      segments, workers, [&plan](Segment& segment) { return plan.next(&segment); },
      [&gathered](Segment& segment) { formatSegment(gathered, &segment); },
      [](Segment& segment) { writeBuffer(&segment.text); });
  writeSignOff();
}
