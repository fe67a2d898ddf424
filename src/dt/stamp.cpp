// The logger's time stamp: its strict and folding readings, and its writer.
#include "stamp.h"

#include <algorithm>

#include <cstring>

#include "text_chars.h"

namespace DT {

bool microseconds(double fraction, int& us) {
  const double x = fraction * 1000000.0 + 0.5;
  // Truncation keeps every x in (INT_MIN - 1, INT_MAX + 1); both bounds are exact doubles.
  if (!(x > -2147483649.0 && x < 2147483648.0)) return false;
  us = static_cast<int>(x);
  return true;
}

bool stampDate(const Stamp& s, date& d) {
  Fields f;
  f.day = s.day, f.month = s.month, f.year = s.year;
  f.hour = s.hour, f.minute = s.minute, f.second = s.second;
  if (!microseconds(s.fraction, f.microsecond)) return false;
  // The date library leaves the date undefined for a month outside 1..12 and for an
  // instant outside its range.
  d = date(f);
  return d.good();
}

bool StampDates::get(const Stamp& s, date& d) {
  if (s.day != day_ || s.month != month_ || s.year != year_ || !midnight_.good()) {
    // A midnight outside the range leaves every instant of its day outside too.
    const Stamp day{s.year, s.month, s.day, 0, 0, 0, 0.0};
    if (!stampDate(day, midnight_)) return stampDate(s, d);
    day_ = s.day, month_ = s.month, year_ = s.year;
  }
  int us;
  if (!microseconds(s.fraction, us)) return false;
  if (s.hour < 0 || s.hour > 23 || s.minute < 0 || s.minute > 59 || s.second < 0 ||
      s.second > 59 || us < 0 || us > 999999)
    return stampDate(s, d);
  d = midnight_ + (((s.hour * 60L + s.minute) * 60 + s.second) * 1000000L + us);
  return d.good();
}

namespace {

// Reads exactly n digits at text[pos]; advances pos.
bool digits(const std::string& text, std::size_t& pos, int n, int& v) {
  v = 0;
  for (int i = 0; i < n; ++i, ++pos) {
    if (pos >= text.size() || !chars::isDigit(text[pos])) return false;
    v = v * 10 + (text[pos] - '0');
  }
  return true;
}

bool expect(const std::string& text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

inline void two(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

bool readStamp(const std::string& text, Fields& f) {
  std::size_t p = 0;
  int year, month, day, hour, minute, second;
  if (!digits(text, p, 4, year) || !expect(text, p, '-') || !digits(text, p, 2, month) ||
      !expect(text, p, '-') || !digits(text, p, 2, day) || !expect(text, p, 'T') ||
      !digits(text, p, 2, hour) || !expect(text, p, ':') || !digits(text, p, 2, minute) ||
      !expect(text, p, ':') || !digits(text, p, 2, second)) {
    return false;
  }
  int us = 0;
  if (p < text.size() && text[p] == '.') {
    int q = static_cast<int>(p);
    us = frd(q, text.c_str());
    p = static_cast<std::size_t>(q);
  }
  if (p != text.size()) return false;
  if (month < 1 || month > 12 || day < 1 || day > lMonth(month, year) || hour > 23 ||
      minute > 59 || second > 59) {
    return false;
  }
  f.day = day, f.month = month, f.year = year;
  f.hour = hour, f.minute = minute, f.second = second, f.microsecond = us;
  return true;
}

namespace {

// The shortened forms people type, as the whole form they stand for: "2025-06-10" and
// "2025-06-10T06:00" (or a blank for the 'T') as stamps, "10.06.2025" and "10.06.2025 06:00"
// as date text with the seconds (and the time) at zero. Any other text as it is.
std::string completed(const std::string& text) {
  const std::size_t n = text.size();
  const bool iso = n >= 10 && text[4] == '-' && text[7] == '-';
  if (iso) {
    std::string s = text;
    if (n == 10) return s + "T00:00:00";
    if (s[10] == ' ') s[10] = 'T';
    return n == 16 && s[13] == ':' ? s + ":00" : s;
  }
  const std::size_t colons = static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
  if (colons == 0 && n > 0 && chars::isDigit(text[n - 1])) return text + " 00:00:00";
  if (colons == 1 && n > 0 && chars::isDigit(text[n - 1])) return text + ":00";
  return text;
}

}  // namespace

bool readDate(const std::string& text, date& d) {
  Fields f;
  date r;
  const std::string whole = completed(text);
  if (readStamp(whole, f) ? !r.set(f.data()) : !r.set(whole)) return false;
  d = r;
  return true;
}

int StampWriter::put(char* out, long us) {
  constexpr long usPerDay = 86400L * 1000000L;
  const long d = us / usPerDay;
  if (d != day) {
    const Fields f = date(d * usPerDay).fields();
    ymd[0] = static_cast<char>('0' + f.year / 1000 % 10);
    ymd[1] = static_cast<char>('0' + f.year / 100 % 10);
    two(ymd + 2, f.year % 100);
    ymd[4] = '-';
    two(ymd + 5, f.month);
    ymd[7] = '-';
    two(ymd + 8, f.day);
    ymd[10] = 'T';
    day = d;
  }
  std::memcpy(out, ymd, 11);
  long r = us - d * usPerDay;
  const int micro = static_cast<int>(r % 1000000);
  r /= 1000000;
  two(out + 11, static_cast<int>(r / 3600));
  out[13] = ':';
  two(out + 14, static_cast<int>(r / 60 % 60));
  out[16] = ':';
  two(out + 17, static_cast<int>(r % 60));
  out[19] = '.';
  int v = decimals == 3 ? micro / 1000 : micro;
  for (int i = decimals; i > 0; --i, v /= 10) out[19 + i] = static_cast<char>('0' + v % 10);
  return 20 + decimals;
}

}  // namespace DT
