// Dates: the text reader and writer of date text and the point-in-time value DT::date, a
// signed 64-bit count of microseconds since 01.03.0000 00:00:00.000000.
#include "dts.h"

#include <climits>
#include <cstdio>
#include <istream>
#include <ostream>

#include "dtext.h"

namespace DT {

const char* const mon[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const int rnd[6] = {500000, 50000, 5000, 500, 50, 5};
const int pwd[6] = {100000, 10000, 1000, 100, 10, 1};

using detail::isSpace;

// Unsigned decimal integer at t[pos], after white space when skipSpace. No digit, or a value
// that does not fit an int: -1, and pos is left where the digits were looked for.
int ird(int& pos, const char* t, bool skipSpace) {
  if (skipSpace)
    while (isSpace(t[pos])) ++pos;
  int p = pos, value, count;
  if (!detail::digitRun(t, p, value, count) || count == 0) return -1;
  pos = p;
  return value;
}

// Decimals after the '.' at t[pos] as microseconds: the first seven digits, zero-filled on
// the right, are ten-millionths c; result (c + 5) / 10 (0..1000000, half up on the seventh).
// Later digits are passed without effect; pos ends after the last digit.
int frd(int& pos, const char* t) {
  ++pos;
  int c = 0, taken = 0;
  for (; detail::isDigit(t[pos]); ++pos)
    if (taken < 7) c = c * 10 + (t[pos] - '0'), ++taken;
  for (; taken < 7; ++taken) c *= 10;
  return (c + 5) / 10;
}

// Date text "D.M.Y h:m:s[.f]" or "D Mon Y h:m:s[.f]" into a field array; true when the whole
// NUL-terminated text is a date. The array is written only on success.
bool setDate(int* f, const char* t) {
  int p = 0;
  const int day = ird(p, t, true);
  const char sep = t[p];
  if ((sep != '.' && sep != ' ') || day < 1 || day > 31) return false;
  ++p;
  int month = 0;
  if (sep == '.') {
    month = ird(p, t, false);
    if (t[p] != '.' || month < 1 || month > 12) return false;
    ++p;
  } else {
    while (t[p] == ' ') ++p;
    using detail::toUpper;
    for (int i = 0; i < 12 && month == 0; ++i)  // && stops at the text's end
      if (toUpper(t[p]) == toUpper(mon[i][0]) && toUpper(t[p + 1]) == toUpper(mon[i][1]) &&
          toUpper(t[p + 2]) == toUpper(mon[i][2]))
        month = i + 1;
    if (month == 0) return false;
    p += 3;
  }
  const int year = ird(p, t, sep == ' ');
  if (year < 0) return false;
  const int hour = ird(p, t, true);
  if (t[p] != ':' || hour < 0 || hour > 23) return false;
  ++p;
  const int minute = ird(p, t, false);
  if (t[p] != ':' || minute < 0 || minute > 59) return false;
  ++p;
  const int second = ird(p, t, false);
  if (second < 0 || second > 59) return false;
  const int us = t[p] == '.' ? frd(p, t) : 0;
  while (isSpace(t[p])) ++p;
  if (t[p] != '\0') return false;
  const int fields[7] = {day, month, year, hour, minute, second, us};
  for (int i = 0; i < 7; ++i) f[i] = fields[i];
  return true;
}

// Date text form n: DD.MM.YYYY hh:mm:ss, then for n > 0 '.' and the first min(n, 6) decimals,
// cut off. Widths are minimums (a minus sign counts toward them); longer numbers stand whole.
std::string getDate(const int* f, int n) {
  char buf[96];  // seven ints of at most 11 characters each and their separators
  int len = std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", f[0], f[1], f[2],
                          f[3], f[4], f[5]);
  if (n > 0) {
    const int w = n < 6 ? n : 6;
    len += std::snprintf(buf + len, sizeof buf - len, ".%0*d", w, f[6] / pwd[w - 1]);
  }
  return std::string(buf, len);
}

date::date(const int* f) : value(undefined_date) { set(f); }

date monthStart(int month, int year) {
  const long carried = static_cast<long>(year) + floorDiv(static_cast<long>(month) - 1, 12);
  if (carried < INT_MIN || carried > INT_MAX) return date();
  Fields f;
  f.day = 1;
  f.month = static_cast<int>(floorMod(static_cast<long>(month) - 1, 12) + 1);
  f.year = static_cast<int>(carried);
  return date(f);
}
bool date::set(const int* f) {
  setnc(f);
  return good();
}

// value = ((dayNumber * 24 + hour) * 60 + minute) * 60000000 + second * 1000000 + microsecond,
// fields folding in arithmetically. Taken in 128 bits: an instant outside 01.03.0000 00:00 to
// 24.03.4083 02:07:59.999999, or a month outside 1..12, gives the undefined date. A day
// number saturated by absDay lies so far out that no int time field brings it back.
void date::setnc(const int* f) {
  if (f[1] < 1 || f[1] > 12) {
    value = undefined_date;
    return;
  }
  const __int128 minutes = (static_cast<__int128>(absDay(f)) * 24 + f[3]) * 60 + f[4];
  const __int128 v = minutes * 60000000 + static_cast<__int128>(f[5]) * 1000000 + f[6];
  value = v < 0 || v > last_date ? undefined_date : static_cast<long>(v);
}

// Fields of the value: r = v mod 60000000, M = v / 60000000, microsecond = r % 1000000,
// second = r / 1000000, minute = M % 60, hour = (M / 60) % 24, date from day number M / 1440.
// Taken in 64 bits with floor division, so any value gives the fields of its instant (beyond
// the representable range too, and before 01.03.0000 for a negative value).
void date::getnc(int* f) const {
  long r = value % 60000000, m = value / 60000000;
  if (r < 0) r += 60000000, --m;
  long minute = m % 60, h = m / 60;
  if (minute < 0) minute += 60, --h;
  long hour = h % 24, dn = h / 24;
  if (hour < 0) hour += 24, --dn;
  f[6] = static_cast<int>(r % 1000000);
  f[5] = static_cast<int>(r / 1000000);
  f[4] = static_cast<int>(minute);
  f[3] = static_cast<int>(hour);
  dmyDate(f, static_cast<int>(dn));  // |dn| <= 2^63 / 86400000000 fits an int
}

bool date::get(int* f) const {
  if (good()) getnc(f);
  return good();
}

bool date::set(const std::string& text) {
  int f[7];
  // An embedded NUL would end the text early, so such a string is not a date.
  if (text.size() < INT_MAX && text.find('\0') == std::string::npos && setDate(f, text.c_str()))
    setnc(f);
  else
    value = undefined_date;
  return good();
}

bool date::get(std::string& text, int n) const {
  if (!good()) return false;
  int f[7];
  getnc(f);
  text = getDate(f, n);
  return true;
}

std::string date::getstr(int n) const {
  std::string s;
  get(s, n);
  return s;
}

// Adds rnd[n] (half a unit of the last decimal written) for 0 <= n <= 5, then writes form n.
bool date::rget(std::string& text, int n) const {
  if (!good()) return false;
  const long add = n >= 0 && n <= 5 ? rnd[n] : 0;
  return date(value > LONG_MAX - add ? LONG_MAX : value + add).get(text, n);
}

std::string date::rgetstr(int n) const {
  std::string s;
  rget(s, n);
  return s;
}

bool detail::readToBrace(std::istream& is, std::string& s) {
  const std::istream::sentry ok(is, true);
  if (!ok) return false;
  std::streambuf* sb = is.rdbuf();
  for (;;) {
    const int c = sb->sgetc();
    if (c == std::char_traits<char>::eof()) return false;
    if (c == '}') return true;
    s.push_back(std::char_traits<char>::to_char_type(c));
    sb->sbumpc();
  }
}

}  // namespace DT

std::ostream& operator<<(std::ostream& os, const DT::date& d) { return os << d.getstr(6); }

std::istream& operator>>(std::istream& is, DT::date& d) { return DT::detail::extractBraced(is, d); }
