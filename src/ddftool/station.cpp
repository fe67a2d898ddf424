// A station's page data: checkHealth reads the window once and hands every block it reads
// to the sink here, which draws and counts.
#include "station.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "check.h"
#include "ddf/ddf.h"
#include "ddf/pick.h"

namespace ddftool {

namespace {

// Dates and spans are long counts of microseconds.
constexpr long second = 1000000L;
constexpr long minute = 60 * second;
constexpr long hour = 60 * minute;
constexpr long day = 24 * hour;

// Collects one reading of the window into st. The order matters: begin supplies the limits before
// any view is made, dataSet opens a part, block feeds it, and endPart closes it.
class PageSink : public SampleSink {
 public:
  PageSink(StationView& st, const StationOptions& o) : st(st), o(o) {}

  // The channels the limits and --spark name, as the health picked them in the newest set.
  void begin(const iddf& newest, const Health& h) override {
    limits = h.limits;
    if (o.spark.empty()) return;
    // A name that matches no channel leaves sparkNumber at -1 and sparkName empty, so no sparkline
    // is drawn; view picks a channel itself only when o.spark is empty.
    const int i = ddf_pick::channelIndex(newest, o.spark);
    if (i < 0) return;
    const chan& c = *newest.Chan(i);
    sparkNumber = c.Channel();
    st.sparkName = c.Name().empty() ? "channel " + std::to_string(c.Channel()) : c.Name();
  }

  void dataSet(const iddf& set, long long lo, long long hi) override {
    // The previous part's decimators must be emptied into the lines before new ones are made,
    // which keeps the pieces in order.
    endPart();
    st.site = set.Site();
    st.latitude = set.Latitude();
    st.longitude = set.Longitude();
    st.height = set.Height();
    st.comment = set.Comment();
    st.step = static_cast<long>(set.Sampling());
    st.decimals = stampDecimals(set);
    // This part's share of the plot's columns.
    start = set.Date().Value();
    // Slots lo to hi are both included, so the end is the start of slot hi + 1: with a step of 60
    // s, slots 0 to 1439 hold exactly one day.
    st.held.push_back({start + static_cast<long>(lo) * st.step, start + static_cast<long>(hi + 1) * st.step});
    const double span = static_cast<double>(std::max(1L, st.t1 - st.t0));
    // One full day in a window of 7 gets 1/7 of the width: 80 of 560 columns, and 17 of 120 for
    // the sparkline. Even the shortest part keeps one column.
    const double share = static_cast<double>((hi - lo + 1) * st.step) / span;
    const int columns = std::max(1, static_cast<int>(std::lround(o.columns * share)));
    const int sparkColumns = std::max(1, static_cast<int>(std::lround(o.sparkColumns * share)));
    for (const int i : ddf_pick::shown(set)) {
      const chan& c = *set.Chan(i);
      ChannelView& v = view(c);
      v.name = c.Name();  // the newest data set's names win
      v.unit = c.Unit();
      v.drawable = ddf_code::sampled(c.Code());
      v.writer = ValueWriter(c);
      decs.emplace_back(c.Channel(), Decimator(start, st.step, lo, hi, columns));
    }
    spark = std::make_unique<Decimator>(start, st.step, lo, hi, sparkColumns);
  }

  void block(const chan& c, long long first, const double* x, int n, int status) override {
    ChannelView& v = view(c);
    // The first read failure is final for a channel: later blocks are ignored, and what was
    // counted before it stays.
    if (!v.problem.empty()) return;
    if (status > 0) {
      const int e = c.SysError();
      v.problem = "cannot read channel " + std::to_string(v.number) + " (" + c.Path() + "): " +
                  ddf_status::text(status) + (e != 0 ? std::string(": ") + std::strerror(e) : "");
      return;
    }
    long long defined = 0;
    double lo = HUGE_VAL, hi = -HUGE_VAL, sum = 0;
    for (int j = 0; j < n; ++j) {
      const double y = x[j];
      if (!UNDEF::isValid(y)) continue;
      ++defined;
      sum += y;
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    }
    // This runs before the return for blocks without defined values, so the decimators are given
    // undefined stretches too.
    for (auto& d : decs) {
      if (d.first == v.number) d.second.add(first, x, n);
    }
    if (spark && sparkNumber == v.number) spark->add(first, x, n);
    if (defined == 0) return;
    for (ChannelView::Breach& b : v.breaches) {
      const double limit = b.limit.value;
      // The block's extremes decide whether a second pass is needed. A sample equal to the limit
      // does not count: an upper limit of 30 skips a block whose maximum is 30.
      if (b.limit.upper ? !(hi > limit) : !(lo < limit)) continue;  // none in this block
      for (int j = 0; j < n; ++j) {
        if (UNDEF::isValid(x[j]) && (b.limit.upper ? x[j] > limit : x[j] < limit)) ++b.count;
      }
    }
    // The fields start at 0, so the first defined block replaces them; otherwise values of 5 to 8
    // would show a minimum of 0. Hence v.defined grows only after both are set.
    v.min = v.defined > 0 ? std::min(v.min, lo) : lo;
    v.max = v.defined > 0 ? std::max(v.max, hi) : hi;
    v.defined += defined;
    v.sum += sum;
  }

