// Benchmarks of the paths every line or row of a run takes: scanning a
// block of the log into its sessions (a worker's share) and folding them
// (the calling thread's share), finding the words of a line against the
// rule, finding a keyword's action, formatting a row of
// "stat.1" and of "stat.4", and whole runs on a generated log (64 MiB) with
// no worker and with several. Output goes to /dev/null or into a temporary
// directory that is removed at the end. Run by hand:
//
//   build/perf-bench/bench/tvxs_bench [--benchmark_filter=Split]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "accounting/records.h"
#include "accounting/session_blocks.h"
#include "accounting/session_close.h"
#include "accounting/session_events.h"
#include "base/run_date.h"
#include "intake/dispatch.h"
#include "intake/log_reader.h"
#include "intake/tokenizer.h"
#include "reports/channel.h"
#include "run.h"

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

// The keyword words of those lines and of the status lines around them.
const char* const kKeywordWords[] = {"Dialing", "Dial",  "Connect", "Address:2:5049/12", "Password", "J-sent",
                                     "J-recv",  "Files", "Session", "Hangup,",           "Waiting",  "Modem"};

constexpr RunDate kBenchDate = {2026, 3, 5};

std::FILE* devNull() {
  static std::FILE* file = std::fopen("/dev/null", "wb");
  return file;
}

// `perIteration` items or bytes times the iterations run, for the rates.
int64_t total(const benchmark::State& state, std::size_t perIteration) {
  return state.iterations() * static_cast<int64_t>(perIteration);
}

std::string sampleDay() {
  std::ifstream in(TVXS_EXAMPLE_LOG, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fresh run state with the long layout, the channel on /dev/null.
void startAccounting() {
  g_today = kBenchDate;
  resetLayout();
  resetRecords();
  resetBusyMinutes();
  startChannel(devNull(), stderr, false);
}

// The log generator's log of bench/run.sh, kMiB of it, made once in a
// directory of its own, which goes at the end with the reports of the runs.
class GeneratedLog {
 public:
  static constexpr std::size_t kMiB = 64;

  GeneratedLog() : path_(fs::temp_directory_path() / "tvxs-bench") {
    fs::remove_all(path_);
    fs::create_directories(path_);
    std::string command =
        std::string("'") + TVXS_GENERATOR + "' '" + (path_ / "torvex.log").string() + "' " + std::to_string(kMiB << 20);
    made_ = std::system(command.c_str()) == 0;
    std::error_code ignored;
    size_ = made_ ? static_cast<std::size_t>(fs::file_size(path_ / "torvex.log", ignored)) : 0;
  }
  ~GeneratedLog() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  GeneratedLog(const GeneratedLog&) = delete;
  GeneratedLog& operator=(const GeneratedLog&) = delete;

  bool made() const { return made_; }
  std::size_t size() const { return size_; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool made_ = false;
  std::size_t size_ = 0;
};

const GeneratedLog& generatedLog() {
  static GeneratedLog log;
  return log;
}

// The generated log's directory is the current one while the object lives.
class InLogDirectory {
 public:
  InLogDirectory() : previous_(fs::current_path()) { fs::current_path(generatedLog().path()); }
  ~InLogDirectory() { fs::current_path(previous_); }
  InLogDirectory(const InLogDirectory&) = delete;
  InLogDirectory& operator=(const InLogDirectory&) = delete;

 private:
  fs::path previous_;
};

// The sample day as one block, scanned the way a worker scans a block of
// the log.
void ScanBlock(benchmark::State& state) {
  startAccounting();
  const std::string day = sampleDay();
  BlockSessions block;
  block.files = newFileStore();
  std::size_t days = 0;
  for (auto _ : state) {
    scanBlock(day.data(), day.size(), &block);
    benchmark::DoNotOptimize(block.ended.size());
    if (++days % 1024 == 0) {
      state.PauseTiming();
      startAccounting();
      block.files = newFileStore();
      state.ResumeTiming();
    }
  }
  finishChannel();
  state.SetBytesProcessed(total(state, day.size()));
}
BENCHMARK(ScanBlock);

// The same, and its sessions folded as the calling thread folds them: the
// difference to ScanBlock is the calling thread's share. The records are
// started afresh now and then, so that they stay small.
void ScanAndFoldBlock(benchmark::State& state) {
  startAccounting();
  const std::string day = sampleDay();
  BlockSessions block;
  block.files = newFileStore();
  SessionFlow flow;
  flow.files = newFileStore();
  std::size_t days = 0;
  for (auto _ : state) {
    scanBlock(day.data(), day.size(), &block);
    foldBlock(&block, &flow);
    if (++days % 1024 == 0) {
      state.PauseTiming();
      finishChannel();
      startAccounting();
      block.files = newFileStore();
      flow = SessionFlow();
      flow.files = newFileStore();
      state.ResumeTiming();
    }
  }
  finishChannel();
  state.SetBytesProcessed(total(state, day.size()));
}
BENCHMARK(ScanAndFoldBlock);

// The words of each line: the usual line's shortcut on the lines of the
// session one behind the other, and the plain rule.
void UsualLines(benchmark::State& state) {
  std::string lines;
  for (const char* text : kSessionLines) lines += std::string(text) + "\r\n";
  const std::string bytes = lines + std::string(64, 'x');  // what follows the last line in its block
  for (auto _ : state) {
    for (std::size_t at = 0; at < lines.size();) {
      UsualLine line;
      if (!line.find(kLongLayoutHead, bytes.data() + at, bytes.size() - at)) break;
      benchmark::DoNotOptimize(line.words()[8]);
      at += line.size();
    }
  }
  state.SetItemsProcessed(total(state, std::size(kSessionLines)));
}
BENCHMARK(UsualLines);

void SplitWords(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* text : kSessionLines) {
      LineWords words(text, std::strlen(text));
      benchmark::DoNotOptimize(words[8]);
    }
  }
  state.SetItemsProcessed(total(state, std::size(kSessionLines)));
}
BENCHMARK(SplitWords);

void KeywordAction(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* word : kKeywordWords) benchmark::DoNotOptimize(keywordAction(wordOf(word)));
  }
  state.SetItemsProcessed(total(state, std::size(kKeywordWords)));
}
BENCHMARK(KeywordAction);

