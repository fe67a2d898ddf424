// What ddf check and ddf report share of the command line and the words: the options that set
// HealthOptions and the summary line of a station's health.
#pragma once

#include <string>
#include <vector>

#include "cli.h"
#include "health.h"

namespace ddftool {

// The options of ddf check that set HealthOptions (--max-age, --days, --max-gaps, --min,
// --max, --stuck, --now), for every command that judges a station the same way.
std::vector<OptSpec> healthSpecs();
// Reads them from a scanned command line; now defaults to the wall clock. False with a
// one-line message on a bad value.
bool readHealthOptions(const Args& a, HealthOptions& o, std::string& err);

// The one line a monitoring plugin prints first: the state, this year's data set, the age of
// the newest sample and the gaps, then every other finding, worst first:
// "DDF OK - LB_2025: last sample 4 min ago, 0 gaps in 7 d".
std::string summaryLine(const Health& h);

}  // namespace ddftool
