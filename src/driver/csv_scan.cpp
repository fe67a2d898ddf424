#include "csv_scan.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace csv {
namespace {

inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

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

}  // namespace

const char* scanInt(const char* p, const char* end, int& value) {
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
const char* scanDouble(const char* p, const char* end, double& value) {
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
    const double v = static_cast<double>(digits) / exactPow10[decimals];
    value = negative ? -v : v;
    return p;
  }
  if (!convertDouble(start, p, value)) return nullptr;
  return p;
}

const char* scanChar(const char* p, const char* end, char& c) {
  p = skipSpace(p, end);
  if (p == end) return nullptr;
  c = *p;
  return p + 1;
}

LineKind scanLine(const char* line, std::size_t size, int channels, Stamp& stamp, double* values) {
  const char* p = line;
  const char* const end = line + size;
  char sep[6];
  char marker;
  if (!(p = scanInt(p, end, stamp.year)) || !(p = scanChar(p, end, sep[0])) ||
      !(p = scanInt(p, end, stamp.month)) || !(p = scanChar(p, end, sep[1])) ||
      !(p = scanInt(p, end, stamp.day)) || !(p = scanChar(p, end, sep[2])) ||
      !(p = scanInt(p, end, stamp.hour)) || !(p = scanChar(p, end, sep[3])) ||
      !(p = scanInt(p, end, stamp.minute)) || !(p = scanChar(p, end, sep[4])) ||
      !(p = scanInt(p, end, stamp.second)) || !(p = scanDouble(p, end, stamp.fraction)) ||
      !(p = scanChar(p, end, sep[5])) || !(p = scanChar(p, end, marker)))
    return LineKind::time_error;
  if (sep[0] != '-' || sep[1] != '-' || sep[2] != 'T' || sep[3] != ':' || sep[4] != ':' ||
      sep[5] != ',')
    return LineKind::time_error;
  if (marker != 'G') return LineKind::skipped;
  for (int k = 0; k < channels; ++k) {
    char comma, unit;
    if (!(p = scanChar(p, end, comma)) || !(p = scanDouble(p, end, values[k])) ||
        !(p = scanChar(p, end, unit)) || comma != ',' || unit != 'V')
      return LineKind::data_error;
  }
  return LineKind::sample;
}

}  // namespace csv
