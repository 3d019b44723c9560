/*
 * Checks the command line and console side of tvxs: the request an argument list makes, the
 * arguments reported as ignored, the fixed texts, and the exit status after a lost console write.
 * Helpers put a program name in front of the arguments, as the functions under test take a count
 * and an array like those of main. Output is captured in temporary files, which are rewound and
 * read back. The console tests at the end write to real devices instead, so that the stream meets
 * genuine successes and failures.
 */
#include "console.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run.h"
#include "version.h"

namespace {

// The vector is a copy, so the insertion leaves the caller's list alone. Unlike main's argv, the
// array has no null pointer after its last entry: readRequest must stop at the count.
Request requestFor(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "tvxs");
  return readRequest(static_cast<int>(arguments.size()), arguments.data());
}

TEST(Arguments, TheFirstRequestWordDecidesAndAnyOtherArgumentRuns) {
  struct Case {
    std::vector<const char*> arguments;
    Request request;
  };
  // Words that are no request are passed over: "stat.1" is skipped, and "-V" then wins over the
  // later "--help". The last row holds near misses in case, dashes, attached values and joined
  // letters, since a word has to match whole.
  const Case cases[] = {
      {{}, Request::kRun},
      {{"-h"}, Request::kHelp},
      {{"--help"}, Request::kHelp},
      {{"/?"}, Request::kHelp},
      {{"-V"}, Request::kVersion},
      {{"--version"}, Request::kVersion},
      {{"stat.1", "-V", "--help"}, Request::kVersion},
      {{"/?", "--version"}, Request::kHelp},
      {{"-H", "-v", "--Help", "-help", "/h", "?", "--help=1", "-hV", "", "--"}, Request::kRun},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets keep an empty argument visible in the failure message.
    for (const char* argument : c.arguments) shown += std::string(" [") + argument + "]";
    EXPECT_EQ(requestFor(c.arguments), c.request) << shown;
  }
}

// Lines of at most 79 columns of printable ASCII, each ending in "\n",
// which the console makes the platform's line end: no CR, so that
// v=$(tvxs --version) holds the version alone.
void expectConsoleLines(const std::string& text) {
  // This has to come first, because back() on an empty string is undefined. A failed ASSERT
  // returns from this helper alone, and the calling test goes on.
  ASSERT_GE(text.size(), 1u);
  EXPECT_EQ(text.back(), '\n');
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Without this stop a missing newline would make end + 1 wrap round to 0, and the loop would
    // begin again without end.
    ASSERT_NE(end, std::string::npos) << text.substr(start);
    std::string line = text.substr(start, end - start);
    EXPECT_LE(line.size(), 79u) << line;
    // Bytes from 0x80 up fail whether char is signed or not: they are then either negative or
    // above 0x7F.
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
    start = end + 1;
  }
}

TEST(Arguments, TheTextsAreAsciiLinesWithThePlatformsLineEnds) {
  expectConsoleLines(kHelpText);
  expectConsoleLines(kVersionText);
  EXPECT_EQ(std::string(kVersionText), std::string("tvxs ") + TVXS_VERSION + "\n");
  for (const char* named : {"torvex.log", "stat.4", "--version", "iconv", "man tvxs", "  2  "}) {
    EXPECT_NE(std::string(kHelpText).find(named), std::string::npos) << named;
  }
}

std::string streamText(std::FILE* stream) {
  std::string text;
  // A stream that was just written needs a repositioning call before it may be read; rewind is
  // that call too.
  std::rewind(stream);
  // c is an int so that a byte 0xFF in the text is not taken for EOF.
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text += static_cast<char>(c);
  return text;
}

std::string noteFor(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "tvxs");
  std::FILE* errors = std::tmpfile();
  noteIgnoredArguments(static_cast<int>(arguments.size()), arguments.data(), errors);
  std::string text = streamText(errors);
  std::fclose(errors);
  return text;
}

TEST(Arguments, IgnoredArgumentsAreNamedInOneLine) {
  EXPECT_EQ(noteFor({}), "");
  EXPECT_EQ(noteFor({"stat.1"}), "TVXS arguments ignored: \"stat.1\"\n");
  EXPECT_EQ(noteFor({"a b", "", "-x"}), "TVXS arguments ignored: \"a b\" \"\" \"-x\"\n");
  EXPECT_EQ(noteFor({"line\nbreak\r\x1B[2J\x7F", "\xFE"}), "TVXS arguments ignored: \"line?break??[2J?\" \"\xFE\"\n");
}

