// The clocks `ddf` reads: the local wall clock as a date (the loggers' times have no zone),
// the Unix time of such a date, and the real time in seconds.
#pragma once

#include "dt/dts.h"

namespace ddftool {

// The wall clock now, in the local time zone, as a date.
DT::date wallClockNow();
// Seconds since 1970 of a wall-clock date in the local time zone (the Unix time of a sample).
double unixSeconds(const DT::date& wall);
// Seconds since 1970 now.
double realNowSeconds();

}  // namespace ddftool
