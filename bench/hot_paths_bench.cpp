// Benchmarks of the per-line and per-session paths of tvxs: reading the log
// into pieces, splitting a line into words, dispatching event and status
// lines, closing a session with its row of "stat.1", and a whole run on the
// sample day repeated. Output goes to /dev/null. Run by hand:
//
//   build/perf-bench/bench/tvxs_bench [--benchmark_filter=Dispatch]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "accounting/records.h"
#include "accounting/session_close.h"
#include "accounting/session_events.h"
#include "intake/driver.h"
#include "intake/log_reader.h"
#include "intake/scratch.h"
#include "intake/tokenizer.h"
#include "reports/channel.h"
#include "reports/sessions_statistic.h"

namespace fs = std::filesystem;

namespace {

// One session of a station's log as it stands between status lines.
const char* const kSessionLines[] = {
    "+ 14 Nov 00:03:12 TVXL Dialing 2:5049/12 (555-0142)",
    "# 14 Nov 00:03:12 TVXL Dial ATDT555-0142",
    "+ 14 Nov 00:03:43 TVXL Connect 28800/ARQ/V34/LAPM/V42BIS",
    ": 14 Nov 00:03:47 TVXL Address:2:5049/12",
    "+ 14 Nov 00:03:48 TVXL Password ok",
    "* 14 Nov 00:03:52 TVXL J-sent 5371b 0A60BC15.PKT cps:2528",
    "* 14 Nov 00:04:15 TVXL J-recv 73115b 087AAC56.TU0 cps:2933",
    "* 14 Nov 00:04:46 TVXL J-recv 88646b 073CA232.TU1 cps:2972",
    ": 14 Nov 00:05:13 TVXL Files in 2, out 1",
    "+ 14 Nov 00:05:14 TVXL Session ok",
    "# 14 Nov 00:05:15 TVXL Hangup, DTR dropped",
    ": 14 Nov 00:05:18 TVXL Waiting for calls",
};

std::FILE* g_devNull = nullptr;

// `perIteration` items or bytes times the iterations run, for the rates.
int64_t total(const benchmark::State& state, std::size_t perIteration) {
  return state.iterations() * static_cast<int64_t>(perIteration);
}

void startAccounting() {
  if (g_devNull == nullptr) g_devNull = std::fopen("/dev/null", "wb");
  g_timeWord = 3;
  g_keywordWord = 5;
  resetRecords();
  resetSessionEvents();
  resetBusyMinutes();
  startChannel(g_devNull, stderr);
}

void feedLine(const char* line) {
  copyText(g_scratch[kLineSlot], line);
  splitWords();
  dispatchLine();
}

std::string sampleDay() {
  std::ifstream in(TVXS_EXAMPLE_LOG, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A directory with a torvex.log of the sample day repeated to about `bytes`.
class LogDirectory {
 public:
  explicit LogDirectory(std::size_t bytes) : path_(fs::temp_directory_path() / "tvxs-bench") {
    fs::create_directories(path_);
    std::string day = sampleDay();
    std::ofstream out(path_ / "torvex.log", std::ios::binary);
    for (std::size_t written = 0; written < bytes && !day.empty(); written += day.size()) out << day;
    size_ = static_cast<std::size_t>(fs::file_size(path_ / "torvex.log"));
  }
  ~LogDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  LogDirectory(const LogDirectory&) = delete;
  LogDirectory& operator=(const LogDirectory&) = delete;

  const fs::path& path() const { return path_; }
  std::size_t size() const { return size_; }

 private:
  fs::path path_;
  std::size_t size_ = 0;
};

void ReadPieces(benchmark::State& state) {
  LogDirectory dir(16 << 20);
  const std::string log = (dir.path() / "torvex.log").string();
  for (auto _ : state) {
    LogReader reader;
    reader.open(log.c_str());
    LogPiece piece;
    std::size_t pieces = 0;
    while (reader.nextPiece(&piece)) ++pieces;
    benchmark::DoNotOptimize(pieces);
  }
  state.SetBytesProcessed(total(state, dir.size()));
}
BENCHMARK(ReadPieces)->Unit(benchmark::kMillisecond);

// The pieces and the keyword word of each, as the driver looks at them first.
void ReadPiecesAndLocateKeywords(benchmark::State& state) {
  LogDirectory dir(16 << 20);
  const std::string log = (dir.path() / "torvex.log").string();
  for (auto _ : state) {
    LogReader reader;
    reader.open(log.c_str());
    LogPiece piece;
    std::size_t keywordBytes = 0;
    while (reader.nextPiece(&piece)) keywordBytes += locateWord(piece.text, piece.length, 5).length;
    benchmark::DoNotOptimize(keywordBytes);
  }
  state.SetBytesProcessed(total(state, dir.size()));
}
BENCHMARK(ReadPiecesAndLocateKeywords)->Unit(benchmark::kMillisecond);

void SplitWords(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* line : kSessionLines) {
      copyText(g_scratch[kLineSlot], line);
      splitWords();
      benchmark::DoNotOptimize(g_words[5]);
    }
  }
  state.SetItemsProcessed(total(state, std::size(kSessionLines)));
}
BENCHMARK(SplitWords);

// Status lines that no dispatch entry takes, out of session.
void DispatchStatusLines(benchmark::State& state) {
  startAccounting();
  const char* const lines[] = {kSessionLines[1], kSessionLines[8], kSessionLines[10], kSessionLines[11]};
  for (auto _ : state) {
    for (const char* line : lines) feedLine(line);
  }
  state.SetItemsProcessed(total(state, std::size(lines)));
}
BENCHMARK(DispatchStatusLines);

// A whole session, line by line, its row included; the records are started
// afresh now and then so that the transfer pool stays small.
void DispatchSession(benchmark::State& state) {
  startAccounting();
  std::size_t sessions = 0;
  for (auto _ : state) {
    for (const char* line : kSessionLines) feedLine(line);
    if (++sessions % 65536 == 0) {
      state.PauseTiming();
      startAccounting();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(total(state, std::size(kSessionLines)));
}
BENCHMARK(DispatchSession);

// The "Session" line of a session without transfers: record lookup, times,
// busy minutes, quarter hours, fold and the row of "stat.1". The Connect and
// address lines before it are timed too; OpenSession gives their share.
void OpenSession(benchmark::State& state) {
  startAccounting();
  for (auto _ : state) {
    feedLine(kSessionLines[2]);
    feedLine(kSessionLines[3]);
  }
}
BENCHMARK(OpenSession);

void OpenAndCloseSession(benchmark::State& state) {
  startAccounting();
  for (auto _ : state) {
    feedLine(kSessionLines[2]);
    feedLine(kSessionLines[3]);
    feedLine(kSessionLines[9]);
  }
}
BENCHMARK(OpenAndCloseSession);

// The row alone, as the close writes it.
void SessionRow(benchmark::State& state) {
  startAccounting();
  feedLine(kSessionLines[2]);
  feedLine(kSessionLines[3]);
  g_session.connectSpeed = 28800;
  g_session.bytesSent = 5371;
  g_session.bytesReceived = 161761;
  for (auto _ : state) writeSessionRow();
}
BENCHMARK(SessionRow);

void WholeRun(benchmark::State& state) {
  LogDirectory dir(static_cast<std::size_t>(state.range(0)) << 20);
  fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  if (g_devNull == nullptr) g_devNull = std::fopen("/dev/null", "wb");
  for (auto _ : state) benchmark::DoNotOptimize(runTvxs({2026, 3, 5}, g_devNull, stderr));
  fs::current_path(previous);
  state.SetBytesProcessed(total(state, dir.size()));
}
BENCHMARK(WholeRun)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
