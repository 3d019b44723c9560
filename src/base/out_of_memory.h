// The one way a run ends when memory runs out: the handler that the
// program's top installs for failed allocations (std::set_new_handler),
// which reports and exits. Without one (a test of one unit, say) the
// process aborts.
#pragma once

#include <cstdlib>
#include <new>

[[noreturn]] inline void outOfMemory() {
  std::new_handler handler = std::get_new_handler();
  if (handler != nullptr) handler();
  std::abort();
}
