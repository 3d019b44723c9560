// The stream keeps its error indicator from the first failed write on, so
// one flush and one look at the indicator at the end cover every write of
// the run.
#include "console.h"

#include <csignal>

#include "run.h"

void ignoreBrokenPipes() {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

int finishConsole(int status, std::FILE* console, std::FILE* errors) {
  bool lost = std::fflush(console) != 0 || std::ferror(console) != 0;
  if (!lost) return status;
  std::fputs("TVXS console write error: cannot write standard output\n", errors);
  return status == kExitNoLog ? kExitNoLog : kExitFailure;
}
