// SVG line plot of one channel over time: labelled time and value axes with grid lines,
// the line drawn as separate pieces wherever samples are undefined.
#pragma once

#include <string>
#include <vector>

namespace ddftool {

// A point of the line: t a date value (microseconds since 01.03.0000), v a value.
struct PlotPoint {
  long t;
  double v;
};

// A piece of line without gaps; pieces are drawn unconnected.
using PlotPiece = std::vector<PlotPoint>;

struct PlotSpec {
  std::string title;   // top left, e.g. the data set and channel
  std::string yLabel;  // value axis, e.g. "U1 [V]"
  long t0 = 0, t1 = 0; // the time range on the axis: first and last slot
};

// Size of the picture and of the plot area inside it, in pixels.
struct PlotFrame {
  static constexpr int width = 1000, height = 520;
  static constexpr int left = 90, right = 25, top = 50, bottom = 75;
  static constexpr int plotWidth = width - left - right;
  static constexpr int plotHeight = height - top - bottom;
  static constexpr int tickFontSize = 12;  // the labels of both axes
};

// The whole SVG document.
std::string svgPlot(const PlotSpec& spec, const std::vector<PlotPiece>& pieces);

// Tick positions and labels of an axis (exposed for tests).
struct Tick {
  double at;  // value, or date value for the time axis
  std::string label;
};
// Value ticks: steps of 1, 2 or 5 times a power of ten, about 5 to 10 of them over [lo, hi].
std::vector<Tick> valueTicks(double lo, double hi);
// Time ticks over [t0, t1]: whole seconds, minutes, hours, days, months or years, at most
// about 10 of them, labelled in the unit of their step.
std::vector<Tick> timeTicks(long t0, long t1);

// Text made safe for XML: markup characters escaped, control characters and bytes that are
// not UTF-8 replaced by '?'.
std::string xmlText(const std::string& s);

}  // namespace ddftool
