// A list of a record is null or a sentinel followed by its files, so the
// walk of each side starts at the node after the head.
#include "reports/transfer_lists.h"

#include "accounting/records.h"
#include "intake/scratch.h"
#include "reports/channel.h"

namespace {

const TransferRecord* firstFile(const TransferRecord* head) { return head == nullptr ? nullptr : head->next; }

void writeTransferRow(const TransferRecord*& out, const TransferRecord*& in) {
  if (out != nullptr && in != nullptr) {
    formatBytes(g_scratch[2], out->size);
    formatBytes(g_scratch[3], in->size);
    report("║ %c │%-15s│%11s│%5d║ %c │%-15s│%11s│%5d║\n", out->protocol, out->fileName, g_scratch[2], out->cps,
           in->protocol, in->fileName, g_scratch[3], in->cps);
    out = out->next;
    in = in->next;
  } else if (in != nullptr) {
    formatBytes(g_scratch[3], in->size);
    report("║   │               │           │     ║ %c │%-15s│%11s│%5d║\n", in->protocol, in->fileName, g_scratch[3],
           in->cps);
    in = in->next;
  } else {
    formatBytes(g_scratch[3], out->size);
    report("║ %c │%-15s│%11s│%5d║   │               │           │     ║\n", out->protocol, out->fileName, g_scratch[3],
           out->cps);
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
