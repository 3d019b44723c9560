// Times are 16-bit as the log gives them; the cell numbers computed from
// them are plain ints, and every cell outside 0..95 is skipped, so a time out
// of range still counts its session without touching memory it does not own.
// The session's lists begin at sentinels that stay with the session events:
// a record that has no list yet gets a sentinel of its own. The files that
// follow are linked on behind the record's tail where they lie when the
// session put them in the record's store, which is nearly always; otherwise
// they are copied there (records.h).
#include "accounting/session_close.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "accounting/session_events.h"
#include "intake/driver.h"
#include "intake/scratch.h"
#include "intake/tokenizer.h"
#include "reports/channel.h"
#include "reports/sessions_statistic.h"

uint8_t g_busyMinutes[kBusyCells];

namespace {

void addToCell(int cell, int minutes) {
  if (cell < 0 || cell >= kBusyCells) return;
  g_busyMinutes[cell] = static_cast<uint8_t>(g_busyMinutes[cell] + minutes);
}

// The half of the hour as a number rather than a branch: whether a session
// starts or ends past half past is as good as random.
int laterHalf(int minute) { return static_cast<int>(minute > 30); }
int halfHourCell(int hour, int minute) { return 2 * hour + laterHalf(minute); }
int halfHourOffset(int minute) { return minute - 30 * laterHalf(minute); }
int quarterCell(int hour, int minute) { return 4 * hour + (minute > 44 ? 3 : 0); }

void markQuarterRange(LinkRecord* record, int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, kQuarterHours - 1);
  for (int q = first; q <= last; ++q) record->quarterMap[q] = 1;
}

// Carries a 16-bit unit into the next one while it exceeds 59: as many
// carries as whole sixties in a positive unit, none otherwise, counted
// without a branch.
void carrySixty(int16_t* unit, int16_t* next) {
  int carries = std::max<int>(*unit, 0) / 60;
  *unit = static_cast<int16_t>(*unit - 60 * carries);
  *next = wrap16(*next + carries);
}

// Each borrow is 0 or 1 and taken without a branch: whether a session's
// seconds and minutes run over is as good as random.
void computeDuration() {
  g_durH = wrap16(g_endH - g_startH);
  g_durM = wrap16(g_endM - g_startM);
  g_durS = wrap16(g_endS - g_startS);
  if (g_durH < 0) g_durH = wrap16(g_durH + 24);
  int secondsBorrow = g_durS < 0 ? 1 : 0;
  g_durS = wrap16(g_durS + 60 * secondsBorrow);
  g_durM = wrap16(g_durM - secondsBorrow);
  int minutesBorrow = g_durM < 0 ? 1 : 0;
  g_durM = wrap16(g_durM + 60 * minutesBorrow);
  g_durH = wrap16(g_durH - minutesBorrow);
}

bool isAbortedWord(const char* word) { return word[0] == 'a' && std::strcmp(word, "aborted") == 0; }

// Links the session's files behind the record's tail where they are, or
// copies them into the record's store.
void handOverList(LinkRecord* record, TransferRecord*& head, TransferRecord*& tail, const TransferRecord* sessionHead,
                  TransferRecord* sessionTail, bool inPlace) {
  if (sessionHead->next == nullptr) return;
  if (head == nullptr) head = tail = keepTransfer(record, TransferRecord(""));
  if (inPlace) {
    tail->next = sessionHead->next;
    tail = sessionTail;
    return;
  }
  for (const TransferRecord* file = sessionHead->next; file != nullptr; file = file->next) {
    tail->next = keepTransfer(record, *file);
    tail = tail->next;
  }
}

}  // namespace

void resetBusyMinutes() { std::memset(g_busyMinutes, 0, sizeof g_busyMinutes); }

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

void addOnlineTime(LinkRecord* record, int16_t hours, int16_t minutes, int16_t seconds) {
  record->onlineH = wrap16(record->onlineH + hours);
  record->onlineM = wrap16(record->onlineM + minutes);
  record->onlineS = wrap16(record->onlineS + seconds);
  carrySixty(&record->onlineS, &record->onlineM);
  carrySixty(&record->onlineM, &record->onlineH);
}

void foldSpeedAndBytes(LinkRecord* record, const LinkRecord& session) {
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

void handOverTransfers(LinkRecord* record, const LinkRecord& session) {
  bool inPlace = sessionFilesAreIn(record);
  handOverList(record, record->sentHead, record->sentTail, session.sentHead, session.sentTail, inPlace);
  handOverList(record, record->receivedHead, record->receivedTail, session.receivedHead, session.receivedTail, inPlace);
  if (!inPlace) releaseSessionFiles();
}

void closeSession() {
  g_inSession = 0;
  LinkRecord* record = findOrCreateSessionRecord();
  readTimeOfDay(g_words[g_timeWord], &g_endH, &g_endM, &g_endS);
  computeDuration();
  int loggedEndH = g_endH;
  if (g_endH < g_startH) g_endH = wrap16(g_endH + 24);
  addBusyMinutes(g_startH, g_startM, g_endH, g_endM);
  markQuarterHours(record, g_startH, g_startM, loggedEndH, g_endM);
  addOnlineTime(record, g_durH, g_durM, g_durS);
  record->sessions = wrap16(record->sessions + 1);
  record->passwordFlag = g_session.passwordFlag;
  record->protocolFlag = g_session.protocolFlag;
  if (isAbortedWord(g_words[g_keywordWord + 1])) record->abortedSessions = wrap16(record->abortedSessions + 1);
  foldSpeedAndBytes(record, g_session);
  writeSessionRow();
  g_session.directionFlag = 'i';
  handOverTransfers(record, g_session);
}
