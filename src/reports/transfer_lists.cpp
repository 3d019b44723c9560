// A list of a record is null or a sentinel followed by its files, so the
// walk of each side starts at the node after the head. File names are those
// of the record stores, whose readable bytes behind a short name let the row
// writer copy it as a whole column.
#include "reports/transfer_lists.h"

#include "accounting/records.h"
#include "reports/channel.h"
#include "reports/row_writer.h"

namespace {

const TransferRecord* firstFile(const TransferRecord* head) { return head == nullptr ? nullptr : head->next; }

constexpr char kBothHalvesFormat[] = "║ %c │%-15s│%11lld│%5d║ %c │%-15s│%11lld│%5d║\n";
constexpr char kInHalfFormat[] = "║   │               │           │     ║ %c │%-15s│%11lld│%5d║\n";
constexpr char kOutHalfFormat[] = "║ %c │%-15s│%11lld│%5d║   │               │           │     ║\n";
constexpr auto kBothHalves = rowLayout(kBothHalvesFormat);
constexpr auto kInHalf = rowLayout(kInHalfFormat);
constexpr auto kOutHalf = rowLayout(kOutHalfFormat);

ReadableText storedName(const TransferRecord& file) { return {file.fileName, kStoredNameReadable}; }

void writeTransferRow(const TransferRecord*& out, const TransferRecord*& in) {
  if (out != nullptr && in != nullptr) {
    writeRow<kBothHalves>(out->protocol, storedName(*out), wholeBytes(out->size), out->cps, in->protocol,
                          storedName(*in), wholeBytes(in->size), in->cps);
    out = out->next;
    in = in->next;
  } else if (in != nullptr) {
    writeRow<kInHalf>(in->protocol, storedName(*in), wholeBytes(in->size), in->cps);
    in = in->next;
  } else {
    writeRow<kOutHalf>(out->protocol, storedName(*out), wholeBytes(out->size), out->cps);
    out = out->next;
  }
}

void writeTransferBlock(const LinkRecord& record) {
  const TransferRecord* out = firstFile(record.sentHead);
  const TransferRecord* in = firstFile(record.receivedHead);
  report("                         Address: %-20s\n", record.address);
  reportText("╔═══╤═══════════════╤═══════════╤═════╦═══╤═══════════════╤═══════════╤═════╗\n");
  reportText("║ P │ FileName (out)│   Size    │ CPS ║ P │ FileName (in) │   Size    │ CPS ║\n");
  reportText("╠═══╪═══════════════╪═══════════╪═════╬═══╪═══════════════╪═══════════╪═════╣\n");
  while (out != nullptr || in != nullptr) writeTransferRow(out, in);
  reportText("╚═══╧═══════════════╧═══════════╧═════╩═══╧═══════════════╧═══════════╧═════╝\n\n");
}

}  // namespace

void writeTransferLists() {
  openReport("stat.4", "w");
  report("\n                  ■ Daily Sessions Graph on %02d %s %4d ■\n\n", g_today.day, todayMonthName(),
         g_today.year);
  for (std::size_t i = 0; i < g_linkCount; ++i) {
    const LinkRecord& record = *g_links[i];
    if (record.sentHead == nullptr && record.receivedHead == nullptr) continue;
    writeTransferBlock(record);
  }
  writeSignOff();
}
