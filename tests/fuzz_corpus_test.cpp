// Every seed of the fuzzer's corpus (fuzz/corpus/) run through the fuzzer's
// own checks of a whole run (fuzz/whole_run_checks.h), so that the plain,
// the release and the sanitizer builds of the suite all run the corpus.
// Fuzzer findings join the corpus and are checked here from then on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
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

TEST(FuzzCorpus, HoldsTheSampleLog) {
  EXPECT_EQ(readFile(std::string(TVXS_FUZZ_CORPUS_DIR) + "/sample_day.log"), readFile(TVXS_EXAMPLE_LOG));
}

std::string testName(const testing::TestParamInfo<std::string>& param) {
  std::string name = param.param;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Seeds, FuzzCorpus, testing::ValuesIn(seedNames()), testName);

}  // namespace
