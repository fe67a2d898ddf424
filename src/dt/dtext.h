// Helpers shared by the date and the span text code; not part of the public interface.
#pragma once

#include <climits>
#include <istream>
#include <string>

#include "text_chars.h"

namespace DT {
namespace detail {

using chars::isDigit;
using chars::isSpace;
using chars::toUpper;

// Reads the run of digits at t[p], moving p past it; value = value * 10 + digit, count = digits
// in the run (value 0 for none). False when the value does not fit an int (p is then past
// the run and value is not to be used).
inline bool digitRun(const char* t, int& p, int& value, int& count) {
  long v = 0;
  int n = 0;
  for (; isDigit(t[p]); ++p, ++n)
    if (v <= INT_MAX) v = v * 10 + (t[p] - '0');  // stays far below LONG_MAX
  value = v <= INT_MAX ? static_cast<int>(v) : 0;
  count = n;
  return v <= INT_MAX;
}

// Collects the characters up to the next '}' (left in the stream) into s. False when the
// stream ends or fails first.
bool readToBrace(std::istream& is, std::string& s);

// Stream extraction of a date or a span: the text up to the next '}' goes to set(). A rejected
// text, or the end of the stream before a '}', leaves the default value (undefined date, span
// 0) and the stream's state badbit alone.
template <class T>
std::istream& extractBraced(std::istream& is, T& v) {
  std::string s;
  const bool closed = readToBrace(is, s);
  if (!closed) v = T();
  if (!closed || !v.set(s)) is.clear(std::ios::badbit);
  return is;
}

}  // namespace detail
}  // namespace DT
