// A program of the checks: runs of tvxs repeated in one process in the
// current directory, on one date and in one shape, each compared with the
// first, for scripts/check-windows.sh (under wine and natively).
//
//   tvxs_repeat_runner YEAR MONTH DAY WORKERS BLOCKSIZE RUNS
//
// A run's files are its console output, its error output, its four reports
// and its exit status. The first run's are kept in run-1/, and those of any
// later run K that differs from it in run-K/, beside the log. The exit
// status is 0 when every run gave the first run's files, 1 when one did
// not, 2 when a file could not be written or read, 64 on bad arguments.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "run.h"

namespace {

const char* const kRunFiles[] = {"console", "errors", "stat.1", "stat.2", "stat.3", "stat.4"};
constexpr std::size_t kRunFileCount = sizeof kRunFiles / sizeof kRunFiles[0];

// The bytes of each of kRunFiles after a run (empty for a file that is
// missing) and the run's exit status.
struct RunFiles {
  std::vector<std::string> bytes;
  int status = 0;

  bool operator==(const RunFiles& other) const { return status == other.status && bytes == other.bytes; }
};

std::string readBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a whole number from `text` into `value`; false for anything else.
bool readNumber(const char* text, long long lowest, long long* value) {
  char* end = nullptr;
  errno = 0;
  long long number = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || number < lowest || number > 1000000000) return false;
  *value = number;
  return true;
}

// One run with its console and error output in files beside the reports.
bool runOnce(const RunDate& date, const RunShape& shape, RunFiles* files) {
  std::FILE* console = std::fopen("console", "wb");
  std::FILE* errors = std::fopen("errors", "wb");
  if (console == nullptr || errors == nullptr) return false;
  files->status = runTvxs(date, console, errors, shape);
  if (std::fclose(console) != 0 || std::fclose(errors) != 0) return false;
  files->bytes.clear();
  for (const char* name : kRunFiles) files->bytes.push_back(readBytes(name));
  return true;
}

// Writes the files of run `number` into run-NUMBER/.
bool keepRun(long long number, const RunFiles& files) {
  std::filesystem::path dir = "run-" + std::to_string(number);
  std::error_code failed;
  std::filesystem::create_directories(dir, failed);
  if (failed) return false;
  bool written = true;
  for (std::size_t i = 0; i < kRunFileCount; ++i) {
    std::ofstream out(dir / kRunFiles[i], std::ios::binary | std::ios::trunc);
    out << files.bytes[i];
    written = written && out.flush().good();
  }
  std::ofstream status(dir / "status", std::ios::binary | std::ios::trunc);
  status << files.status << '\n';
  return written && status.flush().good();
}

}  // namespace

int main(int argc, char** argv) {
  long long numbers[6] = {};
  const long long lowest[6] = {0, 1, 1, 0, 1, 1};
  if (argc != 7) return 64;
  for (int i = 0; i < 6; ++i) {
    if (!readNumber(argv[i + 1], lowest[i], &numbers[i])) return 64;
  }
  const RunDate date = {static_cast<int>(numbers[0]), static_cast<int>(numbers[1]), static_cast<int>(numbers[2])};
  const RunShape shape = {static_cast<int>(numbers[3]), static_cast<std::size_t>(numbers[4])};
  const long long runs = numbers[5];

  RunFiles first;
  if (!runOnce(date, shape, &first) || !keepRun(1, first)) return 2;
  long long differing = 0;
  RunFiles later;
  for (long long run = 2; run <= runs; ++run) {
    if (!runOnce(date, shape, &later)) return 2;
    if (later == first) continue;
    ++differing;
    if (!keepRun(run, later)) return 2;
  }
  std::cout << runs << " runs, " << shape.workers << " workers, blocks of " << shape.blockSize
            << " bytes: " << differing << " differ from the first\n";
  return differing == 0 ? 0 : 1;
}
