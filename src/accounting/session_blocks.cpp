// A usual line's words are found only when its keyword names an action. A
// line before the block's first "Connect" is copied as it is, its session
// not the block's, and read again where it is folded; such lines are few
// but in a block inside one long session.
#include "accounting/session_blocks.h"

#include "accounting/session_close.h"
#include "reports/channel.h"
#include "reports/exports.h"
#include "reports/sessions_statistic.h"

namespace {

// An event line of the block, its words in `words`.
void takeEventLine(BlockSessions* block, SessionFlow* flow, const LogPiece& piece, LineAction action,
                   const LineWords& words) {
  if (!block->connects) {
    if (action != LineAction::kConnect) {
      block->keptLines.push_back({block->keptText.size(), piece.length, action});
      block->keptText.insert(block->keptText.end(), piece.text, piece.text + piece.length);
      return;
    }
    block->connects = true;
  }
  if (!applyEventLine(flow, action, words)) return;
  block->ended.push_back(flow->session);
  if (flow->session.directionFlag == kDirectionBefore) {
    block->firstRowLeft = true;
  } else {
    formatSessionRow(&block->rows, flow->session);
    formatExportRow(&block->exportRows, flow->session);
  }
}

}  // namespace

void scanBlock(const char* bytes, std::size_t size, BlockSessions* block) {
  block->keptLines.clear();
  block->keptText.clear();
  block->ended.clear();
  block->rows.clear();
  block->exportRows.clear();
  block->firstRowLeft = false;
  block->connects = false;
  SessionFlow flow;
  flow.direction = kDirectionBefore;
  flow.files = block->files;
  PieceScanner pieces(bytes, size);
  const UsualHead& head = usualHead();
  for (;;) {
    UsualLine line;  // its keyword read where it lies, the line passed over when it names no action
    if (line.find(head, pieces.rest(), pieces.restSize())) {
      LineAction action = keywordAction(line.keywordStart(), line.keywordLength());
      if (action != LineAction::kNone) takeEventLine(block, &flow, line.piece(), action, line.words());
      pieces.pass(line.size());
      continue;
    }
    LogPiece piece;
    if (!pieces.next(&piece)) break;
    LineWords words(piece.text, piece.length);
    LineAction action = keywordAction(words[g_keywordWord]);
    if (action != LineAction::kNone) takeEventLine(block, &flow, piece, action, words);
  }
  block->endsOpen = flow.open;
  if (flow.open) block->open = flow.session;
  block->directionAtEnd = flow.direction;
}

void foldBlock(BlockSessions* block, SessionFlow* flow) {
  for (const BlockSessions::KeptLine& line : block->keptLines) {
    LineWords words(block->keptText.data() + line.start, line.length);
    if (applyEventLine(flow, line.action, words)) closeSession(flow->session);
  }
  if (!block->connects) return;
  for (Session& session : block->ended) foldSession(session);
  if (block->firstRowLeft) {
    Session& first = block->ended.front();
    first.directionFlag = flow->direction;
    writeSessionRow(first);
  }
  writeBuffer(&block->rows);
  exportSessions(block->ended, block->firstRowLeft, block->exportRows);
  if (block->directionAtEnd != kDirectionBefore) flow->direction = block->directionAtEnd;
  flow->open = block->endsOpen;
  if (block->endsOpen) flow->session = block->open;
}
