// The console's share of a run's exit status. Standard output is the
// console: a write to it can fail (a full device, or a pipe whose reader
// has gone), and a run whose console output was lost is a failure even
// when its reports are whole.
//
// Requires: ignoreBrokenPipes() before the first write to the console.
#pragma once

#include <cstdio>

// Opens each of the descriptors of standard input, output and error that
// is closed on the null device, before anything else is opened, so that no
// report file can become one of them; each is opened so that using it fails
// as it would on the closed descriptor (input for writing only, output and
// error for reading only). False when that cannot be done.
bool fillClosedStandardDescriptors();

// A write to a pipe without a reader then fails with an error instead of
// ending the process, so that the run goes on and its reports are written.
void ignoreBrokenPipes();

// Flushes `console` and returns the status of the run: `status` when every
// write to the console succeeded; else, after naming the console on
// `errors`, the status of a failure, except that a run without its log
// keeps its own status.
int finishConsole(int status, std::FILE* console, std::FILE* errors);
