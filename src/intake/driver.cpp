// A run: fresh state, the sign-off block on the console, the layout test on
// the first piece of the log, then every piece split and dispatched, and the
// report writers in their order. The first piece is tested with its newline
// still attached and then read again by the loop from the same buffer.
//
// Dispatch looks at the first character of the keyword word before comparing
// it whole, so the status lines that make up most of a log cost one test.
#include "intake/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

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

void chooseLayout(LogReader& log) {
  log.readPiece(g_scratch[kLineSlot]);
  splitWords();
  if (std::strcmp(g_words[4], "TVXL") != 0) {
    g_timeWord = 1;
    g_keywordWord = 2;
  }
  log.rewindToStart();
}

void readLog(LogReader& log) {
  char* line = g_scratch[kLineSlot];
  while (log.readPiece(line) != 0) {
    std::size_t length = std::strlen(line);  // a NUL ends the text of the piece
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
    splitWords();
    dispatchLine();
  }
}

bool isWord(const char* word, const char* keyword) { return std::strcmp(word, keyword) == 0; }
bool beginsWith(const char* word, const char* prefix) { return std::strncmp(word, prefix, 5) == 0; }

void dispatchTransfer(const char* keyword) {
  if (isWord(keyword + 1, "-recv")) addTransfer(keyword[0], 'i');
  if (isWord(keyword + 1, "-sent")) addTransfer(keyword[0], 'o');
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
  switch (keyword[0]) {
    case 'C': if (isWord(keyword, "Connect")) beginSession(); break;
    case 'D': if (isWord(keyword, "Dialing")) g_session.directionFlag = '>'; break;
    case 'R': if (isWord(keyword, "Ring")) g_session.directionFlag = '<'; break;
    default: break;
  }
  if (g_inSession == 0) return;
  switch (keyword[0]) {
    case 'A': if (beginsWith(keyword, "Addre")) takeAddress(); break;
    case 'J': case 'H': case 'Z': dispatchTransfer(keyword); break;
    case 'S': if (isWord(keyword, "Session")) closeSession(); break;
    case 'P': if (beginsWith(keyword, "Passw")) g_session.passwordFlag = '+'; break;
    default: break;
  }
}

int runTvxs(const RunDate& today, std::FILE* console, std::FILE* errors) {
  resetRun(today, console, errors);
  writeSignOff();
  LogReader log;
  if (!log.open(kLogName)) return failOpen();
  chooseLayout(log);
  openReport("stat.1", "w");
  writeSessionsHead();
  readLog(log);
  writeReports();
  bool written = finishChannel();
  if (log.failed()) std::fputs("TVXS file read error: cannot read log file\n", errors);
  return written && !log.failed() ? kExitSuccess : kExitFailure;
}
