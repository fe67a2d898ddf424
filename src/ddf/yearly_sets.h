// The yearly data sets of a station: one data set a calendar year, named BASE_Y with Y the
// year in decimal as the converter writes it ("st/LB_2025", "st/LB_999"). The one home of
// that name for the converter, ddf and the Python module: making it, splitting it, listing
// the years of a base in its folder, and the hint for a base given with its year. Nothing
// here prints.
#pragma once

#include <string>
#include <vector>

#include "dt/dts.h"

namespace ddf_yearly {

// The years a yearly data set can cover whole: the slots of year lastYear end before the
// last date a data set can hold (24.03.4083 02:07:59.999999), those of the year after do not.
constexpr int firstYear = 1;
constexpr int lastYear = 4082;

// The data set of year in base: base + "_" + the year in decimal ("st/LB" 2025: "st/LB_2025").
std::string name(const std::string& base, int year);

// The base and year of a yearly data set's name (given without ".ddf"): true when name is
// name(base, year) for a year firstYear .. lastYear, that is, it ends in "_" and the digits
// of such a year without a leading zero. "st/LB_2025" gives "st/LB" and 2025; "LB_0999",
// "LB_2025a", "LB_9999" and "LB_" are no yearly names.
bool split(const std::string& name, std::string& base, int& year);

struct Year {
  int year;
  std::string name;  // name(base, year), without ".ddf"
};

// The yearly data sets of base in its folder, by year: every entry BASE_Y.ddf of the folder
// whose name splits into base's last part and a year (a header that does not read is listed
// too: its files are still its own). Empty when the folder cannot be read.
std::vector<Year> years(const std::string& base);
// The same into found: 0, or the errno of the folder that could not be read (a missing
// folder holds no data set: 0).
int listYears(const std::string& base, std::vector<Year>& found);

// For a data set name that splits into a base and a year Y: "" when one of the slots from
// start, length of them one every step, begins in calendar year Y; else the words why the
// name does not fit, "its range 01.01.2027 00:00:00.000 .. 31.12.2027 23:59:59.000 lies
// outside 2028", and Y in year. "" for a name that is no yearly name.
std::string rangeOutsideYear(const std::string& name, const DT::date& start, const DT::time& step,
                             long long length, int& year);

// For a base that is itself a yearly data set's name, when that data set's header exists:
// "st/LB_2025.ddf exists: WORD is the name without _YEAR (st/LB)", WORD the program's name
// for the argument ("BASE", "DDF_BASE"); else "".
std::string baseWithYearHint(const std::string& base, const std::string& word);

// For a base given with the header's extension ("st/LB.ddf", whose years would be
// "st/LB.ddf_2025"): "WORD is the name without .ddf (st/LB)"; else "".
std::string baseWithExtensionHint(const std::string& base, const std::string& word);

}  // namespace ddf_yearly
