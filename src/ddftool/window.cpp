#include "window.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include "dataset.h"
#include "ddf/ddf.h"
#include "ddf/pick.h"
#include "ddf/wide_loops.h"
#include "escape.h"

namespace ddftool {

namespace {

constexpr long usPerSec = 1000000;
constexpr int chunk = 1 << 16;

// The slot walk: gaps carried from one data set to the next, channels by number.
class Walk {
 public:
  Walk(Health& h, SampleSink* sink) : h(h), sink(sink) {}

  // Reads slots lo .. hi of set, which follows the data sets walked before; a leading run of
  // undefined slots counts as a gap when countLeading (a sample lies before the window).
  int walk(iddf& set, long long lo, long long hi, bool countLeading);
  // A run still open at the end is the time since the last sample, not a gap.
  bool seenDefined = false;

 private:
  ChannelHealth& channelOf(const chan& c);

  Health& h;
  SampleSink* sink;
  std::map<int, std::size_t> byNumber;
  double runUs = 0;
  bool leading = true;
};

ChannelHealth& Walk::channelOf(const chan& c) {
  auto it = byNumber.find(c.Channel());
  if (it == byNumber.end()) {
    it = byNumber.emplace(c.Channel(), h.channels.size()).first;
    h.channels.emplace_back();
    h.channels.back().number = c.Channel();
  }
  ChannelHealth& ch = h.channels[it->second];
  // The newest data set's names win; header text read as UTF-8, else Latin-1.
  ch.name = utf8Text(c.Name());
  ch.unit = utf8Text(c.Unit());
  return ch;
}

// The defined values of one channel's block: how many, the last one's index (-1: none), and
// each defined slot marked in any. A plain loop without branches, so that it vectorises.
struct Defined {
  int count = 0, last = -1;
};
DDF_WIDE_LOOP Defined markDefined(const double* values, int n, char* any) {
  Defined d;
  int count = 0;
  for (int j = 0; j < n; ++j) {
    const char v = UNDEF::isValid(values[j]);
    any[j] |= v;
    count += v;
  }
  d.count = count;
  if (d.count > 0) {
    d.last = n - 1;
    while (!UNDEF::isValid(values[d.last])) --d.last;
  }
  return d;
}

int Walk::walk(iddf& set, long long lo, long long hi, bool countLeading) {
  const double step = static_cast<double>(static_cast<long>(set.Sampling()));
  std::vector<double> values(chunk);
  std::vector<char> any(chunk);
  struct Coded {
    chan* c;
    ChannelHealth* health;
    bool lastHere = false;  // its newest value lies in this data set
  };
  std::vector<Coded> coded;
  for (const int i : ddf_pick::shown(set)) {  // a "txt" channel holds no samples to judge
    chan* c = set.Chan(i);
    if (!ddf_code::sampled(c->Code())) continue;
    coded.push_back({c, nullptr});
  }
  // Their places are taken once all are in: adding a channel may move the others.
  for (Coded& k : coded) channelOf(*k.c);
  for (Coded& k : coded) k.health = &channelOf(*k.c);
  if (leading && countLeading) leading = false;
  if (sink != nullptr) sink->dataSet(set, lo, hi);
  int failed = 0;
  for (long long i = lo; i <= hi; i += chunk) {
    const int n = static_cast<int>(std::min<long long>(chunk, hi - i + 1));
    std::fill(any.begin(), any.begin() + n, 0);
    for (Coded& k : coded) {
      chan* c = k.c;
      ChannelHealth& ch = *k.health;
      const int rs = c->read(n, values.data(), static_cast<int>(i));
      // A missing data file is told by the size check.
      if (rs > 0 && failed == 0 && !(rs == ddf_status::dataOpenFailed && c->SysError() == ENOENT))
        failed = rs;
      if (sink != nullptr) sink->block(*c, i, values.data(), n, rs);
      ch.slots += n;
      const Defined d = markDefined(values.data(), n, any.data());
      ch.undefined += n - d.count;
      if (d.last >= 0) {
        ch.hasLast = true;
        ch.last = values[static_cast<std::size_t>(d.last)];
        ch.lastDate = set.SlotDate(i + d.last);
        k.lastHere = true;
      }
    }
    // Runs of slots undefined on every channel, and of slots defined on some.
    const char* const a = any.data();
    for (int j = 0; j < n;) {
      if (!a[j]) {
        const int end = static_cast<int>(std::find(a + j, a + n, 1) - a);
        runUs += (end - j) * step;
        j = end;
        continue;
      }
      if (runUs > 0 && !leading) {
        const DT::date end = set.SlotDate(i + j);
        h.gapList.push_back({end + -static_cast<long>(runUs), end});
        ++h.gaps;
        h.totalGapSeconds += runUs / usPerSec;
        h.longestGapSeconds = std::max(h.longestGapSeconds, runUs / usPerSec);
      }
      runUs = 0;
      leading = false;
      seenDefined = true;
      j = static_cast<int>(std::find(a + j, a + n, 0) - a);
      h.hasLast = true;
      h.last = set.SlotDate(i + j - 1);
    }
  }
  for (const Coded& k : coded) {
    if (!k.lastHere) continue;
    char text[40];
    ChannelHealth& ch = *k.health;
    ch.lastText.assign(text, static_cast<std::size_t>(ValueWriter(*k.c).put(text, ch.last)));
  }
  return failed;
}

// Whether a sample is defined on some channel within the `back` slots before slot lo.
bool definedBefore(iddf& set, long long lo, long long back) {
  std::vector<double> values(chunk);
  const long long stop = std::max(0LL, lo - back);
  for (long long end = lo; end > stop;) {
    const long long from = std::max(stop, end - chunk);
    const int n = static_cast<int>(end - from);
    for (const int i : ddf_pick::shown(set)) {
      chan* c = set.Chan(i);
      if (!ddf_code::sampled(c->Code())) continue;
      if (c->read(n, values.data(), static_cast<int>(from)) > 0) continue;
      for (int j = 0; j < n; ++j)
        if (UNDEF::isValid(values[static_cast<std::size_t>(j)])) return true;
    }
    end = from;
  }
  return false;
}

}  // namespace

std::vector<Finding> readWindow(const std::vector<std::unique_ptr<iddf>>& sets, const DT::date& now,
                                Health& h, SampleSink* sink) {
  std::vector<Finding> found;
  Walk w(h, sink);
  for (std::size_t k = 0; k < sets.size(); ++k) {
    iddf& set = *sets[k];
    h.read.push_back(set.File());
    if (set.Length() <= 0 || static_cast<long>(set.Sampling()) <= 0) continue;
    long long lo = std::max(0LL, set.SlotAtOrAfter(h.windowStart));
    long long hi = std::min<long long>(set.Length() - 1, set.SlotAtOrBefore(now));
    if (k + 1 < sets.size()) hi = std::min(hi, set.SlotAtOrBefore(sets[k + 1]->Date() + -1L));
    if (lo > hi) continue;
    const long long windowSlots = hi - lo + 1;
    const bool countLeading = !w.seenDefined && k == 0 && definedBefore(set, lo, windowSlots);
    const int rs = w.walk(set, lo, hi, countLeading);
    if (rs > 0)
      found.push_back({Health::critical, leafName(set.File()) + " cannot be read: " + ddf_status::text(rs)});
  }
  return found;
}

}  // namespace ddftool
