// A program of the test suite: a run of tvxs in the current directory that
// raises a signal at a named point of the run, the test seam of
// base/run_points.h.
//
//   tvxs_seam_runner POINT [TIMES [SIGNAL]]
//
// SIGNAL (a number, default SIGTERM) is raised the TIMES-th time (default
// 1) the run passes POINT.
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "base/run_points.h"
#include "run.h"

namespace {

const char* g_point = "";
int g_passesLeft = 1;
int g_signal = SIGTERM;

void raiseAtPoint(const char* point) {
  if (std::strcmp(point, g_point) == 0 && --g_passesLeft == 0) std::raise(g_signal);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  g_point = argv[1];
  if (argc > 2) g_passesLeft = std::atoi(argv[2]);
  if (argc > 3) g_signal = std::atoi(argv[3]);
  g_runPointHook = raiseAtPoint;
  return runTvxs(localRunDate(), stdout, stderr, defaultRunShape());
}
