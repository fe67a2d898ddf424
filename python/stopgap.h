// What this module needs from the DDF library that the library does not offer yet: the text
// of a status code and the arithmetic between dates and sample slots. Kept together in this
// one place, so that each can give way to the library's own version.
#pragma once

#include <string>

#include "ddf.h"

namespace pyddf {

// What a status code of a data set or a channel means ("header file missing or unreadable").
std::string statusText(int status);

// The date of slot index: start + index * sampling; undefined beyond the date range.
DT::date slotDate(const iddf& h, long long index);

// The first slot at or after d: ceil((d - start) / sampling). May lie outside the data set.
long long slotAtOrAfter(const iddf& h, const DT::date& d);

}  // namespace pyddf
