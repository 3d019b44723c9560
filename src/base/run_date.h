// The date of the run, which every report title carries, and the English
// month names it is written with, whatever the locale (no locale function
// is called).
#pragma once

#include <ctime>

struct RunDate {
  int year;
  int month;  // 1..12
  int day;
};

inline RunDate g_today = {1980, 1, 1};

// The month name of g_today ("Jan" for a month out of range).
inline const char* todayMonthName() {
  static const char* const kNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return kNames[g_today.month >= 1 && g_today.month <= 12 ? g_today.month - 1 : 0];
}

// Today's date as the C library gives it in local time (so it follows TZ);
// 1 Jan 1980 if the clock cannot be read.
inline RunDate localRunDate() {
  std::time_t now = std::time(nullptr);
  const std::tm* local = now == static_cast<std::time_t>(-1) ? nullptr : std::localtime(&now);
  if (local == nullptr) return {1980, 1, 1};
  return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}
