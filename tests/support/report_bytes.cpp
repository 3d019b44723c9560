/*
 * Walks the text once from left to right, turning a line feed into two bytes, a sequence found in
 * the table into one, and copying other bytes unchanged.
 */
#include "tests/support/report_bytes.h"

#include <cstring>

namespace {

struct Cp437 {
  const char* utf8;
  char byte;
};
const Cp437 kTable[] = {
    {"·", '\xFA'}, {"─", '\xC4'}, {"│", '\xB3'}, {"┐", '\xBF'}, {"└", '\xC0'}, {"┘", '\xD9'}, {"├", '\xC3'},
    {"┤", '\xB4'}, {"┴", '\xC1'}, {"┼", '\xC5'}, {"═", '\xCD'}, {"║", '\xBA'}, {"╔", '\xC9'}, {"╗", '\xBB'},
    {"╚", '\xC8'}, {"╝", '\xBC'}, {"╟", '\xC7'}, {"╠", '\xCC'}, {"╢", '\xB6'}, {"╣", '\xB9'}, {"╤", '\xD1'},
    {"╦", '\xCB'}, {"╧", '\xCF'}, {"╩", '\xCA'}, {"╪", '\xD8'}, {"╫", '\xD7'}, {"╬", '\xCE'}, {"▄", '\xDC'},
    {"█", '\xDB'}, {"▌", '\xDD'}, {"▐", '\xDE'}, {"■", '\xFE'},
};

}  // namespace

std::string toReportBytes(std::string_view utf8) {
  std::string bytes;
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (utf8[i] == '\n') {
      bytes += "\r\n";
      ++i;
      continue;
    }
    bool matched = false;
    for (const Cp437& entry : kTable) {
      std::size_t length = std::strlen(entry.utf8);
      // substr stops at the end of the text, so a sequence cut short there does not match and its
      // bytes are copied one by one. "─" is three bytes long: i moves by 3 and the one byte C4 is
      // added.
      if (utf8.substr(i, length) == entry.utf8) {
        bytes += entry.byte;
        i += length;
        matched = true;
        break;
      }
    }
    if (!matched) bytes += utf8[i++];
  }
  return bytes;
}
