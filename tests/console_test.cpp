#include "console.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "run.h"

namespace {

struct Finished {
  int status;
  std::string errors;
};

// finishConsole on a console that `write` has written to.
template <typename Write>
Finished finishAfter(const char* consolePath, int status, Write write) {
  std::FILE* console = std::fopen(consolePath, "w");
  std::FILE* errors = std::tmpfile();
  EXPECT_NE(console, nullptr) << consolePath;
  if (console == nullptr) return {-1, ""};
  write(console);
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
  const Case cases[] = {{kExitSuccess, kExitFailure}, {kExitNoLog, kExitNoLog}, {kExitFailure, kExitFailure}};
  for (const Case& c : cases) {
    Finished atTheEnd = finishAfter("/dev/full", c.status, [](std::FILE* console) { std::fputs("text\r\n", console); });
    EXPECT_EQ(atTheEnd.status, c.expected) << c.status;
    EXPECT_EQ(atTheEnd.errors, kLost);
    Finished earlier = finishAfter("/dev/full", c.status, [](std::FILE* console) {
      std::fputs("text\r\n", console);
      EXPECT_NE(std::fflush(console), 0);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, fileno(console));
      close(null);
    });
    EXPECT_EQ(earlier.status, c.expected) << c.status;
    EXPECT_EQ(earlier.errors, kLost);
  }
}

}  // namespace
