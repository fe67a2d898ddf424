// Axis ticks: round values, and dates in calendar units.
#include "ticks.h"

#include <cmath>
#include <cstdio>

#include "dt/dts.h"

namespace ddftool {

namespace {

constexpr long sec = 1000000L;
constexpr long day = 86400L * sec;

long dateValue(const DT::date& d) { return d.Value(); }

// The first instant of (month, year), months beyond 12 carried into later years.
long monthStart(int month, int year) { return dateValue(DT::monthStart(month, year)); }

std::string fmt(const char* format, int a, int b, int c = 0, int d = 0) {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, a, b, c, d);
  return buf;
}

// Label of a tick at t for a step of fixed length.
std::string fixedLabel(long t, long step) {
  const DT::Fields f = DT::date(t).fields();
  if (step < sec) return fmt("%02d:%02d:%02d.%03d", f.hour, f.minute, f.second, f.microsecond / 1000);
  if (step < 60 * sec) return fmt("%02d:%02d:%02d", f.hour, f.minute, f.second);
  // Multiples of day are midnights, so 6-hour steps read 18:00, 02.03., 06:00.
  if (step < day && t % day != 0) return fmt("%02d:%02d", f.hour, f.minute);
  return fmt("%02d.%02d.", f.day, f.month);  // days, and midnight among hours
}

}  // namespace

std::vector<Tick> valueTicks(double lo, double hi) {
  std::vector<Tick> ticks;
  const double range = hi - lo;
  if (!(range > 0) || !std::isfinite(range)) return ticks;
  const double raw = range / 6;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / mag;
  // norm lies between 1 and 10 and picks a round step near raw: 11.8 to 12.9 gives raw 0.183, norm
  // 1.83 and step 0.2, hence ticks at 11.8, 12.0 and so on to 12.8.
  const double step = (norm < 1.5 ? 1 : norm < 3.5 ? 2 : norm < 7.5 ? 5 : 10) * mag;
  // The 1e-9 keeps a step like 0.1 from getting two decimals when its logarithm lands just below
  // -1.
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  const double first = std::ceil(lo / step - 1e-9);
  for (int i = 0; i < 20; ++i) {
    // Multiplied out afresh each time, so that rounding errors do not add up from tick to tick.
    double v = (first + i) * step;
    if (v > hi + step * 1e-9) break;
    if (std::fabs(v) < step * 1e-9) v = 0;
    char buf[48];
    if (std::fabs(v) >= 1e7 || decimals > 9) {
      std::snprintf(buf, sizeof buf, "%g", v);
    } else {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    }
    ticks.push_back({v, buf});
  }
  return ticks;
}

std::vector<Tick> timeTicks(long t0, long t1, int most) {
  std::vector<Tick> ticks;
  const long span = t1 - t0;
  if (span <= 0) {
    ticks.push_back({static_cast<double>(t0), fixedLabel(t0, sec)});
    return ticks;
  }
  static const long fixed[] = {
      1000,       2000,        5000,         10000,       20000,     50000,     100000,
      200000,     500000,      sec,          2 * sec,     5 * sec,   10 * sec,  15 * sec,
      30 * sec,   60 * sec,    120 * sec,    300 * sec,   600 * sec, 900 * sec, 1800 * sec,
      3600 * sec, 7200 * sec,  10800 * sec,  21600 * sec, 43200 * sec, day,     2 * day,
      5 * day,    10 * day};
  for (long step : fixed) {
    // For one day and most = 9, 2-hour steps fit 12 times and are passed over; 3-hour steps fit 8
    // times, which makes up to 9 ticks.
    if (span / step > most) continue;
    for (long t = (t0 / step + (t0 % step != 0 ? 1 : 0)) * step; t <= t1; t += step) {
      ticks.push_back({static_cast<double>(t), fixedLabel(t, step)});
    }
    return ticks;
  }
  // Calendar steps: months, then years.
  const DT::Fields f = DT::date(t0).fields();
  // A mean month length is enough here: it only helps to choose the step, while the ticks
  // themselves come from monthStart.
  const double months = static_cast<double>(span) / (30.44 * day);
  static const int monthSteps[] = {1, 2, 3, 6};
  for (int k : monthSteps) {
    if (months / k > most) continue;
    int m = f.month, y = f.year;
    // A range that starts inside a month begins with the next one. m then moves on to a month
    // counted in steps of k from January, so k = 3 gives Jan, Apr, Jul and Oct; it may pass 12,
    // which monthStart carries.
    if (monthStart(m, y) < t0) ++m;
    while ((m - 1) % 12 % k != 0) ++m;
    for (long t; (t = monthStart(m, y)) <= t1; m += k) {
      const DT::Fields g = DT::date(t).fields();
      ticks.push_back({static_cast<double>(t), std::string(DT::mon[g.month - 1]) + " " + std::to_string(g.year)});
    }
    return ticks;
  }
  const double years = months / 12;
  // k runs 1, 2, 5, 10, 20, 40: 60 years with most = 9 pass over 5 (12 steps) and take 10.
  int k = 1;
  while (years / k > most) k = k == 1 ? 2 : k == 2 ? 5 : k * 2;
  int y = f.year + (monthStart(1, f.year) < t0 ? 1 : 0);
  // Up to the next multiple of k; the outer remainder leaves a year that already is one.
  y += (k - y % k) % k;
  for (long t; (t = monthStart(1, y)) <= t1; y += k) {
    ticks.push_back({static_cast<double>(t), std::to_string(y)});
  }
  return ticks;
}

}  // namespace ddftool
