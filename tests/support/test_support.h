// Helpers of the test suite: a scratch directory to run tvxs in, an
// in-process run with captured console and error output, the current line
// set up as the driver would, and the conversion of readable expected
// report text (UTF-8, LF) into the bytes tvxs writes (code page 437, CR LF).
#pragma once

#include <string>

#include "base/run_date.h"
#include "run.h"
#include "tests/support/report_bytes.h"

// A fresh directory that is the current directory while the object lives.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

struct RunResult {
  int status;
  std::string console;
  std::string errors;
};

constexpr RunDate kTestDate = {2026, 3, 5};

// Shapes of a run that whole-run tests try: no worker, one, and several on
// blocks small enough that lines and pieces cross their edges.
extern const RunShape kTestShapes[4];

// Runs tvxs in the current directory.
RunResult runTvxsHere(const RunDate& date = kTestDate, const RunShape& shape = kTestShapes[0]);

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// The line that follows a failure's message on the error stream: the file
// and the system's reason ("tvxs: torvex.log: Is a directory").
std::string causeLine(const std::string& file, const std::string& reason);

// The sign-off block as it stands in a report, readable form.
extern const char kSignOffText[];

// Fresh accounting state with the long layout, the channel writing to a
// temporary file whose contents channelOutput() returns, and a fresh flow
// of lines.
void startAccounting();
std::string channelOutput();

struct SessionFlow;
struct FileList;
struct RecordFiles;
// A session's files as a record would hold them, to be read with a
// FileCursor.
RecordFiles asRecordFiles(const FileList& session);

// The flow of the lines fed since startAccounting, as a run keeps it from
// block to block.
SessionFlow& testFlow();

// Feeds `lines`, one or more lines with their line ends, as one block of
// the log, scanned and folded as a run does, on the flow of the lines fed
// before.
void feedBlock(const std::string& lines);
// Feeds one line, `text` without its line end, as a block of its own.
void feedLine(const char* text);
