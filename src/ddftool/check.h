// What ddf check and ddf report share of the command line and the words: the options that set
// HealthOptions and the summary line of a station's health; and check's report forms.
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

// The report in each --format (check_out.cpp). The text: the summary line, " | " and the
// performance data, then a line per channel. The metrics: every series labelled with the
// station, a channel's with channel, name and unit; the data sets in ddf_dataset_info.
std::string textReport(const Health& h, const HealthOptions& o);
std::string prometheusReport(const Health& h);
std::string jsonReport(const Health& h);
// The performance data of the summary line, as monitoring plugins write it:
// "age=240s;;7200;0 gaps=0;0;;0 'Batt'=12.1;11.8:;;".
std::string perfData(const Health& h, const HealthOptions& o);
// A line of the text form: control characters escaped (terminalText), UTF-8 (see
// utf8Text), a '|' in it, which would start the performance data, made '/'.
std::string textLine(const std::string& s);
// The report of a check that could not be made: line ("DDF UNKNOWN - ...") in format, with
// ddf_check_status 3 for prometheus (station's label where it is known).
std::string unknownReport(const std::string& format, const std::string& station, const std::string& line);

}  // namespace ddftool
