// Reading ahead: the log read and scanned for its event lines in blocks on
// worker threads, while the calling thread takes the event lines one by one
// in log order.
//
// The reader and the scan of a block are the only work the workers do; the
// calling thread alone sees the event lines, so what it does with them
// needs no lock. Memory in flight is a fixed number of blocks and their
// event lines, whatever the log and the number of cores.
//
// Requires: the layout has been chosen.
#pragma once

#include <cstddef>

#include "intake/event_lines.h"
#include "intake/log_reader.h"

// Calls `take` for every event line of the log in order, on the calling
// thread, beginning with those of `first`, a block the caller read before.
// `workers` threads (none: everything on the calling thread) read and scan
// the blocks.
void readEventLines(LogReader& log, LogBlock first, int workers, void (*take)(EventLine& line));
