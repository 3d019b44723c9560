// tvxs: daily statistics of the mailer's session log "torvex.log" in the
// current directory. Reads no configuration; of the arguments only a
// request for the usage or the version, and of the environment only what
// the C library's local time reads (TZ), for the date of the run.
#include <ctime>

#include "arguments.h"
#include "console.h"
#include "intake/driver.h"

namespace {

RunDate readToday() {
  std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  RunDate today = {1980, 1, 1};
  if (local != nullptr) today = {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
  return today;
}

}  // namespace

int main(int argc, char** argv) {
  ignoreBrokenPipes();
  Request request = readRequest(argc, argv);
  if (request != Request::kRun) {
    writeRequestText(request, stdout);
    return finishConsole(kExitSuccess, stdout, stderr);
  }
  noteIgnoredArguments(argc, argv, stderr);
  int status = runTvxs(readToday(), stdout, stderr);
  return finishConsole(status, stdout, stderr);
}
