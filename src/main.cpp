// tvxs: daily statistics of the mailer's session log "torvex.log" in the
// current directory.
#include "run.h"

int main() { return runTvxs(localRunDate(), stdout, stderr, defaultRunShape()); }
