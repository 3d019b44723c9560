// The pool is a plain static array: it exists before the driver runs and
// lives as long as the program, so nothing here allocates.
#include "intake/scratch.h"

#include <cstring>

char g_scratch[kScratchSlots][kScratchSize];

void blankScratch() {
  static const std::size_t kBlanked[] = {8, 7, 0, 1, 2, 3, 4, 5, 6};
  for (std::size_t slot : kBlanked) {
    std::memset(g_scratch[slot], ' ', kScratchSize - 1);
    g_scratch[slot][kScratchSize - 1] = '\0';
  }
}

void copyText(char* target, const char* source) {
  std::size_t n = 0;
  while (n < kScratchSize - 1 && source[n] != '\0') {
    target[n] = source[n];
    ++n;
  }
  target[n] = '\0';
}
