// The request is found by comparing each argument whole with the five
// request words; the texts are fixed, with the version filled in from the
// configured version header at compile time. They end their lines with
// "\n", which the console's text mode makes the platform's line end.
#include "arguments.h"

#include <cstring>

#include "version.h"

namespace {

// Turns the argument vector into a request, a set of extra outputs and a note, in separate passes
// that each start at index 1, past the program's name. Both word tables are searched from the top
// with strcmp, so case counts: "-v" does not match "-V". optionOf serves readExports and
// noteIgnoredArguments alike, so a word added to kOptionWords is both obeyed and kept out of the
// note. The request words are unknown to the note, which would name "-h" as ignored, so it belongs
// to a run only.
struct RequestWord {
  const char* word;
  Request request;
};

const RequestWord kRequestWords[] = {
    {"-h", Request::kHelp},    {"--help", Request::kHelp},       {"/?", Request::kHelp},
    {"-V", Request::kVersion}, {"--version", Request::kVersion},
};

struct OptionWord {
  const char* word;
  // A pointer to member, so that one loop can set whichever field of an Exports the matched word
  // stands for.
  bool Exports::*output;
};

const OptionWord kOptionWords[] = {{"--html", &Exports::html}, {"--json", &Exports::json}};

// The result points into the static table, so it stays valid and must not be freed; null means no
// option.
const OptionWord* optionOf(const char* argument) {
  for (const OptionWord& entry : kOptionWords) {
    if (std::strcmp(argument, entry.word) == 0) return &entry;
  }
  return nullptr;
}

// kRun doubles as "no match", so a table entry that held kRun would be passed over by readRequest.
Request requestOf(const char* argument) {
  for (const RequestWord& entry : kRequestWords) {
    if (std::strcmp(argument, entry.word) == 0) return entry.request;
  }
  return Request::kRun;
}

void putShown(const char* argument, std::FILE* errors) {
  std::fputc('"', errors);
  for (const char* p = argument; *p != '\0'; ++p) {
    // Where plain char is signed, byte 0xE9 would be negative, fall below 0x20 and show as "?";
    // the cast keeps it 233.
    unsigned char byte = static_cast<unsigned char>(*p);
    std::fputc(byte < 0x20 || byte == 0x7F ? '?' : byte, errors);
  }
  std::fputc('"', errors);
}

}  // namespace

// A const array has internal linkage by default; the extern declaration in the included header is
// what lets other files link to it.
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
    const OptionWord* option = optionOf(argv[i]);
    // Fields are only ever set to true, so repeats and order do not matter.
    if (option != nullptr) exports.*(option->output) = true;
  }
  return exports;
}

Request readRequest(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    Request request = requestOf(argv[i]);
    // Other arguments are stepped over, so "--json -V -h" gives kVersion.
    if (request != Request::kRun) return request;
  }
  return Request::kRun;
}

void writeRequestText(Request request, std::FILE* console) {
  std::fputs(request == Request::kVersion ? kVersionText : kHelpText, console);
}

void noteIgnoredArguments(int argc, const char* const* argv, std::FILE* errors) {
  bool any = false;
  for (int i = 1; i < argc; ++i) {
    if (optionOf(argv[i]) != nullptr) continue;
    // The heading goes out only with the first ignored argument, a space before each later one.
    std::fputs(any ? " " : "TVXS arguments ignored: ", errors);
    any = true;
    putShown(argv[i], errors);
  }
  if (any) std::fputc('\n', errors);
}
