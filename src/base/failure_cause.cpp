// The reason is strerror's text for errno, or on Windows FormatMessage's for
// a system code, its line end and full stop taken off; a cause with neither
// shows its hint alone.
#include "base/failure_cause.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

void writeCause(std::FILE* errors, const FailureCause& cause) {
  const char* reason = cause.error != 0 ? std::strerror(cause.error) : "";
#ifdef _WIN32
  char text[256];
  DWORD length = 0;
  if (cause.systemCode != 0) {
    length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, cause.systemCode,
                            MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text, static_cast<DWORD>(sizeof text), nullptr);
  }
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
  if (length > 0 && text[length - 1] == '.') --length;
  text[length] = '\0';
  if (length > 0) reason = text;
#endif
  const char* hint = cause.hint != nullptr ? cause.hint : "";
  if (*reason == '\0' && *hint == '\0') reason = "reason unknown";
  std::fprintf(errors, "tvxs: %s: %s%s%s\n", cause.file != nullptr ? cause.file : "?", reason,
               *reason != '\0' && *hint != '\0' ? "; " : "", hint);
}
