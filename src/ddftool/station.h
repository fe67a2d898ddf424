// One station over a window of time for its page: the health that ddf check tells (health.h)
// and, from the same single reading of the window, each channel's line reduced to a plot's
// width, its minimum, mean and maximum, and how many samples passed each limit.
#pragma once

#include <string>
#include <vector>

#include "dataset.h"
#include "decimate.h"
#include "health.h"
#include "svg.h"

namespace ddftool {

struct ChannelView {
  int number = 0;
  std::string name, unit;
  bool drawable = true;            // false for a "txt" channel: no samples
  ValueWriter writer;              // the value texts of ddf dump
  std::string problem;             // why the channel could not be read; empty when it could
  long long defined = 0;  // the last value and the undefined share are the health's
  double min = 0, max = 0, sum = 0;
  struct Breach {
    Limit limit;
    long long count = 0;  // samples of the window past the limit
  };
  std::vector<Breach> breaches;
  std::vector<PlotPiece> line;

  explicit ChannelView(const chan& c);
};

struct StationView {
  std::string base, name;  // the base name as given and its last part (the page's name)
  Health health;           // state, summary, problems, gaps, last sample
  std::string site, latitude, longitude, height, comment;  // of the newest data set
  long t0 = 0, t1 = 0, step = 0;  // the window, the newest data set's sampling
  int decimals = 3;               // of its time stamps
  std::vector<ChannelView> channels;
  std::string sparkName;          // the channel of the sparkline; empty when none
  std::vector<PlotPiece> spark;
  // Marked on every plot: the silence of a station whose newest sample is older than
  // --max-age (from that sample to the window's end, the whole window when it holds none),
  // and the stretches of the window that no data set holds.
  std::vector<TimeBand> silence, noDataSet;
  std::vector<TimeSpan> held;     // the stretches the data sets read hold, in order
};

struct StationOptions {
  HealthOptions health;
  std::string spark;  // the sparkline's channel (a word ddf_pick reads); empty: the first
  int columns = 560;  // pixel columns of a channel's plot
  int sparkColumns = 120;
};

StationView readStation(const std::string& base, const StationOptions& o);

// The length of a gap: "40 s", "12 min 5 s", "1 h 30 min", "2 d 3 h".
std::string gapLength(long us);

}  // namespace ddftool
