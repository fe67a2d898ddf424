/*
 * Converts between the system's real-time clock, zone-less local dates and Unix seconds;
 * wallClockNow and unixSeconds go opposite ways through std::tm, so both must shift its months,
 * counted from 0, and its years, counted from 1900.
 */
#include "clock.h"

#include <ctime>

namespace ddftool {

DT::date wallClockNow() {
  timespec t;
  ::clock_gettime(CLOCK_REALTIME, &t);
  std::tm tm;
  ::localtime_r(&t.tv_sec, &tm);
  DT::Fields f;
  f.day = tm.tm_mday, f.month = tm.tm_mon + 1, f.year = tm.tm_year + 1900;
  f.hour = tm.tm_hour, f.minute = tm.tm_min, f.second = tm.tm_sec;
  f.microsecond = static_cast<int>(t.tv_nsec / 1000);
  return DT::date(f);
}

double unixSeconds(const DT::date& wall) {
  const DT::Fields f = wall.fields();
  std::tm tm{};
  tm.tm_mday = f.day;
  tm.tm_mon = f.month - 1;
  tm.tm_year = f.year - 1900;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  // A negative value has mktime work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  return static_cast<double>(std::mktime(&tm)) + f.microsecond / 1e6;
}

double realNowSeconds() {
  timespec t;
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace ddftool
