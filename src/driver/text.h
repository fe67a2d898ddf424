// Small text helpers of the command line.
#pragma once

#include <sstream>
#include <string>

// True when every character is one of '0'..'9'; the empty string gives true.
bool isDigit(std::string s);

// One T read from the text by formatted stream extraction: leading white space skipped,
// then as much as continues the number. Errors are not reported: nothing to read gives 0,
// an integer beyond the range of T gives its largest (or smallest) value.
template <typename T>
T convert_to(const std::string& text) {
  T value{};
  std::istringstream is(text);
  is >> value;
  return value;
}

// The text of v as the default stream formatting writes it.
template <typename T>
std::string NTS(T v) {
  std::ostringstream os;
  os << v;
  return os.str();
}
