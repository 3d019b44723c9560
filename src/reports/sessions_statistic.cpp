// The head and the foot are fixed; the row shows the session alone, as it
// stands when its "Session" line closes it (finish hour past 24 after a
// midnight). Byte counts are printed whole from their 64-bit truncation.
#include "reports/sessions_statistic.h"

#include <cstring>

#include "accounting/session_events.h"
#include "base/run_date.h"
#include "reports/channel.h"

void writeSessionsHead() {
  report(TVXS_FORMAT("\n               ■ Daily Sessions Statistic on %02d %s %04d ■\n\n"), g_today.day,
         todayMonthName(), g_today.year);
  reportText(TVXS_TEXT("╔════════════════╤═════╦═══════════════════╦════════╤════════╦═════╦══════╗\n"));
  reportText(TVXS_TEXT("║ Address        │Flags║ Start-Finish Time ║ Sended │Received║AvCPS║ Baud ╟─┐\n"));
  reportText(TVXS_TEXT("╠════════════════╪═════╬═══════════════════╬════════╪════════╬═════╬══════╣ │\n"));
}

namespace {

// The row as the formatter prints it: the rule, and the oracle of the fast
// path below.
void formatRowByTheFormat(ByteBuffer* out, const Session& s, const TimeOfDay& end) {
  reportInto(out, TVXS_FORMAT("║%-16s│ %c%c%c ║ %02d:%02d:%02d-%02d:%02d:%02d ║%8lld│%8lld║ %4d║%6d║ │\n"), s.address,
             s.passwordFlag, s.directionFlag, s.protocolFlag, s.start.hours, s.start.minutes, s.start.seconds,
             end.hours, end.minutes, end.seconds, wholeBytes(s.bytesSent), wholeBytes(s.bytesReceived), s.avgCps,
             s.connectSpeed);
}

// The fast path of the rows, the one place for it: a row whose values all
// fit their columns has the fixed layout of the format's 79 bytes, which is
// copied and its values put in.
constexpr char kRowLayout[] =
    "\xBA                \xB3     \xBA 00:00:00-00:00:00 \xBA        \xB3        \xBA     \xBA      \xBA \xB3\r\n";
constexpr std::size_t kRowBytes = sizeof kRowLayout - 1;
static_assert(kRowBytes == 79, "the row of the format");

bool isTwoDigits(int16_t value) { return value >= 0 && value <= 99; }

// A time of two-digit parts into its "00:00:00", each part as the
// formatter writes a number that fits.
void putTime(char* at, const TimeOfDay& time) {
  writeDigitsBefore(at + 2, static_cast<unsigned>(time.hours));
  writeDigitsBefore(at + 5, static_cast<unsigned>(time.minutes));
  writeDigitsBefore(at + 8, static_cast<unsigned>(time.seconds));
}

bool fitsTheLayout(const Session& s, const TimeOfDay& end, long long sent, long long received) {
  return s.addressLength <= 16 && isTwoDigits(s.start.hours) && isTwoDigits(s.start.minutes) &&
         isTwoDigits(s.start.seconds) && isTwoDigits(end.hours) && isTwoDigits(end.minutes) &&
         isTwoDigits(end.seconds) && sent >= 0 && sent <= 99999999 && received >= 0 && received <= 99999999 &&
         s.avgCps >= 0 && s.avgCps <= 9999 && s.connectSpeed >= 0 && s.connectSpeed <= 999999;
}

}  // namespace

void formatSessionRow(ByteBuffer* out, const Session& s) {
  TimeOfDay end = s.endOnTheRow();
  long long sent = wholeBytes(s.bytesSent);
  long long received = wholeBytes(s.bytesReceived);
  if (!fitsTheLayout(s, end, sent, received)) {
    formatRowByTheFormat(out, s, end);
    return;
  }
  char* row = out->room(kRowBytes);
  std::memcpy(row, kRowLayout, kRowBytes);
  std::memcpy(row + 1, s.address, s.addressLength);
  row[19] = s.passwordFlag;
  row[20] = s.directionFlag;
  row[21] = s.protocolFlag;
  putTime(row + 25, s.start);
  putTime(row + 34, end);
  writeDigitsBefore(row + 52, static_cast<unsigned long long>(sent));
  writeDigitsBefore(row + 61, static_cast<unsigned long long>(received));
  writeDigitsBefore(row + 67, static_cast<unsigned>(s.avgCps));
  writeDigitsBefore(row + 74, static_cast<unsigned>(s.connectSpeed));
  out->commit(kRowBytes);
}

void formatSessionRowByTheFormat(ByteBuffer* out, const Session& s) { formatRowByTheFormat(out, s, s.endOnTheRow()); }

void writeSessionRow(const Session& session) {
  ByteBuffer row;
  formatSessionRow(&row, session);
  writeBuffer(&row);
}

void writeSessionsFoot() {
  reportText(TVXS_TEXT("╚═╤══════════════╧═════╩═══════════════════╩════════╧════════╩═════╩══════╝ │\n"));
  reportText(TVXS_TEXT("  └─────────────────────────────────────────────────────────────────────────┘\n"));
}
