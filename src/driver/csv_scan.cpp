#include "csv_scan.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "dt/text_chars.h"

namespace csv {
namespace {

using chars::isDigit;
using chars::isSpace;

inline const char* skipSpace(const char* p, const char* end) {
  while (p != end && isSpace(*p)) ++p;
  return p;
}

// Converts the collected number text [p, end) as the stream's conversion does: the whole
// text must convert, overflow fails, underflow gives what strtod gives.
bool convertDouble(const char* p, const char* end, double& value) {
  const char* q = p;
  if (q != end && *q == '+') ++q;  // from_chars takes '-' but not '+'
  double v;
  const auto r = std::from_chars(q, end, v);
  if (r.ec == std::errc() && r.ptr == end) {
    value = v;
    return true;
  }
  if (r.ec != std::errc::result_out_of_range || r.ptr != end) return false;
  // Out of range: rare, so let strtod tell overflow (an infinity) from underflow.
  const std::string text(p, end);
  const double s = std::strtod(text.c_str(), nullptr);
  if (std::isinf(s)) return false;
  value = s;
  return true;
}

// Exact powers of ten: every one up to 1e22 is a double.
constexpr double exactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t maxExactInt = std::uint64_t{1} << 53;

// The number whose digits, read as a whole number, are digits, with the last decimals of
// them after the point: digits / 10^decimals in one division, which is correctly rounded
// (the value strtod gives) while digits stays below 2^53 and decimals at most 22.
inline double decimalValue(std::uint64_t digits, std::ptrdiff_t decimals, bool negative) {
  const double v = static_cast<double>(digits) / exactPow10[decimals];
  return negative ? -v : v;
}

// The full readers below, apart from the fast paths in front of them.
const char* scanIntFull(const char* p, const char* end, int& value) {
  p = skipSpace(p, end);
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* digits = p;
  // Accumulate as a negative number so that INT_MIN needs no special case; once the
  // magnitude leaves the range of int, keep consuming digits but remember the overflow.
  constexpr long limit = -static_cast<long>(std::numeric_limits<int>::max()) - 1;
  long v = 0;
  bool overflow = false;
  for (; p != end && isDigit(*p); ++p) {
    if (!overflow) {
      v = v * 10 - (*p - '0');
      overflow = v < limit;
    }
  }
  if (p == digits || overflow) return nullptr;
  if (!negative && v == limit) return nullptr;  // +2147483648
  value = static_cast<int>(negative ? v : -v);
  return p;
}

// The usual logger value ("12.345", "-0.071") has no exponent and few digits: its digits
// m and the count f of decimals give the value m / 10^f, and when m and 10^f are both exact
// doubles the one division is correctly rounded, so the result is the one strtod gives.
// Everything else goes through the full conversion.
const char* scanDoubleFull(const char* p, const char* end, double& value) {
  p = skipSpace(p, end);
  const char* start = p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  bool mantissa = false, point = false, exponent = false;
  std::uint64_t digits = 0;  // the mantissa's digits as a whole number, while it stays exact
  int decimals = 0;
  bool exact = true;
  while (p != end) {
    const char c = *p;
    if (c == '.' && !point && !exponent) {
      point = true;
      ++p;
    } else if (isDigit(c)) {
      if (!exponent) {
        if (digits <= maxExactInt / 10)
          digits = digits * 10 + static_cast<unsigned>(c - '0');
        else
          exact = false;
        decimals += point;
      }
      mantissa = true;
      ++p;
    } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
      exponent = true;
      ++p;
      if (p != end && (*p == '+' || *p == '-')) ++p;
    } else {
      break;
    }
  }
  if (!mantissa) return nullptr;
  if (!exponent && exact && digits <= maxExactInt && decimals <= 22) {
    value = decimalValue(digits, decimals, negative);
    return p;
  }
  if (!convertDouble(start, p, value)) return nullptr;
  return p;
}

const char* scanCharFull(const char* p, const char* end, char& c) {
  p = skipSpace(p, end);
  if (p == end) return nullptr;
  c = *p;
  return p + 1;
}

// Fast paths for the forms a logger writes. Each one either gives exactly what the full
// reader gives or hands the token to it untouched, so they only decide how fast, not what.

// Up to 9 digits with no space or sign before them: cannot leave the range of int.
inline const char* readInt(const char* p, const char* end, int& value) {
  const char* q = p;
  int v = 0;
  while (q != end && isDigit(*q) && q - p < 9) v = v * 10 + (*q++ - '0');
  if (q == p || (q != end && isDigit(*q))) return scanIntFull(p, end, value);
  value = v;
  return q;
}

// An optional '-', then digits and at most one '.', 15 digits at most (so below 2^53), not
// followed by an exponent: the exact division of the full reader, taken without its checks.
// A second '.' ends the number in both.
inline const char* readDouble(const char* p, const char* end, double& value) {
  const char* q = p;
  const bool negative = q != end && *q == '-';
  q += negative;
  std::uint64_t digits = 0;
  const char* first = q;
  while (q != end && isDigit(*q)) digits = digits * 10 + static_cast<unsigned>(*q++ - '0');
  std::ptrdiff_t count = q - first, decimals = 0;
  if (q != end && *q == '.') {
    const char* point = ++q;
    while (q != end && isDigit(*q)) digits = digits * 10 + static_cast<unsigned>(*q++ - '0');
    decimals = q - point;
    count += decimals;
  }
  if (count == 0 || count > 15 || (q != end && (*q == 'e' || *q == 'E')))
    return scanDoubleFull(p, end, value);
  value = decimalValue(digits, decimals, negative);
  return q;
}

inline const char* readChar(const char* p, const char* end, char& c) {
  if (p == end || isSpace(*p)) return scanCharFull(p, end, c);
  c = *p;
  return p + 1;
}

inline int digitsAt(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// Whether p starts with "dddd-dd-ddTdd:dd:dd" (20 bytes must be readable: the one after it
// is looked at by the callers), and the fields it holds.
constexpr int stampLength = 19;
inline bool stampForm(const char* p) {
  return isDigit(p[0]) && isDigit(p[1]) && isDigit(p[2]) && isDigit(p[3]) && p[4] == '-' &&
         isDigit(p[5]) && isDigit(p[6]) && p[7] == '-' && isDigit(p[8]) && isDigit(p[9]) &&
         p[10] == 'T' && isDigit(p[11]) && isDigit(p[12]) && p[13] == ':' && isDigit(p[14]) &&
         isDigit(p[15]) && p[16] == ':' && isDigit(p[17]) && isDigit(p[18]);
}
inline void stampFields(const char* p, Stamp& s) {
  s.year = digitsAt(p, 4);
  s.month = digitsAt(p + 5, 2);
  s.day = digitsAt(p + 8, 2);
  s.hour = digitsAt(p + 11, 2);
  s.minute = digitsAt(p + 14, 2);
  s.second = digitsAt(p + 17, 2);
}

// The time stamp as "dddd-dd-ddTdd:dd:dd" followed by anything but a digit: the fields
// the token readers give on it, read at once. nullptr when the line has another form.
inline const char* fixedStamp(const char* p, const char* end, Stamp& s) {
  if (end - p <= stampLength || !stampForm(p) || isDigit(p[stampLength])) return nullptr;
  stampFields(p, s);
  return p + stampLength;
}

// The digits after a '.', added to digits; the position after them. The logger's three
// decimals take one step. A byte that is not a digit must end the run before the end.
inline const char* decimalRun(const char* q, std::uint64_t& digits) {
  if (isDigit(q[0]) && isDigit(q[1]) && isDigit(q[2]) && !isDigit(q[3])) {
    digits = digits * 1000 + static_cast<unsigned>(digitsAt(q, 3));
    return q + 3;
  }
  while (isDigit(*q)) digits = digits * 10 + static_cast<unsigned>(*q++ - '0');
  return q;
}

// The logger's exact form at p: "dddd-dd-ddTdd:dd:dd.d...,G" and one ",[-]digits[.digits]V"
// group per channel, no blanks, at most 15 digits per number. The fields and values are those
// the token readers give on such a line (same digits, same one division); the result is the
// position after the last group, or nullptr on any other form, and the caller reads the line
// again in full. A last byte end[-1] that is neither a digit nor '.' stops every digit run
// and every step past a '.' before the end; a group starts only with three bytes left (",dV"
// at least), so the step past its '-' stays before the end too. A '\n' fails every test, so
// in a block of lines ending with '\n' nothing past the first line's '\n' is read or taken.
inline const char* loggerLine(const char* p, const char* end, int channels, Stamp& s,
                              double* values) {
  if (end - p < stampLength + 4) return nullptr;  // ".d,G" at least
  const char last = end[-1];
  if (isDigit(last) || last == '.' || !stampForm(p) || p[stampLength] != '.') return nullptr;
  const char* q = p + stampLength + 1;
  const char* first = q;
  std::uint64_t digits = 0;
  q = decimalRun(q, digits);
  const std::ptrdiff_t decimals = q - first;
  if (decimals == 0 || decimals > 15 || end - q < 2 || q[0] != ',' || q[1] != 'G') return nullptr;
  stampFields(p, s);
  s.fraction = decimalValue(digits, decimals, false);
  q += 2;
  for (int k = 0; k < channels; ++k) {
    if (end - q < 3 || q[0] != ',') return nullptr;  // ",dV" at least
    ++q;
    const bool negative = *q == '-';
    q += negative;
    digits = 0;
    first = q;
    while (isDigit(*q)) digits = digits * 10 + static_cast<unsigned>(*q++ - '0');
    std::ptrdiff_t count = q - first, places = 0;
    if (*q == '.') {
      const char* point = ++q;
      q = decimalRun(q, digits);
      places = q - point;
      count += places;
    }
    if (count == 0 || count > 15 || *q != 'V') return nullptr;
    ++q;
    values[k] = decimalValue(digits, places, negative);
  }
  return q;
}

}  // namespace

const char* scanInt(const char* p, const char* end, int& value) { return readInt(p, end, value); }

const char* scanDouble(const char* p, const char* end, double& value) {
  return readDouble(p, end, value);
}

const char* scanChar(const char* p, const char* end, char& c) { return readChar(p, end, c); }

const char* scanLoggerLine(const char* p, const char* limit, int channels, Stamp& stamp,
                           double* values) {
  return loggerLine(p, limit, channels, stamp, values);
}

LineKind scanLine(const char* line, std::size_t size, int channels, Stamp& stamp, double* values) {
  const char* p = line;
  const char* const end = line + size;
  if (loggerLine(p, end, channels, stamp, values)) return LineKind::sample;
  char sep[6];
  char marker;
  if (const char* q = fixedStamp(p, end, stamp)) {
    if (!(p = readDouble(q, end, stamp.fraction)) || !(p = readChar(p, end, sep[5])) ||
        !(p = readChar(p, end, marker)) || sep[5] != ',')
      return LineKind::time_error;
  } else {
    if (!(p = readInt(p, end, stamp.year)) || !(p = readChar(p, end, sep[0])) ||
        !(p = readInt(p, end, stamp.month)) || !(p = readChar(p, end, sep[1])) ||
        !(p = readInt(p, end, stamp.day)) || !(p = readChar(p, end, sep[2])) ||
        !(p = readInt(p, end, stamp.hour)) || !(p = readChar(p, end, sep[3])) ||
        !(p = readInt(p, end, stamp.minute)) || !(p = readChar(p, end, sep[4])) ||
        !(p = readInt(p, end, stamp.second)) || !(p = readDouble(p, end, stamp.fraction)) ||
        !(p = readChar(p, end, sep[5])) || !(p = readChar(p, end, marker)))
      return LineKind::time_error;
    if (sep[0] != '-' || sep[1] != '-' || sep[2] != 'T' || sep[3] != ':' || sep[4] != ':' ||
        sep[5] != ',')
      return LineKind::time_error;
  }
  if (marker != 'G') return LineKind::skipped;
  for (int k = 0; k < channels; ++k) {
    char comma, unit;
    if (!(p = readChar(p, end, comma)) || !(p = readDouble(p, end, values[k])) ||
        !(p = readChar(p, end, unit)) || comma != ',' || unit != 'V')
      return LineKind::data_error;
  }
  return LineKind::sample;
}

}  // namespace csv
