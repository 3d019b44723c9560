// The reason is strerror's text for errno, or on Windows FormatMessage's for
// a system code; a cause with neither shows its hint alone.
#include "base/failure_cause.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// The system's text of `code`, its line end taken off; null when there is
// none.
const char* systemText(unsigned long code, char* text, std::size_t size) {
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text, static_cast<DWORD>(size), nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
  if (length > 0 && text[length - 1] == '.') --length;
  text[length] = '\0';
  return length > 0 ? text : nullptr;
}
#endif

}  // namespace

FailureCause causeOf(const char* file, int error, const char* hint) {
  FailureCause cause;
  cause.file = file;
  cause.error = error;
  cause.hint = hint;
  return cause;
}

void writeCause(std::FILE* errors, const FailureCause& cause) {
  const char* reason = nullptr;
#ifdef _WIN32
  char text[256];
  if (cause.systemCode != 0) reason = systemText(cause.systemCode, text, sizeof text);
#endif
  if (reason == nullptr && cause.error != 0) reason = std::strerror(cause.error);
  std::fprintf(errors, "tvxs: %s: ", cause.file != nullptr ? cause.file : "?");
  if (reason != nullptr) std::fputs(reason, errors);
  if (reason != nullptr && cause.hint != nullptr) std::fputs("; ", errors);
  if (cause.hint != nullptr) std::fputs(cause.hint, errors);
  if (reason == nullptr && cause.hint == nullptr) std::fputs("reason unknown", errors);
  std::fputc('\n', errors);
}
