// Each argument is compared whole with the five request words; the version
// comes from the configured version header at compile time. The console's
// stream keeps its error indicator from the first failed write on, so one
// flush and one look at the indicator at the end cover every write.
#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "run.h"
#include "version.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

// Reads the command line into a request and extra outputs, and guards the standard streams at both
// ends of a run. prepareStandardStreams has to come before any file is opened, since a file could
// otherwise take a closed descriptor from 0 to 2. finishConsole comes after the last console
// write, because it judges them all at once. In between, the arguments are matched against two
// static tables, and no state is kept from call to call.
const std::pair<const char*, Request> kRequestWords[] = {
    {"-h", Request::kHelp},    {"--help", Request::kHelp},       {"/?", Request::kHelp},
    {"-V", Request::kVersion}, {"--version", Request::kVersion},
};

const std::pair<const char*, bool Exports::*> kOptionWords[] = {{"--html", &Exports::html}, {"--json", &Exports::json}};

// The output an option asks for, or null for any other argument.
bool Exports::*optionOf(const char* argument) {
  for (const auto& [word, output] : kOptionWords) {
    if (std::strcmp(argument, word) == 0) return output;
  }
  // A null member pointer differs from a pointer to any real member, even the first in the struct,
  // so callers can test for it.
  return nullptr;
}

const char kHelpText[] =
    "Usage: tvxs [--html] [--json]\n"
    "       tvxs -h | --help | /? | -V | --version\n"
    "\n"
    "Reads the mailer's session log torvex.log in the current directory once\n"
    "and writes four daily reports beside it, in code page 437 with CR LF line\n"
    "ends:\n"
    "  stat.1  Daily Sessions Statistic: one row per session\n"
    "  stat.2  Daily Link Statistic, then the Total Sessions Statistic\n"
    "  stat.3  Daily Sessions Graph, then the Daily Busy Graph\n"
    "  stat.4  the files sent and received per address\n"
    "Every report title carries the date of the run.\n"
    "\n"
    "  --html          also write stat.html, the day as one page (UTF-8, no\n"
    "                  script, nothing fetched): totals, links, charts, and the\n"
    "                  first 10000 sessions and rows of files\n"
    "  --json          also write stat.json, every figure of the reports as\n"
    "                  JSON (UTF-8), nothing cut; the fields: man tvxs\n"
    "  -h, --help, /?  show this text and exit; no file is read or written\n"
    "  -V, --version   show the version and exit; no file is read or written\n"
    "Any other argument is ignored and named on standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  every report was written\n"
    "  1  torvex.log is missing or unreadable; stat.1 and stat.2 are removed\n"
    "  2  a report or the console cannot be written, the log cannot be read\n"
    "     to its end, memory ran out, or the system failed before the log was\n"
    "     read (no descriptor, an I/O error, the lock): no report is changed\n"
    "\n"
    "To read a report on a UTF-8 terminal: iconv -f CP437 -t UTF-8 stat.1\n"
    "The manual: man tvxs\n";

const char kVersionText[] = "tvxs " TVXS_VERSION "\n";

Exports readExports(int argc, const char* const* argv) {
  Exports exports;
  for (int i = 1; i < argc; ++i) {
    bool Exports::*output = optionOf(argv[i]);
    if (output != nullptr) exports.*output = true;
  }
  return exports;
}

Request readRequest(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    for (const auto& [word, request] : kRequestWords) {
      // The outer loop runs over the arguments, so their order decides and not the table's: "-V
      // -h" gives kVersion although "-h" is listed first.
      if (std::strcmp(argv[i], word) == 0) return request;
    }
  }
  return Request::kRun;
}

// Whatever is not kVersion gets the usage, kRun included, so the caller has to rule out a run
// first.
void writeRequestText(Request request, std::FILE* console) {
  std::fputs(request == Request::kVersion ? kVersionText : kHelpText, console);
}

void noteIgnoredArguments(int argc, const char* const* argv, std::FILE* errors) {
  bool any = false;
  for (int i = 1; i < argc; ++i) {
    if (optionOf(argv[i]) != nullptr) continue;
    // The opening quote is part of both prefixes; the closing one follows the argument's bytes.
    std::fputs(any ? " \"" : "TVXS arguments ignored: \"", errors);
    any = true;
    for (const char* p = argv[i]; *p != '\0'; ++p) {
      // Without the cast, bytes from 0x80 up would be negative where char is signed and show as
      // "?".
      unsigned char byte = static_cast<unsigned char>(*p);
      std::fputc(byte < 0x20 || byte == 0x7F ? '?' : byte, errors);
    }
    std::fputc('"', errors);
  }
  if (any) std::fputc('\n', errors);
}

bool prepareStandardStreams() {
#ifndef _WIN32
  // With the signal ignored, a write to a broken pipe fails with EPIPE and marks the stream, which
  // finishConsole then sees.
  std::signal(SIGPIPE, SIG_IGN);
  const int kModes[] = {O_WRONLY, O_RDONLY, O_RDONLY};
  // The order must be ascending: with 0 and 2 closed, the first open yields 0 and the second 2,
  // while starting from 2 would yield 0.
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as the ones below it are open.
    int opened = open("/dev/null", kModes[fd]);
    if (opened != fd) {
      // A descriptor with another number is of no use here and is closed so that it does not leak;
      // -1 means the open itself failed.
      if (opened >= 0) close(opened);
      return false;
    }
  }
#endif
  return true;
}

int finishConsole(int status, std::FILE* console, std::FILE* errors) {
  // The flush comes first, as buffered bytes may fail only there; ferror then catches an earlier
  // failed write that a later successful flush would not report.
  if (std::fflush(console) == 0 && std::ferror(console) == 0) return status;
  std::fputs("TVXS console write error: cannot write standard output\n", errors);
  // Any status but kExitNoLog, success included, becomes kExitFailure.
  return status == kExitNoLog ? kExitNoLog : kExitFailure;
}
