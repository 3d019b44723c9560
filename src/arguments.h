// The command line of tvxs. A run takes no arguments, and any it is given
// is ignored, so that batch files which pass one keep working; one line on
// the error stream names them. Five arguments ask for a text instead of a
// run: "-h", "--help" and "/?" for the usage, "-V" and "--version" for the
// version. Such a request reads no log and creates, changes or removes no
// file.
//
// Requires nothing but the streams it is handed.
#pragma once

#include <cstdio>

enum class Request { kRun, kHelp, kVersion };

// What argv[1] to argv[argc - 1] ask for: the first help or version
// argument among them decides, else a run.
Request readRequest(int argc, const char* const* argv);

// The usage and the version texts: ASCII, lines ending in "\n" (the
// platform's line end on the console: LF, CR LF on Windows).
extern const char kHelpText[];
extern const char kVersionText[];

// Writes the text of a help or version request to `console`.
void writeRequestText(Request request, std::FILE* console);

// Names the arguments of a run on `errors`, each quoted, in one line ending
// in "\n"; writes nothing when there are none. Control bytes show as "?",
// so that the note stays one line.
void noteIgnoredArguments(int argc, const char* const* argv, std::FILE* errors);