  // The pieces of the part read last go to their channels.
  void endPart() {
    for (auto& d : decs) {
      std::vector<PlotPiece> line = d.second.finish();
      // The search always succeeds, because dataSet makes the view before its decimator and views
      // are never removed.
      ChannelView& v = *std::find_if(st.channels.begin(), st.channels.end(),
                                     [&](const ChannelView& c) { return c.number == d.first; });
      std::move(line.begin(), line.end(), std::back_inserter(v.line));
    }
    decs.clear();
    if (spark) {
      std::vector<PlotPiece> s = spark->finish();
      std::move(s.begin(), s.end(), std::back_inserter(st.spark));
      spark.reset();
    }
  }

 private:
  // Finds a channel's view by number or adds it. Adding may move the vector's elements, so a
  // reference must not be kept across another call; decs therefore holds numbers.
  ChannelView& view(const chan& c) {
    for (ChannelView& v : st.channels) {
      if (v.number == c.Channel()) return v;
    }
    st.channels.emplace_back(c);
    ChannelView& v = st.channels.back();
    for (const LimitHealth& l : limits) {
      if (l.number == v.number) v.breaches.push_back({l.limit, 0});
    }
    if (sparkNumber < 0 && o.spark.empty() && v.drawable) {
      sparkNumber = v.number;
      st.sparkName = v.name.empty() ? "channel " + std::to_string(v.number) : v.name;
    }
    return v;
  }

  StationView& st;
  const StationOptions& o;
  std::vector<LimitHealth> limits;
  std::vector<std::pair<int, Decimator>> decs;
  std::unique_ptr<Decimator> spark;
  int sparkNumber = -1;
  long start = 0;  // the date of slot 0 of the data set being read
};

// The silence and the stretches without a data set, from what was read.
void markSilence(StationView& st, const HealthOptions& o) {
  const Health& h = st.health;
  if (h.hasLast && h.ageSeconds * second > static_cast<double>(static_cast<long>(o.maxAge))) {
    // A last sample older than the window would start the band left of the plot, so it begins at
    // t0 at the earliest.
    st.silence.push_back({std::max(st.t0, h.last.Value()), st.t1, "no sample for " + spanText(h.ageSeconds)});
  } else if (!h.hasLast && !h.read.empty()) {
    st.silence.push_back({st.t0, st.t1, "no sample in the window"});
  }
  long at = st.t0;
  // The variable at is the end of what is covered so far, so overlaps leave no false gap: in a
  // window 0 to 10, spans 2 to 5 and 4 to 8 give the bands 0 to 2 and 8 to 10.
  for (const TimeSpan& p : st.held) {
    if (p.from > at) st.noDataSet.push_back({at, std::min(p.from, st.t1), "no data set"});
    at = std::max(at, p.to);
  }
  if (at < st.t1) st.noDataSet.push_back({at, st.t1, "no data set"});
}

}  // namespace

ChannelView::ChannelView(const chan& c)
    : number(c.Channel()), name(c.Name()), unit(c.Unit()), drawable(ddf_code::sampled(c.Code())), writer(c) {}

namespace {

StationView readStationOnce(const std::string& base, const StationOptions& o) {
  StationView st;
  st.base = base;
  st.name = base.substr(base.find_last_of('/') + 1);
  st.t1 = o.health.now.Value();
  st.t0 = st.t1 - o.health.days * day;
  PageSink sink(st, o);
  st.health = checkHealth(base, o.health, &sink);
  st.health.summary = summaryLine(st.health);
  // dataSet closes only the part before it, so the last one has to be closed here.
  sink.endPart();
  markSilence(st, o.health);
  return st;
}

}  // namespace

StationView readStation(const std::string& base, const StationOptions& o) {
  StationView st = readStationOnce(base, o);
  // Each retry starts from an empty view, so nothing is counted twice. When the retries run out,
  // the last reading is returned even if madeAnew is still set.
  for (int again = 0; st.health.madeAnew && again < readsAgainWhenMadeAnew; ++again) st = readStationOnce(base, o);
  return st;
}

// From a minute up, two units are shown and the rest is dropped, not rounded: 3725 s gives "1 h 2
// min". A second unit of zero is left out.
std::string gapLength(long us) {
  if (us < minute) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", static_cast<double>(us) / second);
    return buf;
  }
  if (us < hour) {
    const long s = us % minute / second;
    return std::to_string(us / minute) + " min" + (s != 0 ? " " + std::to_string(s) + " s" : "");
  }
  if (us < day) {
    const long m = us % hour / minute;
    return std::to_string(us / hour) + " h" + (m != 0 ? " " + std::to_string(m) + " min" : "");
  }
  const long h = us % day / hour;
  return std::to_string(us / day) + " d" + (h != 0 ? " " + std::to_string(h) + " h" : "");
}

}  // namespace ddftool
