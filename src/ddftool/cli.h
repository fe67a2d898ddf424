// Command-line pieces shared by the subcommands of `ddf`: the option scanner and the readers
// of numbers, dates, spans and channel lists. Every reader returns false and fills a one-line
// message on a bad value; nothing here prints.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dt/dts.h"

namespace ddftool {

// Exit statuses of the program.
enum Exit {
  exitOk = 0,     // done
  exitFail = 1,   // a data set or file could not be read or written
  exitUsage = 2,  // a bad command line: unknown option, missing or bad value
};

// One option a subcommand accepts: its name with the dashes ("--year", "-o"), whether a
// value follows it and whether it may be given more than once.
struct OptSpec {
  const char* name;
  bool takesValue;
  bool repeats = false;
};

// A scanned command line: the positional words in order, and the value of every option
// given (an empty value for the flags).
struct Args {
  std::vector<std::string> words;
  std::map<std::string, std::string> opts;                 // the last value of each
  std::map<std::string, std::vector<std::string>> lists;  // every value, in order
  bool help = false;  // --help or -h was given

  bool has(const std::string& name) const { return opts.count(name) != 0; }
  const std::string& get(const std::string& name) const { return opts.at(name); }
  // Every value of an option, in the order given; empty when it was not given.
  std::vector<std::string> all(const std::string& name) const {
    const auto it = lists.find(name);
    return it == lists.end() ? std::vector<std::string>{} : it->second;
  }
};

// Scans argv[first .. argc-1]. "--name=value" and "--name value" both give a value; "--"
// ends the options. Fails on an unknown option, a missing value or an option given twice
// that does not repeat, with the first of them in err; out then still holds every other
// option and word (an unknown option is passed over alone).
bool scanArgs(int argc, char** argv, int first, const std::vector<OptSpec>& specs, Args& out,
              std::string& err);

// A decimal integer, optional sign, no blanks, within [lo, hi].
bool readInt(const std::string& text, long long lo, long long hi, long long& v, std::string& err);

// A finite decimal number ("0.5", "-1e-3"), no blanks; nonzero when nonzero is set.
bool readReal(const std::string& text, bool nonzero, double& v, std::string& err);

// A date as DT::readDate reads it: the logger's time stamp form ("2025-03-05T14:07:09.250",
// fraction optional), the library's date text ("5.3.2025 14:07:09.250", "5 mar 2025
// 14:07:09"), and their short forms ("2025-06-10", "2025-06-10T06:00", "10.06.2025 06:00").
bool readDate(const std::string& text, DT::date& d, std::string& err);

// A span in span text ("1s", "10s", "1m 30s"), greater than zero.
bool readSpan(const std::string& text, DT::time& t, std::string& err);

// A comma-separated list of channel numbers ("1,3,2"), each in [0, INT_MAX], no repeats.
bool readChannels(const std::string& text, std::vector<int>& channels, std::string& err);

// Splits at commas; "a,,b" gives an empty middle item.
std::vector<std::string> splitCommas(const std::string& text);

// Quotes a user's text for a message: 'text'.
std::string quoted(const std::string& text);

}  // namespace ddftool
