// The scratch pool: fifteen 80-byte text buffers with fixed roles, for the
// texts that the report rows of the main thread put together (slots 1 to 6
// the number texts of report rows, 11 to 14 the heads and tails of the zone
// test of the link table); a plain array, so nothing here allocates. Worker
// threads never use it.
#pragma once

#include <cstddef>

constexpr std::size_t kScratchSlots = 15;
constexpr std::size_t kScratchSize = 80;  // 79 characters and a NUL

inline char g_scratch[kScratchSlots][kScratchSize];
