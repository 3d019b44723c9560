// The stream keeps its error indicator from the first failed write on, so
// one flush and one look at the indicator at the end cover every write of
// the run.
#include "console.h"

#include <cerrno>
#include <csignal>

#include "run.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

bool fillClosedStandardDescriptors() {
#ifndef _WIN32
  const int kModes[] = {O_WRONLY, O_RDONLY, O_RDONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as the ones below it are open.
    int opened = open("/dev/null", kModes[fd]);
    if (opened != fd) {
      if (opened >= 0) close(opened);
      return false;
    }
  }
#endif
  return true;
}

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
