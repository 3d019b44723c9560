// libFuzzer target: the whole program, in process, on arbitrary log bytes.
//
// At start-up the process moves once into a private temporary directory,
// where every input is written as "torvex.log" and tvxs runs on it twice
// (fuzz/whole_run_checks.h lists what is checked). Any broken check aborts,
// which libFuzzer reports as a crash and saves the input.
//
// Since the current directory changes, paths given on the command line
// (corpus directories, inputs, -dict, -artifact_prefix, -exact_artifact_path)
// are made absolute first, and crash files go to the directory the fuzzer
// was started in unless -artifact_prefix says otherwise.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/whole_run_checks.h"

namespace {

std::string g_startDir;
std::string g_workDir;
std::vector<std::string> g_args;
std::vector<char*> g_argv;

std::string absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return g_startDir + "/" + path;
}

// Rewrites the command line so that its paths still hold after the chdir.
void makePathsAbsolute(int* argc, char*** argv) {
  static const char* const kPathFlags[] = {"-dict=", "-artifact_prefix=", "-exact_artifact_path="};
  bool hasArtifactPrefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string arg = (*argv)[i];
    if (i > 0 && arg[0] != '-') arg = absolute(arg);
    for (const char* flag : kPathFlags) {
      std::size_t length = std::strlen(flag);
      if (arg.compare(0, length, flag) == 0) arg = flag + absolute(arg.substr(length));
    }
    if (arg.compare(0, 17, "-artifact_prefix=") == 0) hasArtifactPrefix = true;
    g_args.push_back(arg);
  }
  if (!hasArtifactPrefix) g_args.push_back("-artifact_prefix=" + g_startDir + "/");
  for (std::string& arg : g_args) g_argv.push_back(&arg[0]);
  g_argv.push_back(nullptr);
  *argc = static_cast<int>(g_args.size());
  *argv = g_argv.data();
}

void removeWorkDir() {
  if (g_workDir.empty()) return;
  for (const char* name : {"torvex.log", "stat.1", "stat.2", "stat.3", "stat.4"}) {
    std::remove((g_workDir + "/" + name).c_str());
  }
  rmdir(g_workDir.c_str());
}

// $TMPDIR, else /dev/shm where it is writable (a file system in memory
// makes the many small report files cheap), else /tmp.
std::string temporaryRoot() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && tmpdir[0] != '\0') return tmpdir;
  if (access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  return "/tmp";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) {
    std::perror("tvxs_fuzzer: getcwd");
    std::exit(1);
  }
  g_startDir = cwd;
  makePathsAbsolute(argc, argv);
  std::string pattern = temporaryRoot() + "/tvxs-fuzz-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr || chdir(pattern.c_str()) != 0) {
    std::perror("tvxs_fuzzer: private directory");
    std::exit(1);
  }
  g_workDir = pattern;
  std::atexit(removeWorkDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string failure = checkWholeRun(std::string(reinterpret_cast<const char*>(data), size));
  if (!failure.empty()) {
    std::fprintf(stderr, "tvxs_fuzzer: check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
