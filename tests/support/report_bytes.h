// The bytes a report holds for a text written in UTF-8: the characters the
// reports draw with in code page 437, LF line ends as CR LF. The tests and
// the fuzzer's checks write the expected texts this way, with a table of
// their own, apart from the one the formatter uses.
#pragma once

#include <string>
#include <string_view>

std::string toReportBytes(std::string_view utf8);
