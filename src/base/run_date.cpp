// The names are the English abbreviations whatever the locale: no locale
// function is called.
#include "base/run_date.h"

#include <ctime>

RunDate g_today = {1980, 1, 1};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const char* todayMonthName() {
  int month = g_today.month >= 1 && g_today.month <= 12 ? g_today.month : 1;
  return kMonthNames[month - 1];
}

RunDate localRunDate() {
  std::time_t now = std::time(nullptr);
  const std::tm* local = now == static_cast<std::time_t>(-1) ? nullptr : std::localtime(&now);
  if (local == nullptr) return {1980, 1, 1};
  return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}
