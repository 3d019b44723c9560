// Each event reads the words it needs from the line, where they lie, as far
// into the line as they stand, and applies them to the session at once.
// The files of a session go into the flow's file store; a session cut off
// by the next "Connect" leaves its files there, in no record's list.
#include "accounting/session_events.h"

#include "base/numbers.h"

namespace {

void updateSpeedFigures(Session* session, int16_t cps, double size) {
  if (cps != 0) {
    if (session->minCps > cps) session->minCps = cps;
    if (session->minCps == 0) session->minCps = cps;
    if (session->maxCps < cps) session->maxCps = cps;
  }
  // Only a negative size can make the total 0; the average then stays.
  double before = session->bytesReceived + session->bytesSent;
  double total = before + size;
  if (total != 0.0) session->avgCps = toInt16Clamped((session->avgCps * before + cps * size) / total);
}

// "Connect": a fresh session with the start time and the connect speed, the
// head of the word behind the keyword split at "/".
void beginSession(SessionFlow* flow, const LineWords& words) {
  Session& session = flow->session;
  session = Session();
  session.start = readTimeOfDay(words[g_timeWord]);
  int32_t speed = parseInt32(splitField(words[g_keywordWord + 1], '/').head);
  session.connectSpeed = speed < 0 ? 0 : speed;
  flow->open = true;
}

// Address line: the keyword word split at ":" has the address as its tail.
void takeAddress(Session* session, const LineWords& words) {
  Word address = splitField(words[g_keywordWord], ':').tail;
  std::memcpy(session->address, address.text, address.length);
  session->address[address.length] = '\0';
  session->addressLength = static_cast<uint8_t>(address.length);
}

// Transfer line: the size word without its last character, the file name,
// and the speed word from its fifth character. A line without a speed word,
// or of no bytes, sets the protocol mark only.
void addTransfer(SessionFlow* flow, const LineWords& words, char protocol, char direction) {
  Session& session = flow->session;
  session.protocolFlag = protocol;
  Word cpsWord = words[g_keywordWord + 3];
  if (cpsWord.length == 0) return;
  Word sizeWord = words[g_keywordWord + 1];
  if (sizeWord.length > 0) --sizeWord.length;
  int32_t size = parseInt32(sizeWord);
  if (size == 0) return;
  int16_t cps = cpsWord.length >= 4 ? parseInt16({cpsWord.text + 4, cpsWord.length - 4}) : 0;
  updateSpeedFigures(&session, cps, size);
  TransferRecord* file = flow->files->add(&session.files, words[g_keywordWord + 2], direction);
  file->size = size;
  file->protocol = protocol;
  file->cps = cps;
  (direction == 'i' ? session.bytesReceived : session.bytesSent) += size;
}

// "Session": the end time, whether it was aborted, and the direction mark
// that it closes with; the mark is "i" after every close.
void endSession(SessionFlow* flow, const LineWords& words) {
  Session& session = flow->session;
  session.end = readTimeOfDay(words[g_timeWord]);
  session.aborted = isWord(words[g_keywordWord + 1], "aborted");
  session.directionFlag = flow->direction;
  flow->direction = 'i';
  flow->open = false;
}

}  // namespace

TimeOfDay Session::endOnTheRow() const {
  TimeOfDay shown = end;
  if (shown.hours < start.hours) shown.hours = wrap16(shown.hours + 24);
  return shown;
}

bool applyEventLine(SessionFlow* flow, LineAction action, const LineWords& words) {
  if (needsOpenSession(action) && !flow->open) return false;
  switch (action) {
    case LineAction::kNone: break;
    case LineAction::kConnect: beginSession(flow, words); break;
    case LineAction::kDialing: flow->direction = '>'; break;
    case LineAction::kRing: flow->direction = '<'; break;
    case LineAction::kAddress: takeAddress(&flow->session, words); break;
    case LineAction::kReceived: addTransfer(flow, words, words[g_keywordWord].text[0], 'i'); break;
    case LineAction::kSent: addTransfer(flow, words, words[g_keywordWord].text[0], 'o'); break;
    case LineAction::kSession: endSession(flow, words); return true;
    case LineAction::kPassword: flow->session.passwordFlag = '+'; break;
  }
  return false;
}
