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

}  // namespace csv
