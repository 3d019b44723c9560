// Sessions assembled per block of the log.
//
// scanBlock reads one block, on any thread: the event lines before its
// first "Connect" are kept, as copies, for the session earlier blocks left
// open; from there on every session that opens and ends in the block is
// built, with its files, and the one open at its end is handed on.
// foldBlock, on the thread that folds in log order, block after block,
// applies the kept lines to the session carried in, settles the direction
// mark of the block's first session when nothing in the block set it,
// folds each ended session into its record and carries on the open one.
//
// Requires: the layout has been chosen (chooseLayout); foldBlock as
// closeSession requires.
#pragma once

#include <cstddef>
#include <vector>

#include "accounting/session_events.h"
#include "reports/formatter.h"

struct BlockSessions {
  FileStore* files = nullptr;  // for the sessions' files: the caller's, kept from block to block
  // The event lines before the first "Connect", their texts one behind the other.
  struct KeptLine {
    std::size_t start, length;
    LineAction action;
  };
  std::vector<KeptLine> keptLines;
  std::vector<char> keptText;

  bool connects = false;  // a "Connect" line is in the block
  std::vector<Session> ended;
  // The ended sessions' rows of "stat.1", formatted where they were read;
  // but the first's when its mark is the one the blocks before leave.
  ByteBuffer rows;
  ByteBuffer exportRows;  // the same sessions' rows of "stat.json", when it is written
  bool firstRowLeft = false;
  bool endsOpen = false;
  Session open;                            // with endsOpen: the session open at the block's end
  char directionAtEnd = kDirectionBefore;  // at the block's end: kDirectionBefore if unset
};

// The sessions of the `size` bytes at `bytes`, a block of the log.
void scanBlock(const char* bytes, std::size_t size, BlockSessions* block);
// Applies `block`, scanned, to `flow`, the lines of every block before it
// applied: its sessions fold into their records in log order.
void foldBlock(BlockSessions* block, SessionFlow* flow);
