// Scanner for one line of a logger CSV file.
//
// Every field is read with the rules of formatted stream extraction in the classic locale
// (std::istream >> with skipws, as libstdc++ implements it), but as a plain pass over the
// bytes of the line: white space (' ', '\t', '\n', '\v', '\f', '\r') is skipped before every
// field, and the end of the line is the end of the input. A sample line reads
//
//   2025-03-05T14:07:09.250,G,12.345V,-0.071V
//
// year '-' month '-' day 'T' hour ':' minute ':' second, the fraction of the second as a
// double, ',' and the marker; then, on a line marked 'G', one ',' value 'V' group per channel.
// Anything after the last group is ignored.
#pragma once

#include <cstddef>

#include "dt/stamp.h"

namespace csv {

// Token readers. Each skips white space, reads one token starting at p (end is one past the
// last byte) and returns the position after it, or nullptr when the extraction fails.

// Optional sign and decimal digits; a value outside the range of int fails.
const char* scanInt(const char* p, const char* end, int& value);
// Optional sign, digits with at most one '.', then optionally 'e' or 'E', an optional sign
// and digits. The collected text must be a whole number ("1e", "1e+", "." and "-" fail);
// a value beyond the range of double fails, one that underflows gives 0 or a subnormal.
// No hexadecimal, infinity or NaN forms.
const char* scanDouble(const char* p, const char* end, double& value);
// Any one byte.
const char* scanChar(const char* p, const char* end, char& c);

// Fields of the time stamp as the line gives them; they are not range-checked here.
using Stamp = DT::Stamp;

enum class LineKind {
  sample,      // stamp and values[0 .. channels-1] are filled
  skipped,     // well-formed time stamp, marker other than 'G'
  time_error,  // a time stamp field or the marker is missing or malformed
  data_error,  // a value group is missing or malformed
};

// Largest channel count a line is read with.
constexpr int max_channels = 6;

// The fewest bytes of a sample line of channels values, without its line end:
// "0-0-0T0:0:0.0,G" and ",0V" per value. The readers size their room and blocks by it.
constexpr std::size_t shortestSampleLine(int channels) {
  return 15 + 3 * static_cast<std::size_t>(channels);
}

// Scans the line [line, line + size) (without its '\n') for channels value groups,
// 1 <= channels <= max_channels. values needs room for channels entries.
LineKind scanLine(const char* line, std::size_t size, int channels, Stamp& stamp, double* values);

// The common case of scanLine, read in place in a block of whole lines [p, limit) whose last
// byte limit[-1] is '\n'; the line at p ends at the first '\n'. When that line is a sample
// line in the logger's exact form (no blanks, "dddd-dd-ddTdd:dd:dd" and a fraction, 'G', then
// ",[-]digits[.digits]V" groups of at most 15 digits), fills stamp and values as scanLine
// does and returns the position after the last group read; the rest of the line is ignored.
// Otherwise returns nullptr, and scanLine on the line decides. Reads nothing past the line's
// '\n', so no line end needs to be found first.
const char* scanLoggerLine(const char* p, const char* limit, int channels, Stamp& stamp,
                           double* values);

}  // namespace csv
