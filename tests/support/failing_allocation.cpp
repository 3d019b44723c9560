// A library of the test suite, preloaded into a program (LD_PRELOAD) to
// make memory run out at a chosen moment: from the N-th call of malloc,
// calloc, realloc or their aligned kin in the process on, every one fails,
// as when memory is exhausted.
//
//   TVXS_FAIL_ALLOCATIONS_FROM=N   the first call to fail, counted from 0
//   TVXS_COUNT_ALLOCATIONS=PATH    at the end, "CALLS BEFORE_MAIN\n" into PATH
//
// The calls are counted from the process's start; BEFORE_MAIN is the count
// when main() is entered, so that a test can aim at the program's static
// start-up. The library's own lookups always succeed.
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<long> g_calls{0};
long g_callsBeforeMain = -1;
__thread int t_exempt = 0;

// The first call to fail, read at the first call: getenv allocates
// nothing.
long firstFailing() {
  static long first = -2;
  if (first == -2) {
    const char* text = std::getenv("TVXS_FAIL_ALLOCATIONS_FROM");
    first = text != nullptr ? std::atol(text) : -1;
  }
  return first;
}

// Counts the call; true when it is to fail.
bool fails() {
  long call = g_calls.fetch_add(1);
  if (t_exempt > 0) return false;
  long first = firstFailing();
  return first >= 0 && call >= first;
}

int (*g_realMain)(int, char**, char**) = nullptr;

int countedMain(int argc, char** argv, char** envp) {
  g_callsBeforeMain = g_calls.load();
  return g_realMain(argc, argv, envp);
}

// Writes the counts at the end, with nothing that allocates.
__attribute__((destructor)) void writeCounts() {
  const char* path = std::getenv("TVXS_COUNT_ALLOCATIONS");
  if (path == nullptr) return;
  char text[64];
  int length = std::snprintf(text, sizeof text, "%ld %ld\n", g_calls.load(), g_callsBeforeMain);
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  if (write(fd, text, static_cast<std::size_t>(length)) < 0) {
    // nothing to be done about it here
  }
  close(fd);
}

template <typename Function>
Function realFunction(const char* name) {
  ++t_exempt;
  void* found = dlsym(RTLD_NEXT, name);
  --t_exempt;
  Function function;
  std::memcpy(&function, &found, sizeof function);
  return function;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(block, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  void* made = memalign(alignment, size);
  if (made == nullptr) return ENOMEM;
  *block = made;
  return 0;
}

void free(void* block) { __libc_free(block); }

int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, void (*init)(), void (*fini)(),
                      void (*rtldFini)(), void* stackEnd) {
  using Start = int (*)(int (*)(int, char**, char**), int, char**, void (*)(), void (*)(), void (*)(), void*);
  static Start real = realFunction<Start>("__libc_start_main");
  g_realMain = main;
  return real(countedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

}  // extern "C"
