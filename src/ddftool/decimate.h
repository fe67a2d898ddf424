// A channel's line reduced to the width of a picture: a range of slots fed in order becomes
// pieces of line, sample by sample when there are at most two slots per pixel column, else
// the first, smallest, largest and last value of each column, so that a lone spike in a
// year of one-second samples still shows. A column (or a slot) without any defined sample
// breaks the line.
#pragma once

#include <vector>

namespace ddftool {

// A point of the line: t a date value (microseconds since 01.03.0000), v a value.
struct PlotPoint {
  long t;
  double v;
};

// A piece of line without gaps; pieces are drawn unconnected.
using PlotPiece = std::vector<PlotPoint>;

class Decimator {
 public:
  // Slots lo .. hi (both included) of a data set whose slot 0 lies at date value start,
  // step microseconds apart, drawn over columns pixel columns.
  Decimator(long start, long step, long long lo, long long hi, int columns);

  // The values of count consecutive slots from slot first on, in order after the ones
  // fed before.
  void add(long long first, const double* values, int count);
  // The pieces of line; the Decimator is spent.
  std::vector<PlotPiece> finish();

 private:
  void point(long t, double v);
  void gap() { open = false; }
  void endColumn();

  const long start, step;
  const long long lo, n;
  const int columns;
  const bool perSample;
  std::vector<PlotPiece> pieces;
  bool open = false;
  long long col = -1, colEnd = 0;  // the column being filled and one past its last slot
  long long count = 0, minAt = 0, maxAt = 0;
  double first = 0, last = 0, minV = 0, maxV = 0;
};

}  // namespace ddftool
