// Only Windows has a text mode to leave.
#include "base/binary_mode.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

void useBinaryMode(std::FILE* stream) {
#ifdef _WIN32
  _setmode(_fileno(stream), _O_BINARY);
#else
  (void)stream;
#endif
}
