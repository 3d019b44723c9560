// Every seed of the fuzzer's corpus (fuzz/corpus/) run through the fuzzer's
// own checks of a whole run (fuzz/whole_run_checks.h), so that the plain,
// the release and the sanitizer builds of the suite all run the corpus, and
// run in every shape of kTestShapes, each run giving the bytes of the run
// with no worker. Fuzzer findings join the corpus and are checked here from
// then on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/whole_run_checks.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> seedNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(TVXS_FUZZ_CORPUS_DIR)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class FuzzCorpus : public testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, PassesTheWholeRunChecks) {
  std::string log = readFile((fs::path(TVXS_FUZZ_CORPUS_DIR) / GetParam()).string());
  ScratchDir dir;
  EXPECT_EQ(checkWholeRun(log), "") << GetParam();
}

TEST_P(FuzzCorpus, GivesTheSameReportsInEveryShape) {
  std::string log = readFile((fs::path(TVXS_FUZZ_CORPUS_DIR) / GetParam()).string());
  ScratchDir dir;
  EXPECT_EQ(checkSameRuns(log, kTestShapes, std::size(kTestShapes)), "") << GetParam();
}

TEST(FuzzCorpus, HoldsTheSampleLog) {
  EXPECT_EQ(readFile(std::string(TVXS_FUZZ_CORPUS_DIR) + "/sample_day.log"), readFile(TVXS_EXAMPLE_LOG));
}

// Logs longer than the fuzzer's inputs (8 KiB), through the same checks:
// counters past 16 bits, hundreds of addresses, thousands of transfers.
TEST(FuzzChecks, HoldOnLogsLongerThanTheFuzzerTries) {
  std::string manySessions = "a 00:00:00 Dialing\n";
  for (int i = 0; i < 33000; ++i) {
    manySessions += "a " + std::to_string(i % 24) + ":10:00 Connect 9600\na 0 Address:2:5020/1\na " +
                    std::to_string((i + 23) % 24) + ":05:59 Session ok\n";
  }
  std::string manyAddresses;
  for (int i = 0; i < 300; ++i) {
    manyAddresses += "+ 05 Mar 10:00:00 TVXL Connect 2400\n+ 05 Mar 10:00:01 TVXL Address:" + std::to_string(i % 7) +
                     ":" + std::to_string(i) + "/" + std::to_string(i % 3) + "\n+ 05 Mar 10:00:02 TVXL H-recv " +
                     std::to_string(i * 1000 + 1) + "b F" + std::to_string(i) + " cps:" + std::to_string(i * 37) +
                     "\n+ 05 Mar 10:" + std::to_string(10 + i % 50) + ":00 TVXL Session ok\n";
  }
  std::string manyTransfers = "x 1:00:00 Connect 33600\nx 1 Address:1:1/1\n";
  for (int i = 0; i < 20000; ++i) {
    manyTransfers += std::string("x 1 ") + (i % 3 == 0 ? "Z-recv " : "J-sent ") + std::to_string(700000 + i) + "b N" +
                     std::to_string(i) + " cps:" + std::to_string(i % 4000) + "\n";
  }
  manyTransfers += "x 3:00:00 Session ok\n";
  for (const std::string* log : {&manySessions, &manyAddresses, &manyTransfers}) {
    ScratchDir dir;
    EXPECT_EQ(checkWholeRun(*log), "") << log->substr(0, 80);
    EXPECT_EQ(checkSameRuns(*log, kTestShapes, std::size(kTestShapes)), "") << log->substr(0, 80);
  }
}

std::string testName(const testing::TestParamInfo<std::string>& param) {
  std::string name = param.param;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Seeds, FuzzCorpus, testing::ValuesIn(seedNames()), testName);

}  // namespace
