// Tick positions and labels of a plot's axes.
#pragma once

#include <string>
#include <vector>

namespace ddftool {

struct Tick {
  double at;  // value, or date value for the time axis
  std::string label;
};

// Value ticks: steps of 1, 2 or 5 times a power of ten, about 5 to 10 of them over [lo, hi].
std::vector<Tick> valueTicks(double lo, double hi);
// Time ticks over [t0, t1] (date values, microseconds since 01.03.0000): whole seconds,
// minutes, hours, days, months or years, the finest step that makes at most about most + 1 of
// them, labelled in the unit of their step.
std::vector<Tick> timeTicks(long t0, long t1, int most = 9);

}  // namespace ddftool
