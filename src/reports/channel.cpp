// The channel's buffer is written out when it holds kFlushSize bytes. With a
// writer thread, a full buffer is queued for it and an empty one taken in
// its place; at most kBuffers are in flight, and leaving a destination waits until the
// writer has written all of them, so the writer only ever writes to the
// destination of the moment. Write failures are noticed at
// every write (the writer's at the next hand-over) and at the close, which
// is where a full disk often shows first; the report that failed is let go
// of at once. A report is named on the error stream at most once however
// often the channel returns to it.
#include "reports/channel.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/binary_mode.h"
#include "base/failure_cause.h"
#include "reports/report_files.h"

const char kProgramTitle[] = "Torvex Statistic Generator version 3.1";

namespace {

const char kSignOffNotice[] = "tvxs";

// ---------------------------------------------------------------- writing

constexpr std::size_t kFlushSize = std::size_t{1} << 18;
constexpr std::size_t kMaxFailedNames = 8;
constexpr std::size_t kBuffers = 8;

// The writer thread and the buffers queued for it.
class WriteBehind {
 public:
  void start() {
    stopping_ = false;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // Without the thread, buffers are written where they are handed over.
    }
  }

  bool running() const { return thread_.joinable(); }

  // Queues `buffer` for `file` and hands back an empty one; false when a
  // write has failed since the last drain.
  bool queue(ByteBuffer* buffer, std::FILE* file) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queued_.size() < kBuffers; });
    file_ = file;
    queued_.push_back({std::move(*buffer)});
    *buffer = takeSpare();
    changed_.notify_all();
    return !failed_;
  }

  // Waits until every queued buffer is written; true when all writes were
  // whole since the last call, else `error` is the first failure's errno.
  bool drain(int* error) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queued_.empty() && !writing_; });
    bool whole = !failed_;
    *error = error_;
    failed_ = false;
    error_ = 0;
    return whole;
  }

  void stop() {
    if (!running()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    thread_.join();
  }

 private:
  struct Pending {
    ByteBuffer bytes;
  };

  ByteBuffer takeSpare() {
    if (spare_.empty()) return ByteBuffer();
    ByteBuffer spare = std::move(spare_.back());
    spare_.pop_back();
    return spare;
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
      if (queued_.empty()) return;
      Pending pending = std::move(queued_.front());
      queued_.pop_front();
      writing_ = true;
      std::FILE* file = file_;
      lock.unlock();
      ByteBuffer& buffer = pending.bytes;
      bool whole = file == nullptr || std::fwrite(buffer.data(), 1, buffer.size(), file) == buffer.size();
      int error = whole ? 0 : errno;
      buffer.clear();
      lock.lock();
      writing_ = false;
      if (!whole && !failed_) {
        failed_ = true;
        error_ = error;
      }
      spare_.push_back(std::move(buffer));
      changed_.notify_all();
    }
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // The queue in a ring of its own: it allocates nothing before the writer
  // runs.
  class PendingRing {
   public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void push_back(Pending pending) { slots_[(first_ + count_++) % kBuffers] = std::move(pending); }
    Pending& front() { return slots_[first_]; }
    void pop_front() {
      first_ = (first_ + 1) % kBuffers;
      --count_;
    }

   private:
    Pending slots_[kBuffers];
    std::size_t first_ = 0;
    std::size_t count_ = 0;
  };

  PendingRing queued_;
  std::vector<ByteBuffer> spare_;
  std::FILE* file_ = nullptr;
  bool writing_ = false;
  bool failed_ = false;
  int error_ = 0;  // of the first write that failed
  bool stopping_ = false;
};

struct ReportChannel {
  std::FILE* console = nullptr;
  std::FILE* errors = nullptr;
  std::FILE* file = nullptr;   // null while a report could not be opened
  const char* name = nullptr;  // null on the console
  bool failed = false;         // the current destination lost output
  FailureCause cause;          // why, from its first failure
  bool anyReportFailed = false;
  const char* failedNames[kMaxFailedNames] = {};
  std::size_t failedCount = 0;
  ByteBuffer buffer;
  WriteBehind writer;
};

ReportChannel g_channel;

// The report of the moment lost output, `error` the errno of the failure:
// its file goes at once, so that the space it took is free for the reports
// after it, and what is still printed to it is dropped.
void dropReport(int error) {
  if (!g_channel.failed) g_channel.cause = causeOf(g_channel.name, error);
  g_channel.failed = true;
  if (g_channel.file == nullptr) return;
  abandonReportFile(g_channel.name);
  g_channel.file = nullptr;
}

