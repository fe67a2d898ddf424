// Time spans: DT::time, a signed 64-bit count of microseconds, and its span text ("1d 1h 1m
// 1.5s") and clock text ("1 1:1:1.500").
#include <climits>
#include <cstdio>
#include <istream>
#include <ostream>

#include "dtext.h"
#include "dts.h"

namespace DT {

time::time(const std::string& text) : value(0) { set(text); }

namespace {

// Unit letter to its length in seconds; 0 for anything else (letters are lower case only).
int unitSeconds(char c) {
  switch (c) {
    case 's': return 1;
    case 'm': return 60;
    case 'h': return 3600;
    case 'd': return 86400;
    default: return 0;
  }
}

// Magnitude of a span; also defined for the most negative value.
unsigned long magnitude(long v) { return v < 0 ? 0UL - static_cast<unsigned long>(v) : v; }

}  // namespace

// Span text: terms "number[.decimals] [unit]" separated by blanks, summed. A number without
// a letter counts seconds; decimals only with 's'. An integer part past INT_MAX or a total
// past the 64-bit range rejects the text. A rejected text leaves the span 0.
bool time::set(const std::string& s) {
  value = 0;
  if (s.size() >= INT_MAX) return false;
  const char* t = s.c_str();
  const int n = static_cast<int>(s.size());
  int p = 0;
  bool ok = false;
  long total = 0;
  for (;;) {
    while (p < n && t[p] == ' ') ++p;
    if (p >= n) break;
    int whole, digits;
    if (!detail::digitRun(t, p, whole, digits)) return false;
    const bool hasFraction = p < n && t[p] == '.';
    int fraction = 0;
    if (hasFraction) {
      const int point = p;
      fraction = frd(p, t);
      digits += p - point - 1;
    }
    if (digits < 1) return false;
    while (p < n && t[p] == ' ') ++p;
    char unit = 's';
    if (p < n && !detail::isDigit(t[p])) unit = t[p++];  // an embedded NUL is no unit either
    const int seconds = unitSeconds(unit);
    if (seconds == 0) return false;
    long term;
    if (__builtin_mul_overflow(static_cast<long>(whole), seconds * 1000000L, &term) ||
        __builtin_add_overflow(total, term, &total))
      return false;
    if (hasFraction && (unit != 's' || __builtin_add_overflow(total, fraction, &total))) return false;
    ok = true;
  }
  if (ok) value = total;
  return ok;
}

// Span text: "0s" for 0; else the non-zero components among days, hours, minutes and seconds,
// each with its letter and one blank between, the decimals of the second after the seconds
// (or standing alone as ".5s"); a negative span starts with '-' and two blanks.
std::string time::get() const {
  if (value == 0) return "0s";
  std::string out;
  char pending = 0;
  if (value < 0) out = "-", pending = ' ';
  const unsigned long m = magnitude(value);
  const unsigned long us = m % 1000000, secs = m / 1000000;
  const unsigned long parts[4] = {secs / 86400, secs / 3600 % 24, secs / 60 % 60, secs % 60};
  const char letters[4] = {'d', 'h', 'm', 's'};
  for (int i = 0; i < 4; ++i) {
    if (parts[i] == 0) continue;
    if (pending) out += pending, out += ' ';
    out += std::to_string(parts[i]);
    pending = letters[i];
  }
  if (us > 0) {
    if (pending && pending != 's') out += pending, out += ' ';
    char buf[8];
    int len = std::snprintf(buf, sizeof buf, "%06lu", us);
    while (buf[len - 1] == '0') --len;
    out += '.';
    out.append(buf, len);
    pending = 's';
  }
  out += pending;
  return out;
}

// Clock text "D H:M:S[.f]": v = span + rnd[n] for 0 <= n <= 5, then days, hours, minutes and
// seconds of v without zero filling and, for n > 0, the first min(n, 6) decimals. Taken on the
// magnitude in unsigned 64 bits, so every span has a text; a negative one is '-' and the text
// of its magnitude (rounded away from zero).
std::string time::rgetstr(int n) const {
  unsigned long v = magnitude(value);
  if (n >= 0 && n <= 5) v += rnd[n];  // at most 2^63 + 500000: no wrap
  const unsigned long us = v % 1000000, secs = v / 1000000;
  char buf[64];
  int len = std::snprintf(buf, sizeof buf, "%s%lu %lu:%lu:%lu", value < 0 ? "-" : "", secs / 86400,
                          secs / 3600 % 24, secs / 60 % 60, secs % 60);
  if (n > 0) {
    const int w = n < 6 ? n : 6;
    len += std::snprintf(buf + len, sizeof buf - len, ".%0*lu", w, us / pwd[w - 1]);
  }
  return std::string(buf, len);
}

}  // namespace DT

std::ostream& operator<<(std::ostream& os, const DT::time& t) { return os << t.get(); }

std::istream& operator>>(std::istream& is, DT::time& t) { return DT::detail::extractBraced(is, t); }
