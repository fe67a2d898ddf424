// SVG line plots of one channel over time: labelled time and value axes with grid lines,
// the line drawn as separate pieces wherever samples are undefined. ddf plot writes one as
// a file of its own; ddf report puts them, and small sparklines, into web pages.
#pragma once

#include <string>
#include <vector>

#include "decimate.h"
#include "ticks.h"

namespace ddftool {

// A stretch of time shaded behind the line (a gap in the samples), date values.
struct TimeSpan {
  long from, to;
};

// A stretch of time marked behind the line with a word of its own ("no data set").
struct TimeBand {
  long from, to;
  std::string label;
};

// A value drawn across the plot as a dashed line, with its label (a limit such as "min 11.8"),
// which is placed where the line leaves it clear.
struct ValueMark {
  double at;
  std::string label;
};

struct PlotSpec {
  std::string title;   // top left, e.g. the data set and channel; none when empty
  std::string yLabel;  // value axis, e.g. "U1 [V]"
  long t0 = 0, t1 = 0; // the time range on the axis: first and last slot
  bool timeCaption = true;  // "time: FROM – TO" under the time axis
  std::vector<TimeSpan> shaded;
  std::vector<TimeBand> silence;  // since the last sample of a station that went silent
  std::vector<TimeBand> noData;   // no data set holds these times
  std::vector<ValueMark> marks;   // kept inside the value range
  std::string lineId;  // the id of the line's path in a page, for a second picture of the plot
};

// Size of the picture and of the plot area inside it, in pixels (user units of the SVG).
struct PlotFrame {
  int width, height;
  int left, right, top, bottom;  // margins around the plot area
  int tickFontSize;              // the labels of both axes
  int plotWidth() const { return width - left - right; }
  int plotHeight() const { return height - top - bottom; }

  static PlotFrame file();   // ddf plot's picture: 1000 x 520
  static PlotFrame page();   // a plot of a station page, drawn at the page's width
  static PlotFrame phone();  // the same on a phone: fewer units, so that its text stays large
};

// How the parts are painted: fixed colours for a picture on its own, or class names for a
// picture inside a page whose style sheet paints them (light and dark).
struct PlotLook {
  std::string grid, frame, ink, line, warn, shade, mark;  // whole attributes: ' stroke="#444"'
  std::string silence, noData;  // the bands' fills
  std::string halo;  // a label's outline in the background colour, so that it reads over lines
  bool ownSheet;  // a standalone document: XML declaration, size and a white background
  std::string svgClass;  // the picture's class attribute, empty for none

  static PlotLook file();
  static PlotLook page(const std::string& svgClass = "");
};

// The whole SVG document of ddf plot.
std::string svgPlot(const PlotSpec& spec, const std::vector<PlotPiece>& pieces);
// A plot in any frame and look; label is the accessible name of the picture (for a page).
// With lineFrom, the line is not drawn again: the path spec.lineId, which a picture of the
// same plot in that frame drew, is shown mapped into this frame.
std::string svgChart(const PlotFrame& frame, const PlotLook& look, const PlotSpec& spec,
                     const std::vector<PlotPiece>& pieces, const std::string& label = "",
                     const PlotFrame* lineFrom = nullptr);
// A small line without axes over [t0, t1], width x height, painted for a page, the silence
// since its last sample shaded.
std::string svgSpark(int width, int height, long t0, long t1, const std::vector<PlotPiece>& pieces,
                     const std::vector<TimeBand>& silence, const std::string& label);

// Text made safe for XML and HTML: read as utf8Text reads it (UTF-8, else Latin-1), markup
// characters escaped, control characters (C0, DEL and C1) replaced by '?'.
std::string xmlText(const std::string& s);

}  // namespace ddftool