// A row of "stat.1" and a row of "stat.4" in the formats of their reports,
// formatted into a buffer that is emptied now and then.
void FormatSessionRow(benchmark::State& state) {
  ByteBuffer out;
  std::size_t rows = 0;
  for (auto _ : state) {
    reportInto(&out, TVXS_FORMAT("║%-16s│ %c%c%c ║ %02d:%02d:%02d-%02d:%02d:%02d ║%8lld│%8lld║ %4d║%6d║ │\n"),
               "2:5049/12", '+', '<', 'J', 0, 3, 43, 0, 5, 14, 5371LL, 161761LL, 2810, 28800);
    if (++rows % 4096 == 0) out.clear();
  }
  state.SetItemsProcessed(total(state, 1));
}
BENCHMARK(FormatSessionRow);

void FormatTransferRow(benchmark::State& state) {
  ByteBuffer out;
  std::size_t rows = 0;
  for (auto _ : state) {
    reportInto(&out, TVXS_FORMAT("║ %c │%-15s│%11d│%5d║ %c │%-15s│%11d│%5d║\n"), 'J', "0A60BC15.PKT", 5371, 2528, 'J',
               "087AAC56.TU0", 73115, 2933);
    if (++rows % 4096 == 0) out.clear();
  }
  state.SetItemsProcessed(total(state, 1));
}
BENCHMARK(FormatTransferRow);

// The same row through report(), the channel's buffer written to /dev/null.
void ReportSessionRow(benchmark::State& state) {
  startChannel(devNull(), stderr, false);
  for (auto _ : state) {
    report(TVXS_FORMAT("║%-16s│ %c%c%c ║ %02d:%02d:%02d-%02d:%02d:%02d ║%8lld│%8lld║ %4d║%6d║ │\n"), "2:5049/12", '+',
           '<', 'J', 0, 3, 43, 0, 5, 14, 5371LL, 161761LL, 2810, 28800);
  }
  finishChannel();
  state.SetItemsProcessed(total(state, 1));
}
BENCHMARK(ReportSessionRow);

// A whole run on the generated log with range(0) workers.
void WholeRun(benchmark::State& state) {
  if (!generatedLog().made()) {
    state.SkipWithError("the generated log could not be made");
    return;
  }
  InLogDirectory in;
  const RunShape shape = {static_cast<int>(state.range(0)), defaultRunShape().blockSize};
  for (auto _ : state) benchmark::DoNotOptimize(runTvxs(kBenchDate, devNull(), stderr, shape));
  state.SetBytesProcessed(total(state, generatedLog().size()));
}
BENCHMARK(WholeRun)
    ->ArgName("workers")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
