// The pool is a plain static array: it exists before the driver runs and
// lives as long as the program, so nothing here allocates.
#include "intake/scratch.h"

char g_scratch[kScratchSlots][kScratchSize];

void copyText(char* target, const char* source) {
  std::size_t n = 0;
  while (n < kScratchSize - 1 && source[n] != '\0') {
    target[n] = source[n];
    ++n;
  }
  target[n] = '\0';
}
