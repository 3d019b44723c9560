// The one way a run ends when memory runs out: the handler that the
// program's top installs for failed allocations (std::set_new_handler),
// which reports and exits.
#pragma once

// Ends the run as a failed allocation does.
[[noreturn]] void outOfMemory();
