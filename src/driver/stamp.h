// The date of a logger time stamp.
#pragma once

#include "csv_scan.h"
#include "dts.h"

namespace csv {

// Microseconds of a fraction of a second, rounded half up: int(fraction * 1000000.0 + 0.5),
// truncated toward zero. False when that does not fit an int (a fraction beyond about
// +-2147 seconds), which no field array can carry.
bool microseconds(double fraction, int& us);

// The date of a time stamp. Day, hour, minute, second and microsecond fold in arithmetically
// (a day 30 in February is in March, 60 seconds is the next minute). False when the stamp
// gives no good date: a month outside 1..12, an instant before 01.03.0000 00:00:00 or after
// 24.03.4083 02:07:59.999999, or a fraction whose microseconds do not fit an int.
bool stampDate(const Stamp& stamp, DT::date& date);

// stampDate for the lines of one file, which mostly share the day of the line before: the
// midnight of the last day read is kept, and a stamp of that day whose time fields are in
// their ranges (hour 0..23, minute and second 0..59, 0..999999 microseconds) is that
// midnight plus its time of day, checked against the end of the range as stampDate checks.
// Any other stamp goes through stampDate. Same results as stampDate, stamp for stamp.
class StampDates {
 public:
  bool get(const Stamp& stamp, DT::date& date);

 private:
  int day_ = 0, month_ = 0, year_ = 0;
  DT::date midnight_;  // undefined while no day is kept
};

}  // namespace csv