// A write of the writer thread failed: once it has written everything
// queued, the report is dropped with the first failure's error.
void dropReportOfWriter() {
  int error = 0;
  g_channel.writer.drain(&error);
  dropReport(error);
}

void writeOut(ByteBuffer* buffer) {
  if (buffer->size() == 0) return;
  if (g_channel.writer.running() && g_channel.name != nullptr) {
    if (!g_channel.writer.queue(buffer, g_channel.file)) dropReportOfWriter();
    return;
  }
  if (g_channel.file != nullptr && std::fwrite(buffer->data(), 1, buffer->size(), g_channel.file) != buffer->size()) {
    if (g_channel.name != nullptr) dropReport(errno);
    g_channel.failed = true;
  }
  buffer->clear();
}

void flushWhenFull() {
  if (g_channel.buffer.size() >= kFlushSize) writeOut(&g_channel.buffer);
}

bool alreadyNamed(const char* name) {
  for (std::size_t i = 0; i < g_channel.failedCount; ++i) {
    if (std::strcmp(g_channel.failedNames[i], name) == 0) return true;
  }
  return false;
}

void nameFailedReport(const FailureCause& cause) {
  g_channel.anyReportFailed = true;
  if (alreadyNamed(cause.file)) return;
  if (g_channel.failedCount < kMaxFailedNames) g_channel.failedNames[g_channel.failedCount++] = cause.file;
  std::fprintf(g_channel.errors, "TVXS file write error: cannot write %s\n", cause.file);
  writeCause(g_channel.errors, cause);
  std::fflush(g_channel.errors);
}

void leaveDestination() {
  writeOut(&g_channel.buffer);
  if (g_channel.name == nullptr) {
    std::fflush(g_channel.console);
    return;
  }
  int error = 0;
  if (g_channel.writer.running() && !g_channel.writer.drain(&error)) dropReport(error);
  if (g_channel.file != nullptr && (std::fflush(g_channel.file) != 0 || std::ferror(g_channel.file) != 0)) {
    dropReport(errno);
  }
  // A report that failed has been let go of where it failed (dropReport,
  // or an open that made no file).
  if (g_channel.failed) nameFailedReport(g_channel.cause);
  g_channel.file = nullptr;
  g_channel.name = nullptr;
}

}  // namespace

void startChannel(std::FILE* console, std::FILE* errors, bool writeBehind) {
  useBinaryMode(console);  // the console's lines are the reports' (CR LF); those of `errors` the platform's
  g_channel.console = console;
  g_channel.errors = errors;
  g_channel.file = console;
  g_channel.name = nullptr;
  g_channel.failed = false;
  g_channel.anyReportFailed = false;
  g_channel.failedCount = 0;
  g_channel.buffer.clear();
  if (writeBehind) g_channel.writer.start();
}

void openReport(const char* name, const char* mode) {
  leaveDestination();
  g_channel.file = openReportFile(name, mode, &g_channel.cause);
  g_channel.name = name;
  g_channel.failed = g_channel.file == nullptr;
}

void flushChannel() {
  writeOut(&g_channel.buffer);
  if (g_channel.name == nullptr) std::fflush(g_channel.console);
}

bool finishChannel() {
  leaveDestination();
  g_channel.writer.stop();
  g_channel.file = g_channel.console;
  FailureCause failed[kMostReports];
  std::size_t failures = commitReportFiles(failed);
  for (std::size_t i = 0; i < failures; ++i) nameFailedReport(failed[i]);
  return !g_channel.anyReportFailed;
}

void formatIntoChannel(const FormatPlan& format, const FormatArgument* arguments) {
  formatInto(&g_channel.buffer, format, arguments);
  flushWhenFull();
}

void reportText(const Text& text) {
  reportTextInto(&g_channel.buffer, text);
  flushWhenFull();
}

void writeBuffer(ByteBuffer* bytes) {
  writeOut(&g_channel.buffer);
  writeOut(bytes);
}

void formatSignOff(ByteBuffer* out) {
  reportInto(out, TVXS_FORMAT("\n ■ %s %s "), kProgramTitle, kSignOffNotice);
  reportTextInto(out, TVXS_TEXT(" ■ free software ■ MIT licence ■\n"));
}

void writeSignOff() {
  formatSignOff(&g_channel.buffer);
  flushWhenFull();
}
