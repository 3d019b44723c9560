// A run: fresh state, the sign-off block on the console, the layout test on
// the first piece of the log, then every piece dispatched, and the report
// writers in their order. The first piece is tested with its newline still
// attached and then handled by the loop like every other piece.
//
// Most lines of a log are status lines whose keyword word matches no entry
// of the dispatch table, and those change nothing. So each piece is first
// looked at where the reader holds it: a line with the mailer's fixed-width
// prefix has its keyword at a known place, any other has it found by the
// splitting rules (locateWord), and only a piece whose keyword names an
// action that can run now is dispatched; it is copied into the line buffer
// and split first unless the action needs nothing but the keyword.
#include "intake/driver.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "accounting/address_order.h"
#include "accounting/records.h"
#include "accounting/session_close.h"
#include "accounting/session_events.h"
#include "intake/byte_blocks.h"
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

// The dispatch table by the first letter of the keyword word, read as a
// block of its first eight bytes with those past its end zero. A whole-word
// entry compares its letters and the zero behind them, a first-five entry
// just its five letters; no whole word is longer than seven letters, so a
// longer word matches as its first eight bytes do. Blocks are loaded from
// byte arrays, so their order in a machine word does not matter.
struct KeywordEntry {
  uint64_t text = ~0ull;  // matches nothing until an entry is put here
  uint64_t compared = 0;
  LineAction action = LineAction::kNone;
};

struct KeywordRule {
  KeywordEntry entries[2];  // two entries share a first letter at most
};

using KeywordTable = std::array<KeywordRule, 256>;

// Eight bytes of ones, then eight zeros: the block from place 8 - n on keeps
// the first n bytes of another.
const unsigned char kKeepFirst[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

uint64_t keepFirstBytes(std::size_t n) {
  return byte_blocks::load8(reinterpret_cast<const char*>(kKeepFirst) + 8 - (n < 8 ? n : 8));
}

void putEntry(KeywordTable& table, const char* word, bool whole, LineAction action) {
  std::size_t length = std::strlen(word);
  KeywordRule& rule = table[static_cast<unsigned char>(word[0])];
  KeywordEntry& entry = rule.entries[rule.entries[0].action == LineAction::kNone ? 0 : 1];
  char text[8] = {};
  std::memcpy(text, word, length + 1);  // at most seven letters and their NUL
  entry.text = byte_blocks::load8(text);
  entry.compared = keepFirstBytes(whole ? length + 1 : length);
  entry.action = action;
}

KeywordTable buildKeywordTable() {
  KeywordTable table{};
  putEntry(table, "Connect", true, LineAction::kConnect);
  putEntry(table, "Dialing", true, LineAction::kDialing);
  putEntry(table, "Ring", true, LineAction::kRing);
  putEntry(table, "Addre", false, LineAction::kAddress);
  for (const char* received : {"J-recv", "H-recv", "Z-recv"}) putEntry(table, received, true, LineAction::kReceived);
  for (const char* sent : {"J-sent", "H-sent", "Z-sent"}) putEntry(table, sent, true, LineAction::kSent);
  putEntry(table, "Session", true, LineAction::kSession);
  putEntry(table, "Passw", false, LineAction::kPassword);
  return table;
}

const KeywordTable kKeywordTable = buildKeywordTable();

// `head` is the first eight bytes of a keyword word that begins with `first`.
LineAction headAction(unsigned char first, uint64_t head) {
  LineAction action = LineAction::kNone;
  for (const KeywordEntry& entry : kKeywordTable[first].entries) {
    if ((head & entry.compared) == entry.text) action = entry.action;
  }
  return action;
}

LineAction keywordAction(const char* keyword, std::size_t length) {
  char head[8] = {};
  std::memcpy(head, keyword, length < 8 ? length : 8);
  return headAction(static_cast<unsigned char>(head[0]), byte_blocks::load8(head));
}

// The keyword of a line with the mailer's prefix, read in place: its word
// ends at the first space or NUL, or at the end of the line.
LineAction mailerKeywordAction(const char* line, std::size_t length) {
  const char* keyword = line + kMailerKeywordStart;
  uint64_t block = byte_blocks::load8(keyword);
  uint64_t ends = byte_blocks::zeroBytes(block) | byte_blocks::bytesEqual(block, ' ');
  std::size_t wordLength = ends != 0 ? byte_blocks::firstMarkedByte(ends) : 8;
  std::size_t room = length - kMailerKeywordStart;
  if (wordLength > room) wordLength = room;
  return headAction(static_cast<unsigned char>(keyword[0]), block & keepFirstBytes(wordLength));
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
void splitPiece(const LogPiece& piece, bool mailerLine, bool keepNewline = false) {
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
  if (mailerLine) {
    splitMailerWords();
  } else {
    splitWords();
  }
}

void chooseLayout(const LogPiece& first) {
  splitPiece(first, false, true);
  if (std::strcmp(g_words[4], "TVXL") != 0) {
    g_timeWord = 1;
    g_keywordWord = 2;
  }
}

// The direction and password marks are set from the keyword alone.
bool readsWords(LineAction action) {
  return action != LineAction::kDialing && action != LineAction::kRing && action != LineAction::kPassword;
}

// A long-layout line as the mailer writes it has its keyword at a fixed
// place, read there when the block behind it can be loaded.
bool isMailerLine(const LogPiece& piece) {
  return byte_blocks::kBlocksFindFirst && g_keywordWord == 5 && piece.readable >= kMailerKeywordStart + 8 &&
         hasMailerPrefix(piece.text, piece.length);
}

void handlePiece(const LogPiece& piece) {
  bool mailerLine = isMailerLine(piece);
  LineAction action;
  if (mailerLine) {
    action = mailerKeywordAction(piece.text, piece.length);
  } else {
    WordSpan keyword = locateWord(piece.text, piece.length, g_keywordWord);
    action = keywordAction(keyword.start, keyword.length);
  }
  if (!canActNow(action)) return;
  if (readsWords(action)) splitPiece(piece, mailerLine);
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
