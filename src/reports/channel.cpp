// The channel's buffer is written out when it holds kFlushSize bytes, and
// on the console at once. With write-behind, a full buffer is queued for
// the writer thread and an empty one taken in its place; leaving a report
// waits until the writer has written them all, so that it only writes to
// the report of the moment. Write failures are noticed at every write (the
// writer's at the next hand-over) and at the close, where a full disk often
// shows first; the report is then named on the error stream and let go of
// at once, and what is still printed to it is dropped.
#include "reports/channel.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "reports/report_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

const char kProgramTitle[] = "Torvex Statistic Generator version 3.1";

namespace {

constexpr std::size_t kFlushSize = std::size_t{1} << 18;
constexpr std::size_t kRing = 9;  // the buffer being written and those queued behind it

// The writer thread of a run, and its ring of buffers: those queued, the
// one being written and, elsewhere, written ones kept for use again.
class WriteBehind {
 public:
  // Without a thread (the system may refuse one) the caller writes the buffers.
  void start() {
    stopping_ = false;
    failure_ = -1;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    }
  }

  bool running() const { return thread_.joinable(); }

  // Hands back an empty buffer in place of one for `file`; false once a
  // write has failed.
  bool queue(ByteBuffer* buffer, std::FILE* file) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queued_ - written_ < kRing; });
    file_ = file;
    if (written_ > 0) std::swap(ring_[queued_ % kRing], ring_[(written_ - 1) % kRing]);  // the last written back first
    std::swap(*buffer, ring_[queued_++ % kRing]);
    buffer->clear();
    changed_.notify_all();
    return failure_ < 0;
  }

  // Waits until every queued buffer is written, with `stop` ends the thread;
  // the errno of the first write since the last drain that failed, else -1.
  int drain(bool stop = false) {
    if (!running()) return -1;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return written_ == queued_; });
    int failure = std::exchange(failure_, -1);
    stopping_ = stop;
    changed_.notify_all();
    lock.unlock();
    if (stop) thread_.join();
    return failure;
  }

 private:
  // The oldest buffer queued is the writer's alone until it is written.
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || written_ < queued_; });
      if (written_ == queued_) return;
      ByteBuffer& buffer = ring_[written_ % kRing];
      std::FILE* file = file_;
      lock.unlock();
      int error = std::fwrite(buffer.data(), 1, buffer.size(), file) == buffer.size() ? -1 : errno;
      buffer.clear();
      lock.lock();
      if (failure_ < 0) failure_ = error;
      ++written_;
      changed_.notify_all();
    }
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  ByteBuffer ring_[kRing];
  std::size_t queued_ = 0;  // buffers queued and written since the start, the ring's places modulo kRing
  std::size_t written_ = 0;
  std::FILE* file_ = nullptr;
  int failure_ = -1;
  bool stopping_ = false;
};

struct ReportChannel {
  std::FILE* console;
  std::FILE* errors;
  std::FILE* file;   // null once the report of the moment has failed
  const char* name;  // null on the console
  bool anyReportFailed;
};

ReportChannel g_channel;
ByteBuffer g_buffer;
WriteBehind g_writer;

// A report is named once, when it first fails.
void nameFailedReport(const FailureCause& cause) {
  g_channel.anyReportFailed = true;
  std::fprintf(g_channel.errors, "TVXS file write error: cannot write %s\n", cause.file);
  writeCause(g_channel.errors, cause);
  std::fflush(g_channel.errors);
}

// The report of the moment lost output: its file goes at once, so that its
// space is free for the reports after it, and what is printed to it is lost.
void dropReport(int error) {
  nameFailedReport({g_channel.name, error});
  abandonReportFile(g_channel.name);
  g_channel.file = nullptr;
}

// Once the writer has written all it holds, a failed write drops the report.
void drainWriter() {
  int failure = g_writer.drain();
  if (failure >= 0) dropReport(failure);
}

void writeOut(ByteBuffer* buffer) {
  if (buffer->size() == 0) return;
  if (g_writer.running() && g_channel.name != nullptr && g_channel.file != nullptr) {
    if (!g_writer.queue(buffer, g_channel.file)) drainWriter();
    return;
  }
  bool whole =
      g_channel.file == nullptr || std::fwrite(buffer->data(), 1, buffer->size(), g_channel.file) == buffer->size();
  if (g_channel.name == nullptr) std::fflush(g_channel.console);
  if (!whole && g_channel.name != nullptr) dropReport(errno);
  buffer->clear();
}

// The console at once, so that it shows what it is given while the run waits.
void flushWhenFull() {
  if (g_channel.name == nullptr || g_buffer.size() >= kFlushSize) writeOut(&g_buffer);
}

void leaveDestination() {
  writeOut(&g_buffer);
  if (g_channel.name == nullptr) return;
  drainWriter();
  if (g_channel.file != nullptr && (std::fflush(g_channel.file) != 0 || std::ferror(g_channel.file) != 0)) {
    dropReport(errno);
  }
  g_channel.file = nullptr;
  g_channel.name = nullptr;
}

}  // namespace

void startChannel(std::FILE* console, std::FILE* errors, bool writeBehind) {
  // The console's lines end as the reports' do; those of `errors` do not.
#ifdef _WIN32
  _setmode(_fileno(console), _O_BINARY);
#endif
  g_channel = {console, errors, console, nullptr, false};
  g_buffer.clear();
  if (writeBehind) g_writer.start();
}

void openReport(const char* name, const char* mode) {
  leaveDestination();
  FailureCause cause;
  g_channel.file = openReportFile(name, mode, &cause);
  g_channel.name = name;
  if (g_channel.file == nullptr && mode[0] == 'w') nameFailedReport(cause);  // an "a" of it was named at its "w"
}

bool finishChannel() {
  leaveDestination();
  g_writer.drain(true);
  g_channel.file = g_channel.console;
  FailureCause failed[kMostReports];
  std::size_t failures = commitReportFiles(failed);
  for (std::size_t i = 0; i < failures; ++i) nameFailedReport(failed[i]);
  return !g_channel.anyReportFailed;
}

void formatIntoChannel(const FormatPlan& format, const FormatArgument* arguments) {
  formatInto(&g_buffer, format, arguments);
  flushWhenFull();
}

void reportText(const Text& text) {
  reportTextInto(&g_buffer, text);
  flushWhenFull();
}

void writeBuffer(ByteBuffer* bytes) {
  writeOut(&g_buffer);
  writeOut(bytes);
}

void formatSignOff(ByteBuffer* out) {
  reportInto(out, TVXS_FORMAT("\n ■ %s tvxs "), kProgramTitle);
  reportTextInto(out, TVXS_TEXT(" ■ free software ■ MIT licence ■\n"));
}

void writeSignOff() {
  formatSignOff(&g_buffer);
  flushWhenFull();
}
