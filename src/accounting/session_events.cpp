// The session's lists start at two sentinel records of its own, which every
// "Connect" makes empty again rather than making new ones; the close hands
// what follows them to the link record. The files of a session cut off by
// the next "Connect" stay in the pool, owned by no record.
#include "accounting/session_events.h"

#include <cstring>

#include "accounting/records.h"
#include "base/numbers.h"
#include "intake/dispatch.h"
#include "intake/event_lines.h"
#include "intake/tokenizer.h"

namespace {

// Made in the pool once per run, so that, like every transfer record, they
// have their (empty) names behind them.
TransferRecord* g_sentSentinel = nullptr;
TransferRecord* g_receivedSentinel = nullptr;

void startTransferLists() {
  g_sentSentinel->next = nullptr;
  g_receivedSentinel->next = nullptr;
  g_session.sentHead = g_session.sentTail = g_sentSentinel;
  g_session.receivedHead = g_session.receivedTail = g_receivedSentinel;
}

void resetSessionCounters() {
  std::memset(g_session.address, 0, kAddressSize);
  g_session.maxCps = g_session.avgCps = g_session.minCps = 0;
  g_session.sessions = g_session.onlineH = g_session.onlineM = g_session.onlineS = 0;
  g_session.bytesReceived = g_session.bytesSent = 0.0;
  g_session.protocolFlag = '-';
  g_session.passwordFlag = '-';
}

void updateSpeedFigures(int16_t cps, double size) {
  if (cps != 0) {
    if (g_session.minCps > cps) g_session.minCps = cps;
    if (g_session.minCps == 0) g_session.minCps = cps;
    if (g_session.maxCps < cps) g_session.maxCps = cps;
  }
  // Only a negative size can make the total 0; the average then stays.
  double before = g_session.bytesReceived + g_session.bytesSent;
  double total = before + size;
  if (total != 0.0) g_session.avgCps = toInt16Clamped((g_session.avgCps * before + cps * size) / total);
}

void appendTransfer(TransferRecord*& tail, TransferRecord* file) {
  tail->next = file;
  tail = file;
}

}  // namespace

int16_t g_inSession = 0;
int16_t g_startH, g_startM, g_startS;
int16_t g_endH, g_endM, g_endS;
int16_t g_durH, g_durM, g_durS;

void resetSessionEvents() {
  g_inSession = 0;
  g_startH = g_startM = g_startS = 0;
  g_endH = g_endM = g_endS = 0;
  g_durH = g_durM = g_durS = 0;
  g_sentSentinel = newTransferRecord("");
  g_receivedSentinel = newTransferRecord("");
}

const TransferRecord* sentSentinel() { return g_sentSentinel; }
const TransferRecord* receivedSentinel() { return g_receivedSentinel; }

void beginSession() {
  g_inSession = 1;
  int32_t speed = g_numbers.connectSpeed;
  g_session.connectSpeed = speed < 0 ? 0 : speed;
  resetSessionCounters();
  g_endH = g_endM = g_endS = 0;
  g_startH = g_numbers.time.hours;
  g_startM = g_numbers.time.minutes;
  g_startS = g_numbers.time.seconds;
  startTransferLists();
}

// The keyword word split at ":" has its tail, the address, at its end.
void takeAddress() {
  const char* address = g_words[g_keywordWord] + g_numbers.addressStart;
  std::memcpy(g_session.address, address, std::strlen(address) + 1);
}

void addTransfer(char protocol, char direction) {
  g_session.protocolFlag = protocol;
  if (!g_numbers.hasCpsWord) return;
  double size = g_numbers.size;
  if (size == 0.0) return;
  int16_t cps = g_numbers.cps;
  updateSpeedFigures(cps, size);
  TransferRecord* file = newTransferRecord(g_words[g_keywordWord + 2], g_numbers.nameLength);
  file->size = g_numbers.size;
  file->protocol = protocol;
  file->cps = cps;
  if (direction == 'i') {
    g_session.bytesReceived += size;
    appendTransfer(g_session.receivedTail, file);
  } else {
    g_session.bytesSent += size;
    appendTransfer(g_session.sentTail, file);
  }
}
