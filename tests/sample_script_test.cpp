// The quick start's script, examples/run.sh, pointed by mistake at a
// station's directory: it refuses, before it builds anything, a directory
// that holds a log other than the sample or reports that no sample run left
// there, and leaves them as they are.
#include <gtest/gtest.h>

#include <string>

#include "support/binary_run.h"
#include "support/test_support.h"

namespace {

BinaryRun runSampleScript(const std::string& dir) {
  RunOptions options;
  options.program = "/bin/bash";
  options.arguments = {TVXS_SAMPLE_SCRIPT, dir};
  return runBinary(dir, options);
}

TEST(SampleScript, RefusesADirectoryWithARealLogOrReports) {
  struct Case {
    const char* file;
    const char* says;
  };
  const Case cases[] = {{"torvex.log", "holds a torvex.log that is not the sample log"},
                        {"stat.2", "holds reports that no sample run left there"}};
  for (const Case& c : cases) {
    ScratchDir dir;
    writeFile(c.file, "a station's own\r\n");
    BinaryRun run = runSampleScript(dir.path());
    EXPECT_EQ(run.status, 1) << c.file;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(readFile(c.file), "a station's own\r\n") << c.file;
    EXPECT_FALSE(fileExists(".tvxs-sample")) << c.file;
    EXPECT_FALSE(fileExists(std::string(c.file) == "stat.2" ? "torvex.log" : "stat.1")) << c.file;
  }
}

}  // namespace
