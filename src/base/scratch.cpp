// The pool is a plain static array: it exists before anything runs and lives
// as long as the program, so nothing here allocates.
#include "base/scratch.h"

char g_scratch[kScratchSlots][kScratchSize];
