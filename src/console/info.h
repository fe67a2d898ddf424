// The program banner.
#pragma once

#include <sstream>
#include <string>

// Owner notice on the banner's second line.
inline constexpr const char* OwnerNotice = "(c) the tarvimox developers";

// Five lines: hyphens, name with version and owner notice, date of last modification,
// author, hyphens. No line end after the last line; the caller adds it after colouring.
// The arguments are written with the stream's default formatting.
template <typename T>
std::string Info(const T& version, const T& lastModDate, const T& author) {
  const std::string rule(42, '-');
  std::ostringstream os;
  os << rule << '\n'
     << "tarvimox, v. " << version << ", " << OwnerNotice << '\n'
     << "Last modification: " << lastModDate << '\n'
     << "Author: " << author << '\n'
     << rule;
  return os.str();
}
