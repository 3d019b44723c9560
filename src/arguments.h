// The command line of tvxs. A run takes two options, "--html" for the page
// "stat.html" and "--json" for the data "stat.json" besides the four
// reports; any other argument is ignored, so that batch files which pass
// one keep working, and one line on the error stream names them. Five
// arguments ask for a text instead of a run: "-h", "--help" and "/?" for
// the usage, "-V" and "--version" for the version. Such a request wins
// over the options, reads no log and creates, changes or removes no file.
//
// Requires nothing but the streams it is handed.
#pragma once

#include <cstdio>

#include "reports/exports.h"

enum class Request { kRun, kHelp, kVersion };

// What the options among argv[1] to argv[argc - 1] ask a run to write
// besides its reports; each may be given more than once.
Exports readExports(int argc, const char* const* argv);

// What argv[1] to argv[argc - 1] ask for: the first help or version
// argument among them decides, else a run.
Request readRequest(int argc, const char* const* argv);

// The usage and the version texts: ASCII, lines ending in "\n" (the
// platform's line end on the console: LF, CR LF on Windows).
extern const char kHelpText[];
extern const char kVersionText[];

// Writes the text of a help or version request to `console`.
void writeRequestText(Request request, std::FILE* console);

// Names the arguments of a run but its options on `errors`, each quoted, in
// one line ending in "\n"; writes nothing when there are none. Control
// bytes show as "?", so that the note stays one line.
void noteIgnoredArguments(int argc, const char* const* argv, std::FILE* errors);
