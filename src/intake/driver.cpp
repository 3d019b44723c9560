// A run: fresh state, the sign-off block on the console, the layout test on
// the first piece of the log, then every piece dispatched, and the report
// writers in their order. The first piece is tested with its newline still
// attached and then handled by the loop like every other piece.
//
// Most lines of a log are status lines whose keyword word matches no entry
// of the dispatch table, and those change nothing. So each piece is first
// looked at where the reader holds it: locateWord finds its keyword word by
// the splitting rules, and only a piece whose keyword names an action that
// can run now is dispatched; it is copied into the line buffer and split
// first unless the action needs nothing but the keyword.
#include "intake/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "accounting/address_order.h"
#include "accounting/records.h"
#include "accounting/session_close.h"
#include "accounting/session_events.h"
#include "intake/log_reader.h"
#include "intake/scratch.h"
#include "intake/tokenizer.h"
#include "reports/graphs.h"
#include "reports/link_statistic.h"
#include "reports/sessions_statistic.h"
#include "reports/transfer_lists.h"

int16_t g_timeWord = 3;
int16_t g_keywordWord = 5;

namespace {

const char kLogName[] = "torvex.log";
std::FILE* g_errors = nullptr;

[[noreturn]] void reportOutOfMemory() {
  std::fputs("TVXS out of memory\n", g_errors != nullptr ? g_errors : stderr);
  std::fflush(nullptr);
  std::_Exit(kExitFailure);
}

void resetRun(const RunDate& today, std::FILE* console, std::FILE* errors) {
  g_errors = errors;
  std::set_new_handler(reportOutOfMemory);
  g_today = today;
  g_timeWord = 3;
  g_keywordWord = 5;
  g_scratch[1][0] = g_scratch[2][0] = g_scratch[3][0] = g_scratch[4][0] = '\0';
  g_scratch[0][0] = g_scratch[7][0] = g_scratch[kLineSlot][0] = '\0';
  resetRecords();
  resetSessionEvents();
  resetBusyMinutes();
  startChannel(console, errors);
}

int failOpen() {
  reportText("TVXS file open error: cannot open log file\n");
  finishChannel();
  std::remove("stat.2");
  std::remove("stat.1");
  return kExitNoLog;
}

// What a line's keyword word asks for, by the dispatch table.
enum class LineAction { kNone, kConnect, kDialing, kRing, kAddress, kReceived, kSent, kSession, kPassword };

LineAction keywordAction(const char* keyword, std::size_t length) {
  std::string_view word(keyword, length);
  // A first-five-characters entry matches any word that begins with them.
  std::string_view firstFive = word.substr(0, 5);
  switch (length > 0 ? keyword[0] : '\0') {
    case 'C': return word == "Connect" ? LineAction::kConnect : LineAction::kNone;
    case 'D': return word == "Dialing" ? LineAction::kDialing : LineAction::kNone;
    case 'R': return word == "Ring" ? LineAction::kRing : LineAction::kNone;
    case 'A': return firstFive == "Addre" ? LineAction::kAddress : LineAction::kNone;
    case 'J':
    case 'H':
    case 'Z':
      if (word.substr(1) == "-recv") return LineAction::kReceived;
      return word.substr(1) == "-sent" ? LineAction::kSent : LineAction::kNone;
    case 'S': return word == "Session" ? LineAction::kSession : LineAction::kNone;
    case 'P': return firstFive == "Passw" ? LineAction::kPassword : LineAction::kNone;
    default: return LineAction::kNone;
  }
}

bool canActNow(LineAction action) {
  switch (action) {
    case LineAction::kNone: return false;
    case LineAction::kConnect:
    case LineAction::kDialing:
    case LineAction::kRing: return true;
    default: return g_inSession != 0;
  }
}

void performAction(LineAction action) {
  switch (action) {
    case LineAction::kNone: break;
    case LineAction::kConnect: beginSession(); break;
    case LineAction::kDialing: g_session.directionFlag = '>'; break;
    case LineAction::kRing: g_session.directionFlag = '<'; break;
    case LineAction::kAddress: takeAddress(); break;
    case LineAction::kReceived: addTransfer(g_words[g_keywordWord][0], 'i'); break;
    case LineAction::kSent: addTransfer(g_words[g_keywordWord][0], 'o'); break;
    case LineAction::kSession: closeSession(); break;
    case LineAction::kPassword: g_session.passwordFlag = '+'; break;
  }
}

// Copies a piece into the line buffer (its bytes after a NUL are never
// read) and splits it.
void splitPiece(const LogPiece& piece, bool keepNewline) {
  char* line = g_scratch[kLineSlot];
  // A copy of constant size is a few whole stores, which the splitting then
  // reads back at full speed; the bytes behind the NUL are never read.
  if (piece.readable >= kScratchSize) {
    std::memcpy(line, piece.text, kScratchSize);
  } else {
    std::memcpy(line, piece.text, piece.length);
  }
  std::size_t length = piece.length;
  if (keepNewline && piece.newline) line[length++] = '\n';
  line[length] = '\0';
  splitWords();
}

void chooseLayout(const LogPiece& first) {
  splitPiece(first, true);
  if (std::strcmp(g_words[4], "TVXL") != 0) {
    g_timeWord = 1;
    g_keywordWord = 2;
  }
}

// The direction and password marks are set from the keyword alone.
bool readsWords(LineAction action) {
  return action != LineAction::kDialing && action != LineAction::kRing && action != LineAction::kPassword;
}

void handlePiece(const LogPiece& piece) {
  WordSpan keyword = locateWord(piece.text, piece.length, g_keywordWord);
  LineAction action = keywordAction(keyword.start, keyword.length);
  if (!canActNow(action)) return;
  if (readsWords(action)) splitPiece(piece, false);
  performAction(action);
}

// The first piece was taken for the layout test; the loop handles it first.
void readLog(LogReader& log, LogPiece piece) {
  do {
    handlePiece(piece);
  } while (log.nextPiece(&piece));
}

void writeReports() {
  writeSessionsFoot();
  writeSignOff();
  orderLinksByAddress();
  writeLinkStatistic();
  writeGraphsAndTotals();
  writeTransferLists();
}

}  // namespace

void dispatchLine() {
  const char* keyword = g_words[g_keywordWord];
  LineAction action = keywordAction(keyword, std::strlen(keyword));
  if (canActNow(action)) performAction(action);
}

int runTvxs(const RunDate& today, std::FILE* console, std::FILE* errors) {
  resetRun(today, console, errors);
  writeSignOff();
  LogReader log;
  if (!log.open(kLogName)) return failOpen();
  LogPiece first = {"", 0, false};  // an empty log tests as an empty line
  bool any = log.nextPiece(&first);
  chooseLayout(first);
  openReport("stat.1", "w");
  writeSessionsHead();
  if (any) readLog(log, first);
  writeReports();
  bool written = finishChannel();
  if (log.failed()) std::fputs("TVXS file read error: cannot read log file\n", errors);
  return written && !log.failed() ? kExitSuccess : kExitFailure;
}
