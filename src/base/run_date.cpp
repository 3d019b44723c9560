// No locale function is called, so the names stay English.
#include "base/run_date.h"

#include <ctime>

// Supplies the run's date and its English month name. todayMonthName reads g_today, which
// localRunDate only returns a value for, so the caller must store it there first.
const char* todayMonthName() {
  static const char* const kNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return kNames[g_today.month >= 1 && g_today.month <= 12 ? g_today.month - 1 : 0];
}

RunDate localRunDate() {
  std::time_t now = std::time(nullptr);
  const std::tm* local = now == static_cast<std::time_t>(-1) ? nullptr : std::localtime(&now);
  if (local == nullptr) return {1980, 1, 1};
  // tm_year counts from 1900 and tm_mon from 0.
  return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}
