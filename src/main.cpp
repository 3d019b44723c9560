// tvxs: daily statistics of the mailer's session log "torvex.log" in the
// current directory. Reads no argument, no environment, no configuration.
#include <ctime>

#include "intake/driver.h"

int main() {
  std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  RunDate today = {1980, 1, 1};
  if (local != nullptr) today = {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
  return runTvxs(today, stdout, stderr);
}
