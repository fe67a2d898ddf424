#include "window.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include "dataset.h"
#include "ddf/ddf.h"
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

int Walk::walk(iddf& set, long long lo, long long hi, bool countLeading) {
  const double step = static_cast<double>(static_cast<long>(set.Sampling()));
  std::vector<double> values(chunk);
  std::vector<char> any(chunk);
  std::vector<chan*> coded;
  for (int i = 0; i < set.Channels(); ++i) {  // a "txt" channel holds no samples to judge
    chan* c = set.Chan(i);
    if (!ddf_code::sampled(c->Code())) continue;
    coded.push_back(c);
    channelOf(*c);
  }
  if (leading && countLeading) leading = false;
  if (sink != nullptr) sink->dataSet(set, lo, hi);
  int failed = 0;
  for (long long i = lo; i <= hi; i += chunk) {
    const int n = static_cast<int>(std::min<long long>(chunk, hi - i + 1));
    std::fill(any.begin(), any.begin() + n, 0);
    for (chan* c : coded) {
      ChannelHealth& ch = channelOf(*c);
      const int rs = c->read(n, values.data(), static_cast<int>(i));
      // A missing data file is told by the size check.
      if (rs > 0 && failed == 0 && !(rs == ddf_status::dataOpenFailed && c->SysError() == ENOENT))
        failed = rs;
      if (sink != nullptr) sink->block(*c, i, values.data(), n, rs);
      ch.slots += n;
      int lastJ = -1;
      for (int j = 0; j < n; ++j) {
        if (UNDEF::isValid(values[static_cast<std::size_t>(j)])) {
          any[static_cast<std::size_t>(j)] = 1;
          lastJ = j;
        } else {
          ++ch.undefined;
        }
      }
      if (lastJ >= 0) {
        ch.hasLast = true;
        ch.last = values[static_cast<std::size_t>(lastJ)];
        char text[40];
        ch.lastText.assign(text, static_cast<std::size_t>(ValueWriter(*c).put(text, ch.last)));
        ch.lastDate = set.SlotDate(i + lastJ);
      }
    }
    for (int j = 0; j < n; ++j) {
      if (!any[static_cast<std::size_t>(j)]) {
        runUs += step;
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
      h.hasLast = true;
      h.last = set.SlotDate(i + j);
    }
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
    for (int i = 0; i < set.Channels(); ++i) {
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
