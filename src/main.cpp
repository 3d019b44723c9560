// tvxs: daily statistics of the mailer's session log "torvex.log" in the
// current directory. Reads no configuration; of the arguments only a
// request for the usage or the version and the options of the page and the
// data of the day, and of the environment only what the C library's local
// time reads (TZ), for the date of the run.
#include "console.h"
#include "run.h"

int main(int argc, char** argv) {
  if (!prepareStandardStreams()) return kExitFailure;
  Request request = readRequest(argc, argv);
  if (request != Request::kRun) {
    writeRequestText(request, stdout);
    return finishConsole(kExitSuccess, stdout, stderr);
  }
  noteIgnoredArguments(argc, argv, stderr);
  int status = runTvxs(localRunDate(), stdout, stderr, defaultRunShape(), readExports(argc, argv));
  return finishConsole(status, stdout, stderr);
}
