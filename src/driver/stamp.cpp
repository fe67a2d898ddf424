#include "stamp.h"

namespace csv {

bool microseconds(double fraction, int& us) {
  const double x = fraction * 1000000.0 + 0.5;
  // Truncation keeps every x in (INT_MIN - 1, INT_MAX + 1); both bounds are exact doubles.
  if (!(x > -2147483649.0 && x < 2147483648.0)) return false;
  us = static_cast<int>(x);
  return true;
}

bool stampDate(const Stamp& s, DT::date& date) {
  int f[7] = {s.day, s.month, s.year, s.hour, s.minute, s.second, 0};
  if (!microseconds(s.fraction, f[6])) return false;
  // The date library leaves the date undefined for a month outside 1..12 and for an
  // instant outside its range.
  date = DT::date(f);
  return date.good();
}

bool StampDates::get(const Stamp& s, DT::date& date) {
  if (s.day != day_ || s.month != month_ || s.year != year_ || !midnight_.good()) {
    // A midnight outside the range leaves every instant of its day outside too.
    const Stamp day{s.year, s.month, s.day, 0, 0, 0, 0.0};
    if (!stampDate(day, midnight_)) return stampDate(s, date);
    day_ = s.day, month_ = s.month, year_ = s.year;
  }
  int us;
  if (!microseconds(s.fraction, us)) return false;
  if (s.hour < 0 || s.hour > 23 || s.minute < 0 || s.minute > 59 || s.second < 0 ||
      s.second > 59 || us < 0 || us > 999999)
    return stampDate(s, date);
  date = midnight_ + (((s.hour * 60L + s.minute) * 60 + s.second) * 1000000L + us);
  return date.good();
}

}  // namespace csv
