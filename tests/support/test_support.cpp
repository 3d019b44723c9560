/*
 * Lets a test drive the program in two ways: as a whole run on the files of the current directory,
 * or by feeding lines straight to the accounting. The second way keeps its state in this file's
 * globals, so startAccounting has to come first. Each feedBlock then folds its lines into the same
 * flow, and channelOutput finishes the channel before it reads what was written.
 */
#include "support/test_support.h"

#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "accounting/records.h"
#include "accounting/session_blocks.h"
#include "accounting/session_close.h"
#include "accounting/session_events.h"
#include "intake/log_reader.h"
#include "intake/tokenizer.h"
#include "reports/channel.h"
#include "reports/sessions_statistic.h"

namespace fs = std::filesystem;

namespace {

std::atomic<int> g_dirCounter{0};
std::FILE* g_channelFile = nullptr;

// The stream was written until now: the flush and the rewind are what allow reading on the same
// FILE, from its first byte.
std::string readStream(std::FILE* f) {
  std::string bytes;
  std::fflush(f);
  std::rewind(f);
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
  return bytes;
}

}  // namespace

const char kSignOffText[] = "\n ■ Torvex Statistic Generator version 3.1 tvxs  ■ free software ■ MIT licence ■\n";

ScratchDir::ScratchDir() {
  previous_ = fs::current_path().string();
  fs::path dir =
      fs::temp_directory_path() / ("tvxs-test-" + std::to_string(getpid()) + "-" + std::to_string(g_dirCounter++));
  // The process id and the counter keep live directories apart, but a process id can come round
  // again, so a leftover of the same name is cleared first.
  fs::remove_all(dir);
  fs::create_directories(dir);
  path_ = dir.string();
  fs::current_path(dir);
}

ScratchDir::~ScratchDir() {
  fs::current_path(previous_);
  std::error_code ignored;
  // A test may have taken permissions away from the directory; without them its entries could not
  // be listed or removed. Both calls take an error code, so that a failed cleanup does not throw
  // out of the destructor.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

const RunShape kTestShapes[4] = {{0, 1 << 18}, {1, 1 << 18}, {3, 97}, {4, 4096}};

RunResult runTvxsHere(const RunDate& date, const RunShape& shape) {
  std::FILE* console = std::tmpfile();
  std::FILE* errors = std::tmpfile();
  RunResult result;
  result.status = runTvxs(date, console, errors, shape);
  result.console = readStream(console);
  result.errors = readStream(errors);
  std::fclose(console);
  std::fclose(errors);
  return result;
}

std::string causeLine(const std::string& file, const std::string& reason) {
  return "tvxs: " + file + ": " + reason + "\n";
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// symlink_status does not follow a link, so a symbolic link whose target is missing still counts
// as existing.
bool fileExists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

namespace {

SessionFlow g_testFlow;
FileStore* g_testBlockFiles = nullptr;

}  // namespace

void startAccounting() {
  // Closing the temporary file of the test before also deletes it, as tmpfile promises.
  if (g_channelFile != nullptr) std::fclose(g_channelFile);
  g_channelFile = std::tmpfile();
  g_today = kTestDate;
  resetLayout();
  resetRecords();
  resetBusyMinutes();
  g_testFlow = SessionFlow();
  g_testFlow.files = newFileStore();
  g_testBlockFiles = newFileStore();
  startChannel(g_channelFile, stderr, false);
}

std::string channelOutput() {
  finishChannel();
  return readStream(g_channelFile);
}

SessionFlow& testFlow() { return g_testFlow; }

RecordFiles asRecordFiles(const FileList& session) {
  RecordFiles files;
  files.append(session);
  return files;
}

void feedBlock(const std::string& lines) {
  BlockSessions block;
  // The block is scanned into a store of its own, apart from the flow's, and foldBlock then joins
  // it to the lines fed earlier.
  block.files = g_testBlockFiles;
  scanBlock(lines.data(), lines.size(), &block);
  foldBlock(&block, &g_testFlow);
}

void feedLine(const char* text) { feedBlock(std::string(text) + "\n"); }