TEST(Arguments, TheOptionsAskForThePageAndTheDataAndAreNoIgnoredArguments) {
  struct Case {
    std::vector<const char*> arguments;
    bool html;
    bool json;
    const char* note;
  };
  // An option counts only when spelled exactly, and a repeat changes nothing. Whatever is not
  // recognised has to turn up in the note, in the order given.
  const Case cases[] = {
      {{}, false, false, ""},
      {{"--html"}, true, false, ""},
      {{"--json", "--json"}, false, true, ""},
      {{"--json", "x", "--html"}, true, true, "TVXS arguments ignored: \"x\"\n"},
      {{"--HTML", "-html", "--html=1", "--jso"},
       false,
       false,
       "TVXS arguments ignored: \"--HTML\" \"-html\" \"--html=1\" \"--jso\"\n"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = c.arguments;
    argv.insert(argv.begin(), "tvxs");
    Exports exports = readExports(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(exports.html, c.html) << c.note;
    EXPECT_EQ(exports.json, c.json) << c.note;
    EXPECT_EQ(noteFor(c.arguments), c.note);
  }
  // The options neither make a request nor hide one that follows them.
  EXPECT_EQ(requestFor({"--html", "--json", "-V"}), Request::kVersion);
  EXPECT_EQ(requestFor({"--json", "/?"}), Request::kHelp);
  EXPECT_EQ(requestFor({"--json", "--html"}), Request::kRun);
}

TEST(Arguments, RequestTextsGoToTheConsole) {
  std::FILE* console = std::tmpfile();
  writeRequestText(Request::kHelp, console);
  writeRequestText(Request::kVersion, console);
  EXPECT_EQ(streamText(console), std::string(kHelpText) + kVersionText);
  std::fclose(console);
}

struct Finished {
  int status;
  std::string errors;
};

// finishConsole on a console that `write` has written to.
template <typename Write>
Finished finishAfter(const char* consolePath, int status, Write write) {
  std::FILE* console = std::fopen(consolePath, "w");
  std::FILE* errors = std::tmpfile();
  // EXPECT and a separate return are used because ASSERT returns no value and so cannot stand in a
  // function that has a result.
  EXPECT_NE(console, nullptr) << consolePath;
  if (console == nullptr) return {-1, ""};
  write(console);
  // finishConsole has to run before the fclose below, while short text may still sit in the
  // buffer: otherwise fclose would meet the write error, and its result is not looked at here.
  Finished finished = {finishConsole(status, console, errors), ""};
  std::rewind(errors);
  for (int c = std::fgetc(errors); c != EOF; c = std::fgetc(errors)) finished.errors += static_cast<char>(c);
  std::fclose(errors);
  std::fclose(console);
  return finished;
}

const char kLost[] = "TVXS console write error: cannot write standard output\n";

TEST(Console, AConsoleThatTookEveryWriteKeepsTheStatus) {
  for (int status : {kExitSuccess, kExitNoLog, kExitFailure}) {
    Finished finished = finishAfter("/dev/null", status, [](std::FILE* console) { std::fputs("text\r\n", console); });
    EXPECT_EQ(finished.status, status);
    EXPECT_EQ(finished.errors, "");
  }
}

// On /dev/full the text still in the buffer is lost at the last flush. A
// write lost before that counts too, though the last flush then succeeds:
// the stream is moved onto /dev/null after it.
TEST(Console, ALostWriteFailsTheRunButAMissingLogKeepsItsStatus) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "there is no writable /dev/full";
  struct Case {
    int status;
    int expected;
  };
  // A lost write turns success into failure, while kExitNoLog stays as it is. The error line is
  // expected in every row, whether or not the status changes.
  const Case cases[] = {{kExitSuccess, kExitFailure}, {kExitNoLog, kExitNoLog}, {kExitFailure, kExitFailure}};
  for (const Case& c : cases) {
    Finished atTheEnd = finishAfter("/dev/full", c.status, [](std::FILE* console) { std::fputs("text\r\n", console); });
    EXPECT_EQ(atTheEnd.status, c.expected) << c.status;
    EXPECT_EQ(atTheEnd.errors, kLost);
    Finished earlier = finishAfter("/dev/full", c.status, [](std::FILE* console) {
      std::fputs("text\r\n", console);
      EXPECT_NE(std::fflush(console), 0);
      int null = open("/dev/null", O_WRONLY);
      // dup2 swaps the descriptor beneath the stream but leaves the stream's error indicator set.
      // Looking at the result of the last flush alone would therefore miss the earlier loss.
      dup2(null, fileno(console));
      close(null);
    });
    EXPECT_EQ(earlier.status, c.expected) << c.status;
    EXPECT_EQ(earlier.errors, kLost);
  }
}

}  // namespace
