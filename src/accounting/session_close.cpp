// Times are 16-bit as the log gives them; the cells computed from them are
// plain ints, and every cell outside 0..95 is skipped, so a time out of
// range still counts its session without touching memory it does not own.
// The session's runs of files go to the record as they are: a run belongs
// to one session.
#include "accounting/session_close.h"

#include <algorithm>
#include <cstring>

#include "accounting/session_events.h"
#include "base/numbers.h"
#include "reports/exports.h"
#include "reports/sessions_statistic.h"

uint8_t g_busyMinutes[kBusyCells];

namespace {

void addToCell(int cell, int minutes) {
  if (cell < 0 || cell >= kBusyCells) return;
  g_busyMinutes[cell] = static_cast<uint8_t>(g_busyMinutes[cell] + minutes);
}

int halfHourCell(int hour, int minute) { return 2 * hour + (minute > 30 ? 1 : 0); }
int halfHourOffset(int minute) { return minute > 30 ? minute - 30 : minute; }
int quarterCell(int hour, int minute) { return 4 * hour + (minute > 44 ? 3 : 0); }

// The duration of a session from its start to its end as the log gives
// them, a day added to an end before the start.
TimeOfDay durationOf(const TimeOfDay& start, const TimeOfDay& end) {
  TimeOfDay d = {wrap16(end.hours - start.hours), wrap16(end.minutes - start.minutes),
                 wrap16(end.seconds - start.seconds)};
  if (d.hours < 0) d.hours = wrap16(d.hours + 24);
  auto borrow = [](int16_t* unit, int16_t* next) {
    if (*unit >= 0) return;
    *unit = wrap16(*unit + 60);
    *next = wrap16(*next - 1);
  };
  borrow(&d.seconds, &d.minutes);  // the seconds first: they may take a minute
  borrow(&d.minutes, &d.hours);
  return d;
}

void addBusyMinutes(int startH, int startM, int endH, int endM) {
  int s = halfHourCell(startH, startM);
  int a = halfHourOffset(startM);
  int e = halfHourCell(endH, endM);
  int b = halfHourOffset(endM);
  if (e < s) return;
  if (e == s) {
    addToCell(s, b - a);
    return;
  }
  for (int cell = std::max(s + 1, 0); cell < std::min(e, kBusyCells); ++cell) addToCell(cell, 30);
  addToCell(e, b);
  addToCell(s, 30 - a);
}

void markQuarterRange(LinkRecord* record, int first, int last) {
  for (int q = std::max(first, 0); q <= std::min(last, kQuarterHours - 1); ++q) {
    record->quarterMap.set(static_cast<std::size_t>(q));
  }
}

void markQuarterHours(LinkRecord* record, int startH, int startM, int endH, int endM) {
  int qs = quarterCell(startH, startM);
  int qe = quarterCell(endH, endM);
  markQuarterRange(record, qe >= qs ? qs : 0, qe);  // past midnight, from the day's start
  if (qe < qs) markQuarterRange(record, qs, kQuarterHours - 1);
}

// Carries a 16-bit unit into the next one while it exceeds 59: as many
// carries as whole sixties, counted at once.
void carrySixty(int16_t* unit, int16_t* next) {
  if (*unit <= 59) return;
  int carries = *unit / 60;
  *unit = static_cast<int16_t>(*unit - 60 * carries);
  *next = wrap16(*next + carries);
}

void addOnlineTime(LinkRecord* record, const TimeOfDay& duration) {
  record->onlineH = wrap16(record->onlineH + duration.hours);
  record->onlineM = wrap16(record->onlineM + duration.minutes);
  record->onlineS = wrap16(record->onlineS + duration.seconds);
  carrySixty(&record->onlineS, &record->onlineM);
  carrySixty(&record->onlineM, &record->onlineH);
}

void foldSpeedAndBytes(LinkRecord* record, const Session& session) {
  double recordBytes = record->bytesSent + record->bytesReceived;
  double sessionBytes = session.bytesSent + session.bytesReceived;
  double total = record->bytesSent + record->bytesReceived + session.bytesSent + session.bytesReceived;
  if (total > 0.0) {
    record->avgCps = toInt16Clamped((record->avgCps * recordBytes + session.avgCps * sessionBytes) / total);
  }
  if (session.minCps > 0 && record->minCps > session.minCps) record->minCps = session.minCps;
  if (record->minCps == 0) record->minCps = session.minCps;
  if (record->maxCps < session.maxCps) record->maxCps = session.maxCps;
  record->bytesSent += session.bytesSent;
  record->bytesReceived += session.bytesReceived;
}

}  // namespace

void resetBusyMinutes() { std::memset(g_busyMinutes, 0, sizeof g_busyMinutes); }

void foldSession(const Session& session) {
  LinkRecord* record = findOrCreateLink(session.address, session.addressLength);
  const TimeOfDay& start = session.start;
  TimeOfDay end = session.endOnTheRow();
  addBusyMinutes(start.hours, start.minutes, end.hours, end.minutes);
  markQuarterHours(record, start.hours, start.minutes, session.end.hours, end.minutes);
  addOnlineTime(record, durationOf(start, session.end));
  record->sessions = wrap16(record->sessions + 1);
  record->passwordFlag = session.passwordFlag;
  record->protocolFlag = session.protocolFlag;
  if (session.aborted) record->abortedSessions = wrap16(record->abortedSessions + 1);
  foldSpeedAndBytes(record, session);
  record->files.append(session.files);
}

void closeSession(const Session& session) {
  foldSession(session);
  writeSessionRow(session);
  exportSession(session);
}
