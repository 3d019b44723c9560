// The files of all records are first gathered from the pool into one table
// (gatherFiles): read list by list, the files of one address lie all over
// the memory of the run, and every step of a list would wait for memory.
// The rows of each address are then cut into segments of at most
// kSegmentRows rows, each formatted into a buffer of its own; the segments
// are made and written in order, so the memory in flight is a few segments
// whatever the number of files.
#include "reports/transfer_lists.h"

#include <vector>

#include "accounting/records.h"
#include "base/ordered_work.h"
#include "base/run_date.h"
#include "reports/channel.h"

namespace {

constexpr std::size_t kSegmentRows = 4096;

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

// Rows [firstRow, endRow) of the block of record `record`.
struct Segment {
  std::size_t record;
  std::size_t firstRow;
  std::size_t endRow;
  ByteBuffer text;
};

void writeRow(ByteBuffer* out, const TransferRecord* sent, const TransferRecord* received) {
  if (sent != nullptr && received != nullptr) {
    reportInto(out, "║ %c │%-15s│%11d│%5d║ %c │%-15s│%11d│%5d║\n", sent->protocol, sent->fileName(), sent->size,
               sent->cps, received->protocol, received->fileName(), received->size, received->cps);
  } else if (received != nullptr) {
    reportInto(out, "║   │               │           │     ║ %c │%-15s│%11d│%5d║\n", received->protocol,
               received->fileName(), received->size, received->cps);
  } else {
    reportInto(out, "║ %c │%-15s│%11d│%5d║   │               │           │     ║\n", sent->protocol, sent->fileName(),
               sent->size, sent->cps);
  }
}

void formatSegment(const GatheredFiles& gathered, Segment* segment) {
  ByteBuffer* out = &segment->text;
  out->clear();
  RecordFiles files = filesOf(gathered, segment->record);
  if (segment->firstRow == 0) {
    reportInto(out, "                         Address: %-20s\n", g_links[segment->record]->address);
    reportTextInto(out, "╔═══╤═══════════════╤═══════════╤═════╦═══╤═══════════════╤═══════════╤═════╗\n");
    reportTextInto(out, "║ P │ FileName (out)│   Size    │ CPS ║ P │ FileName (in) │   Size    │ CPS ║\n");
    reportTextInto(out, "╠═══╪═══════════════╪═══════════╪═════╬═══╪═══════════════╪═══════════╪═════╣\n");
  }
  for (std::size_t row = segment->firstRow; row < segment->endRow; ++row) {
    writeRow(out, row < files.sentCount ? files.sent[row] : nullptr,
             row < files.receivedCount ? files.received[row] : nullptr);
  }
  if (segment->endRow == files.rows()) {
    reportTextInto(out, "╚═══╧═══════════════╧═══════════╧═════╩═══╧═══════════════╧═══════════╧═════╝\n\n");
  }
}

// Cuts the blocks of the records into segments, in order.
class SegmentPlan {
 public:
  explicit SegmentPlan(const GatheredFiles& gathered) : gathered_(gathered) {}

  bool next(Segment* segment) {
    while (record_ < g_linkCount && nextRow_ == filesOf(gathered_, record_).rows()) {
      ++record_;
      nextRow_ = 0;
    }
    if (record_ == g_linkCount) return false;
    std::size_t rows = filesOf(gathered_, record_).rows();
    segment->record = record_;
    segment->firstRow = nextRow_;
    segment->endRow = rows - nextRow_ > kSegmentRows ? nextRow_ + kSegmentRows : rows;
    nextRow_ = segment->endRow;
    return true;
  }

 private:
  const GatheredFiles& gathered_;
  std::size_t record_ = 0;
  std::size_t nextRow_ = 0;
};

}  // namespace

void writeTransferLists(int workers) {
  openReport("stat.4", "w");
  report("\n                  ■ Daily Sessions Graph on %02d %s %4d ■\n\n", g_today.day, todayMonthName(),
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
