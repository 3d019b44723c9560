// The date of the run, which every report title carries, and the English
// month names it is written with, whatever the locale.
#pragma once

struct RunDate {
  int year;
  int month;  // 1..12
  int day;
};

inline RunDate g_today = {1980, 1, 1};

// The month name of g_today ("Jan" for a month out of range).
const char* todayMonthName();

// Today's date as the C library gives it in local time (so it follows TZ);
// 1 Jan 1980 if the clock cannot be read.
RunDate localRunDate();
