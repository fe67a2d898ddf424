// Min/max per pixel column.
#include "decimate.h"

#include <algorithm>

#include "ddf/undef.h"

namespace ddftool {

Decimator::Decimator(long start, long step, long long lo, long long hi, int columns)
    : start(start), step(step), lo(lo), n(hi - lo + 1), columns(columns), perSample(n <= 2LL * columns) {}

void Decimator::add(long long firstSlot, const double* values, int count_) {
  const long long end = firstSlot + count_;
  if (perSample) {
    for (long long i = firstSlot; i < end; ++i) {
      const double v = values[i - firstSlot];
      if (UNDEF::isValid(v)) {
        point(start + i * step, v);
      } else {
        gap();
      }
    }
    return;
  }
  // Column c holds the slots lo + ceil(c n / columns) up to one before lo + ceil((c + 1) n /
  // columns): the slots i with (i - lo) columns / n == c.
  for (long long i = firstSlot; i < end;) {
    if (col < 0 || i >= colEnd) {
      endColumn();
      col = (i - lo) * columns / n;
      colEnd = lo + ((col + 1) * n + columns - 1) / columns;
    }
    const long long stop = std::min(colEnd, end);
    for (; i < stop; ++i) {
      const double v = values[i - firstSlot];
      if (!UNDEF::isValid(v)) continue;
      if (count == 0) first = v, minV = maxV = v, minAt = maxAt = i;
      if (v < minV) minV = v, minAt = i;
      if (v > maxV) maxV = v, maxAt = i;
      last = v;
      ++count;
    }
  }
}

std::vector<PlotPiece> Decimator::finish() {
  endColumn();
  gap();
  return std::move(pieces);
}

void Decimator::point(long t, double v) {
  if (!open) pieces.emplace_back(), open = true;
  PlotPiece& p = pieces.back();
  if (!p.empty() && p.back().t == t && p.back().v == v) return;
  p.push_back({t, v});
}

// One column: entry value, the extremes in the order they came, exit value, all at the
// column's middle; a column without a defined sample is a gap.
void Decimator::endColumn() {
  if (col < 0) return;
  if (count == 0) {
    gap();
  } else {
    const long long a = lo + (col * n + columns - 1) / columns;  // first slot of the column
    const long long b = colEnd;                                   // one past its last
    const long t = start + static_cast<long>((a + b - 1) / 2) * step;
    point(t, first);
    point(t, minAt <= maxAt ? minV : maxV);
    point(t, minAt <= maxAt ? maxV : minV);
    point(t, last);
  }
  count = 0;
}

}  // namespace ddftool
