// Without a handler installed (a test of one unit, say) the process aborts.
#include "base/out_of_memory.h"

#include <cstdlib>
#include <new>

void outOfMemory() {
  std::new_handler handler = std::get_new_handler();
  if (handler != nullptr) handler();
  std::abort();
}
