// The 16-bit counters print as unsigned 16-bit numbers; byte counts print
// whole from their 64-bit truncation; only the maximum CPS is capped.
#include "reports/link_statistic.h"

#include <string_view>

#include "accounting/records.h"
#include "base/numbers.h"
#include "intake/tokenizer.h"
#include "reports/channel.h"

namespace {

void writeLinkRow(const LinkRecord& r) {
  unsigned maxCps = shownMaxCps(r.maxCps);
  // Field widths are minimums: a longer address or a larger number pushes the rest of its row to
  // the right and is not cut.
  report(TVXS_FORMAT("║%-16s│%02u:%02u:%02u│%02u/%02u║%c%c║%8lld│%8lld║%4u│%4u│%4u│%5u║ │\n"), r.address,
         asUnsigned16(r.onlineH), asUnsigned16(r.onlineM), asUnsigned16(r.onlineS), asUnsigned16(r.sessions),
         asUnsigned16(r.abortedSessions), r.passwordFlag, r.protocolFlag, wholeBytes(r.bytesSent),
         wholeBytes(r.bytesReceived), asUnsigned16(r.minCps), asUnsigned16(r.avgCps), maxCps, estimatedBps(r.avgCps));
}

// The view carries its length, so zonesDiffer compares the characters of the two zones and not
// their pointers.
std::string_view zoneOf(const char* address) {
  Word zone = splitField(wordOf(address), ':').head;
  return {zone.text, zone.length};
}

}  // namespace

bool zonesDiffer(const char* address, const char* previous) { return zoneOf(address) != zoneOf(previous); }

unsigned shownMaxCps(int16_t maxCps) { return maxCps > 9999 ? 9999u : asUnsigned16(maxCps); }

uint32_t estimatedBps(int16_t avgCps) {
  // Each division drops its remainder, so the order of the steps shapes the result: 1650 gives 16,
  // then 1488, then 6, then 14400.
  int32_t q = avgCps / 100;
  q = q * 93;
  q = q / 240;
  q = q * 2400;
  // An average of 299 ends here, as 2 * 93 / 240 is 0; 300 gives 279 / 240 = 1 and so 2400.
  if (q == 0) return 1200;
  // A negative result keeps its low 16 bits: -300 leads to -2400, returned as 63136.
  return q < 0 ? static_cast<uint16_t>(q) : static_cast<uint32_t>(q);
}

void writeLinkStatistic() {
  openReport("stat.2", "w");
  reportTitle(TVXS_FORMAT("\n                 ■ Daily Link Statistic on %02d %s %4d ■\n\n"));
  reportText(TVXS_TEXT("╔════════════════╤════════╤═════╦══╦════════╤════════╦════╤════╤════╤═════╗\n"));
  reportText(TVXS_TEXT("║ Address        │ Online │:) :(║PP║ Sended │Received║Min.│Avg.│Max.│EfBPS╟─┐\n"));
  reportText(TVXS_TEXT("╠════════════════╪════════╪═════╬══╬════════╪════════╬════╪════╪════╪═════╣ │\n"));
  for (std::size_t i = 0; i < g_linkCount; ++i) {
    // Address order keeps a zone's rows together, so comparing neighbours is enough; the first row
    // has none before it and already stands under the heading's rule.
    if (i > 0 && zonesDiffer(g_links[i]->address, g_links[i - 1]->address)) {
      reportText(TVXS_TEXT("╟────────────────┼────────┼─────╫──╫────────┼────────╫────┼────┼────┼─────╢ │\n"));
    }
    writeLinkRow(*g_links[i]);
  }
  reportText(TVXS_TEXT("╚═╤══════════════╧════════╧═════╩══╩════════╧════════╩════╧════╧════╧═════╝ │\n"));
  reportText(TVXS_TEXT("  └─────────────────────────────────────────────────────────────────────────┘\n"));
}
