// One station over a window of time: the yearly data sets BASE_Y that the window touches
// (across New Year), read through the library's read side (headers and data files opened
// for reading, no lock taken, nothing written) into what a station page shows: each
// channel's line reduced to a plot's width, its numbers, the gaps and the state.
#pragma once

#include <string>
#include <vector>

#include "dataset.h"
#include "decimate.h"

namespace ddftool {

// The states of monitoring plugins, in their exit status order.
enum class State { ok = 0, warning = 1, critical = 2, unknown = 3 };
const char* stateName(State s);  // "OK", "WARNING", "CRITICAL", "UNKNOWN"

// A limit of --min or --max: samples of the channel (number or name) below (or above) value
// are breaches.
struct Limit {
  std::string channel;
  double value;
  bool below;  // --min
};

struct StationOptions {
  long now = 0;             // date value: the window's end, the ages' reference
  int days = 7;             // the window's length
  long maxAge = 0;          // microseconds: an older last sample is CRITICAL
  std::vector<Limit> limits;
  std::string spark;        // the sparkline's channel (number or name); empty: the first
  int columns = 560;        // pixel columns of a channel plot
  int sparkColumns = 120;
};

struct ChannelView {
  explicit ChannelView(const chan& c);

  int number;
  std::string name, unit;
  bool drawable;          // false for a "txt" channel: no samples
  ValueWriter writer;     // the value texts of ddf dump
  std::string problem;    // why the channel could not be read; empty when it could
  long long slots = 0, defined = 0;
  double min = 0, max = 0, sum = 0;
  long lastAt = 0;        // the newest defined sample and its date (when defined > 0)
  double last = 0;
  struct Breach {
    Limit limit;
    long long count = 0;
  };
  std::vector<Breach> breaches;
  std::vector<PlotPiece> line;
};

// Slots undefined on every channel between two defined ones: from the first such slot up to
// the next defined one.
struct Gap {
  long from, to;
};

struct StationView {
  std::string base, name;  // the base name as given and its last part (the page's name)
  std::vector<std::string> sets;  // the data sets read, oldest first
  std::string site, latitude, longitude, height, comment;  // of the newest
  long t0 = 0, t1 = 0, step = 0;  // the window and the newest data set's sampling
  int decimals = 3;               // of the time stamps
  std::vector<ChannelView> channels;
  std::vector<Gap> gaps;
  bool hasLast = false;
  long lastAt = 0;  // the newest defined sample of any channel
  std::string sparkName;
  std::vector<PlotPiece> spark;
  State state = State::unknown;
  std::string summary;  // one line: "DDF OK - LB_2025: last sample 4 min ago, 0 gaps in 7 d"
  std::vector<std::string> problems;  // why the state is UNKNOWN
};

StationView readStation(const std::string& base, const StationOptions& o);

// The system clock as a date value: the local wall clock, as a logger keeps it.
long systemNow();
// An age in words: "12 s", "4 min", "3 h", "5 d".
std::string ageText(long us);
// A span in words for gap lengths: "40 s", "12 min", "1 h 5 min", "2 d 3 h".
std::string spanText(long us);

}  // namespace ddftool
