// tvxs at its console: the command line and the standard streams.
//
// A run takes two options, "--html" for the page "stat.html" and "--json"
// for the data "stat.json" besides the four reports; any other argument is
// ignored (and named on the error stream), so that batch files which pass
// one keep working. "-h", "--help" and "/?" ask for the usage, "-V" and
// "--version" for the version, which win over the options, read no log and
// touch no file. A run whose console output was lost (a full device, a
// pipe whose reader has gone) fails, though its reports are whole.
//
// Requires: a program calls prepareStandardStreams() before anything else.
#pragma once

#include <cstdio>

#include "reports/exports.h"

enum class Request { kRun, kHelp, kVersion };

// What the options among argv[1..argc-1] ask a run to write besides its
// reports; each may be given more than once.
Exports readExports(int argc, const char* const* argv);

// The first help or version argument of argv[1..argc-1] decides; else a run.
Request readRequest(int argc, const char* const* argv);

// ASCII, lines ending in "\n": on the console LF, or on Windows CR LF.
extern const char kHelpText[];
extern const char kVersionText[];
void writeRequestText(Request request, std::FILE* console);

// Names the arguments of a run but its options on `errors`, if any, each quoted, in one
// line ending in "\n"; control bytes show as "?", so that it stays one line.
void noteIgnoredArguments(int argc, const char* const* argv, std::FILE* errors);

// Opens each closed descriptor of standard input, output and error on the
// null device, so that no report file can become one of them (input for
// writing only, output and error for reading only, so that using one fails
// as on the closed one), and has a write to a pipe without a reader fail
// rather than end the process. False when a descriptor cannot be opened.
bool prepareStandardStreams();

// Flushes `console`; `status` if every write to it succeeded, else (naming
// it on `errors`) kExitFailure, though a run without its log keeps its own.
int finishConsole(int status, std::FILE* console, std::FILE* errors);
