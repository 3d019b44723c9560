// The real tvxs binary (TVXS_BINARY) on the command line, each case in a
// scratch directory: the help and version requests, which must leave every
// file as it was, ignored arguments, a console that cannot be written (a
// full device, a pipe without a reader), and the width of every line the
// program writes on the console and into the reports of the sample log.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console.h"
#include "run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const char* const kReports[] = {"stat.1", "stat.2", "stat.3", "stat.4"};
const char kConsoleLost[] = "TVXS console write error: cannot write standard output\n";

// Where the binary's standard output goes.
enum class Console { kFile, kFullDevice, kClosedPipe };

struct BinaryRun {
  int status = -1;  // -1 when tvxs did not exit normally, e.g. killed by SIGPIPE
  std::string out;  // with Console::kFile
  std::string err;
};

// Runs tvxs with `arguments` in the current directory.
BinaryRun runBinary(const std::vector<std::string>& arguments, Console console = Console::kFile) {
  std::string outPath = (fs::temp_directory_path() / ("tvxs-out-" + std::to_string(getpid()))).string();
  std::string errPath = outPath + ".err";
  int pipeEnds[2] = {-1, -1};
  if (console == Console::kClosedPipe) {
    EXPECT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[0]);  // no reader from the start
  }
  std::vector<char*> argv = {const_cast<char*>("tvxs")};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int out = console == Console::kClosedPipe   ? pipeEnds[1]
              : console == Console::kFullDevice ? open("/dev/full", O_WRONLY)
                                                : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    signal(SIGPIPE, SIG_DFL);  // as a shell leaves it: tvxs itself must ignore it
    execv(TVXS_BINARY, argv.data());
    _exit(127);
  }
  if (pipeEnds[1] >= 0) close(pipeEnds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  BinaryRun run;
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return run;
}

// Every file of the current directory with its bytes.
std::map<std::string, std::string> directoryContents() {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(".")) {
    contents[entry.path().filename().string()] = readFile(entry.path().string());
  }
  return contents;
}

void writeOldReports() {
  for (const char* report : kReports) writeFile(report, std::string("old ") + report + "\r\n");
}

TEST(Program, HelpAndVersionLeaveEveryFileAsItWas) {
  struct Case {
    std::vector<std::string> arguments;
    const char* text;
  };
  const Case cases[] = {
      {{"--help"}, kHelpText},       {{"-h"}, kHelpText},    {{"/?"}, kHelpText},
      {{"--version"}, kVersionText}, {{"-V"}, kVersionText}, {{"report", "-V", "-h"}, kVersionText},
  };
  for (bool withLog : {true, false}) {
    ScratchDir dir;
    if (withLog) writeFile("torvex.log", readFile(TVXS_EXAMPLE_LOG));
    writeOldReports();
    const auto before = directoryContents();
    for (const Case& c : cases) {
      BinaryRun run = runBinary(c.arguments);
      EXPECT_EQ(run.status, kExitSuccess) << c.arguments.front();
      EXPECT_EQ(run.out, c.text) << c.arguments.front();
      EXPECT_EQ(run.err, "") << c.arguments.front();
      EXPECT_EQ(directoryContents(), before) << c.arguments.front() << (withLog ? " with" : " without") << " a log";
    }
  }
}

// The four reports of the current directory.
std::vector<std::string> reports() {
  std::vector<std::string> bytes;
  for (const char* report : kReports) bytes.push_back(readFile(report));
  return bytes;
}

// The reports of a plain run of the sample log, in a directory of their own.
std::vector<std::string> plainReports() {
  ScratchDir dir;
  writeFile("torvex.log", readFile(TVXS_EXAMPLE_LOG));
  EXPECT_EQ(runBinary({}).status, kExitSuccess);
  return reports();
}

// The reports of the current directory are those of a plain run; the
// titles carry the day of the run, so a run across midnight is compared
// with a second plain run.
void expectPlainReports(const std::vector<std::string>& reference, const std::string& what) {
  std::vector<std::string> written = reports();
  if (written == reference) return;
  EXPECT_EQ(written, plainReports()) << what;
}

TEST(Program, IgnoredArgumentsAreNamedAndTheRunGoesOn) {
  const std::vector<std::string> reference = plainReports();
  ScratchDir dir;
  writeFile("torvex.log", readFile(TVXS_EXAMPLE_LOG));
  BinaryRun run = runBinary({"stat.1", "-x", ""});
  EXPECT_EQ(run.status, kExitSuccess);
  EXPECT_EQ(run.out, toReportBytes(kSignOffText));
  EXPECT_EQ(run.err, "TVXS arguments ignored: \"stat.1\" \"-x\" \"\"\n");
  expectPlainReports(reference, "ignored arguments");
}

TEST(Program, AConsoleThatCannotBeWrittenFailsTheRunAfterTheReports) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "there is no writable /dev/full";
  const std::vector<std::string> reference = plainReports();
  for (Console console : {Console::kFullDevice, Console::kClosedPipe}) {
    const char* what = console == Console::kFullDevice ? "/dev/full" : "a closed pipe";
    ScratchDir dir;
    writeFile("torvex.log", readFile(TVXS_EXAMPLE_LOG));
    BinaryRun run = runBinary({}, console);
    EXPECT_EQ(run.status, kExitFailure) << what;
    EXPECT_EQ(run.err, kConsoleLost) << what;
    expectPlainReports(reference, what);

    writeOldReports();
    fs::remove("torvex.log");
    run = runBinary({}, console);
    EXPECT_EQ(run.status, kExitNoLog) << what << ", no log";
    EXPECT_EQ(run.err, causeLine("torvex.log", "No such file or directory") + kConsoleLost) << what << ", no log";
    EXPECT_FALSE(fileExists("stat.1"));
    EXPECT_EQ(readFile("stat.3"), "old stat.3\r\n");

    run = runBinary({"--help"}, console);
    EXPECT_EQ(run.status, kExitFailure) << what << ", help";
    EXPECT_EQ(run.err, kConsoleLost) << what << ", help";
  }
}

// Each line of `bytes` (code page 437, one column a byte) up to its line
// end: CR LF in the reports and the console lines they share, LF in the
// texts of help and version, as every Linux tool ends its lines.
void expectLinesFit(const std::string& bytes, const std::string& what, const std::string& lineEnd = "\r\n") {
  std::size_t start = 0;
  int lines = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find(lineEnd, start);
    ASSERT_NE(end, std::string::npos) << what << ": a line without its line end";
    std::string line = bytes.substr(start, end - start);
    EXPECT_LE(line.size(), 79u) << what << ": " << line;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << what << ": a stray CR or LF";
    start = end + lineEnd.size();
    ++lines;
  }
  EXPECT_GT(lines, 0) << what;
}

TEST(Program, EveryLineFitsAnEightyColumnConsole) {
  ScratchDir dir;
  writeFile("torvex.log", readFile(TVXS_EXAMPLE_LOG));
  BinaryRun run = runBinary({});
  ASSERT_EQ(run.status, kExitSuccess);
  expectLinesFit(run.out, "console");
  for (const char* report : kReports) expectLinesFit(readFile(report), report);
  expectLinesFit(runBinary({"--help"}).out, "help", "\n");
  expectLinesFit(runBinary({"--version"}).out, "version", "\n");
  fs::remove("torvex.log");
  run = runBinary({});
  ASSERT_EQ(run.status, kExitNoLog);
  expectLinesFit(run.out, "console without a log");
}

}  // namespace
