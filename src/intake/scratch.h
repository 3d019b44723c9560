// The scratch pool: fifteen 80-byte text buffers with fixed roles that the
// tokenizer, the session handlers and the report rows work in.
//
// Slot roles: 8 holds the log line being handled (the words point into it);
// 7 and 0 receive the head and the tail of a field split; 1 to 6 hold number
// texts of report rows (2 also the seconds of a time); 9 to 14 serve the
// zone test of the link table.
#pragma once

#include <cstddef>

constexpr std::size_t kScratchSlots = 15;
constexpr std::size_t kScratchSize = 80;  // 79 characters and a NUL
constexpr std::size_t kLineSlot = 8;

extern char g_scratch[kScratchSlots][kScratchSize];

// Copies at most 79 characters of `source` into an 80-byte buffer.
void copyText(char* target, const char* source);
