// What the channel tests share: NaN, the library's undefined value and a channel made from a
// header section.
#pragma once

#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "ddf/ddf.h"

namespace chantest {

inline const double nan = std::numeric_limits<double>::quiet_NaN();
inline const double undef = UNDEF::Undef;

// A channel of a header section, as the header reader makes it.
inline std::unique_ptr<chan> fromSection(const std::string& dir, const std::string& section, int mode) {
  std::istringstream is(section + "[");
  return std::make_unique<chan>(is, dir, mode);
}

}  // namespace chantest
