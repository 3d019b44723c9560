// Why something failed, for the line on the error stream that follows a
// failure's message: the file as the user knows it and the system's reason,
// so that a person and a cron mail see why.
//
//   tvxs: torvex.log: No such file or directory
//   tvxs: stat.1: Permission denied; the directory must be writable
//
// Requires nothing; the texts are the C library's (in the "C" locale, as
// the program never sets one) or, where the system gave a code of its own,
// Windows's.
#pragma once

#include <cstdio>

struct FailureCause {
  const char* file = nullptr;    // a name that stays valid for the run
  int error = 0;                 // errno; 0 when the system gave none
  const char* hint = nullptr;    // what the user may do about it, or what happened where no error says
  unsigned long systemCode = 0;  // Windows: the system's error code, which then wins over `error`
};

// Writes "tvxs: FILE: REASON", "; HINT" where there is one, and a line end.
void writeCause(std::FILE* errors, const FailureCause& cause);
