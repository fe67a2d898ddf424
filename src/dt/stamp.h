// The logger's time stamp, "2025-03-05T14:07:09.250": read strictly (a command-line date),
// read folding (the lines of a logger file, whose fields fold in arithmetically), and written.
// With the library's own date text (dts.h) these are every date text the programs read.
#pragma once

#include <string>

#include "dts.h"

namespace DT {

// The fields of a time stamp as a logger line gives them, not range-checked.
struct Stamp {
  int year, month, day, hour, minute, second;
  double fraction;  // the double read right after the seconds, normally ".250" and the like
};

// Microseconds of a fraction of a second, rounded half up: int(fraction * 1000000.0 + 0.5),
// truncated toward zero. False when that does not fit an int (a fraction beyond about
// +-2147 seconds), which no field array can carry.
bool microseconds(double fraction, int& us);

// The folding form: the date of a time stamp. Day, hour, minute, second and microsecond fold
// in arithmetically (a day 30 in February is in March, 60 seconds is the next minute). False
// when the stamp gives no good date: a month outside 1..12, an instant before
// 01.03.0000 00:00:00 or after 24.03.4083 02:07:59.999999, or a fraction whose microseconds
// do not fit an int.
bool stampDate(const Stamp& stamp, date& d);

// stampDate for the lines of one file, which mostly share the day of the line before: the
// midnight of the last day read is kept, and a stamp of that day whose time fields are in
// their ranges (hour 0..23, minute and second 0..59, 0..999999 microseconds) is that
// midnight plus its time of day, checked against the end of the range as stampDate checks.
// Any other stamp goes through stampDate. Same results as stampDate, stamp for stamp.
class StampDates {
 public:
  bool get(const Stamp& stamp, date& d);

 private:
  int day_ = 0, month_ = 0, year_ = 0;
  date midnight_;  // undefined while no day is kept
};

// The strict form: the whole text is YYYY-MM-DDThh:mm:ss, optionally '.' and decimals (cut to
// microseconds), every field in its calendar range (a 30 February is refused, not carried
// over). False, f untouched, otherwise.
bool readStamp(const std::string& text, Fields& f);

// The one reader of a date given by a person (a command-line option, a Python argument): the
// strict stamp form, else the library's date text ("05.03.2025 14:07:09.250",
// "5 mar 2025 14:07:09"), each also shortened: "2025-06-10" (midnight), "2025-06-10T06:00"
// or "2025-06-10 06:00[:SS[.fff]]", "10.06.2025" and "10.06.2025 06:00". False, d untouched,
// when it is none of them or lies outside the range.
bool readDate(const std::string& text, date& d);

// Writes date value us (microseconds since 01.03.0000, a good date) in the stamp form
// YYYY-MM-DDThh:mm:ss.fff (decimals 3) or .ffffff (6). Keeps the calendar part of the last
// day, so successive stamps of one day cost no calendar conversion. Returns the length.
class StampWriter {
 public:
  explicit StampWriter(int decimals) : decimals(decimals) {}
  int put(char* out, long us);

 private:
  int decimals;
  long day = -1;
  char ymd[11] = {};  // "YYYY-MM-DDT"
};

}  // namespace DT
