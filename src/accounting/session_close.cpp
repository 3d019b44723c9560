// Times are 16-bit as the log gives them; the cell numbers computed from
// them are plain ints, and every cell outside 0..95 is skipped, so a time
// out of range still counts its session without touching memory it does not
// own.
//
// The session's lists begin at sentinels that stay with the session events:
// a record that has no list yet gets a sentinel of its own, and the files
// behind the session's sentinel are linked on behind the record's tail, each
// marked with the record and the direction whose list now holds it.
#include "accounting/session_close.h"

#include <algorithm>
#include <cstring>

#include "accounting/records.h"
#include "accounting/session_events.h"
#include "base/numbers.h"
#include "intake/event_lines.h"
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

void computeDuration() {
  g_durH = wrap16(g_endH - g_startH);
  g_durM = wrap16(g_endM - g_startM);
  g_durS = wrap16(g_endS - g_startS);
  if (g_durH < 0) g_durH = wrap16(g_durH + 24);
  if (g_durS < 0) {
    g_durS = wrap16(g_durS + 60);
    g_durM = wrap16(g_durM - 1);
  }
  if (g_durM < 0) {
    g_durM = wrap16(g_durM + 60);
    g_durH = wrap16(g_durH - 1);
  }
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
  if (qe >= qs) {
    markQuarterRange(record, qs, qe);
  } else {
    markQuarterRange(record, 0, qe);
    markQuarterRange(record, qs, kQuarterHours - 1);
  }
}

// Carries a 16-bit unit into the next one while it exceeds 59: as many
// carries as whole sixties, counted at once.
void carrySixty(int16_t* unit, int16_t* next) {
  if (*unit <= 59) return;
  int carries = *unit / 60;
  *unit = static_cast<int16_t>(*unit - 60 * carries);
  *next = wrap16(*next + carries);
}

void addOnlineTime(LinkRecord* record) {
  record->onlineH = wrap16(record->onlineH + g_durH);
  record->onlineM = wrap16(record->onlineM + g_durM);
  record->onlineS = wrap16(record->onlineS + g_durS);
  carrySixty(&record->onlineS, &record->onlineM);
  carrySixty(&record->onlineM, &record->onlineH);
}

void foldSpeedAndBytes(LinkRecord* record) {
  const LinkRecord& session = g_session;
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

// Links the files behind `sessionHead` on behind the record's tail.
void handOverList(const LinkRecord* record, char direction, TransferRecord*& head, TransferRecord*& tail,
                  std::size_t& files, const TransferRecord* sessionHead, TransferRecord* sessionTail) {
  TransferRecord* first = sessionHead->next;
  if (first == nullptr) return;
  if (head == nullptr) head = tail = newTransferRecord("");
  for (TransferRecord* file = first; file != nullptr; file = file->next) {
    file->owner = record->linkNumber;
    file->direction = direction;
    ++files;
  }
  tail->next = first;
  tail = sessionTail;
}

void handOverTransfers(LinkRecord* record) {
  handOverList(record, 'o', record->sentHead, record->sentTail, record->sentFiles, g_session.sentHead,
               g_session.sentTail);
  handOverList(record, 'i', record->receivedHead, record->receivedTail, record->receivedFiles, g_session.receivedHead,
               g_session.receivedTail);
}

}  // namespace

void resetBusyMinutes() { std::memset(g_busyMinutes, 0, sizeof g_busyMinutes); }

void closeSession() {
  g_inSession = 0;
  LinkRecord* record = findOrCreateLink(g_session.address);
  g_endH = g_numbers.time.hours;
  g_endM = g_numbers.time.minutes;
  g_endS = g_numbers.time.seconds;
  computeDuration();
  int loggedEndH = g_endH;
  if (g_endH < g_startH) g_endH = wrap16(g_endH + 24);
  addBusyMinutes(g_startH, g_startM, g_endH, g_endM);
  markQuarterHours(record, g_startH, g_startM, loggedEndH, g_endM);
  addOnlineTime(record);
  record->sessions = wrap16(record->sessions + 1);
  record->passwordFlag = g_session.passwordFlag;
  record->protocolFlag = g_session.protocolFlag;
  if (g_numbers.aborted) record->abortedSessions = wrap16(record->abortedSessions + 1);
  foldSpeedAndBytes(record);
  writeSessionRow();
  g_session.directionFlag = 'i';
  handOverTransfers(record);
}
