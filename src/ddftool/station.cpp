// Reading a station's window: the yearly data sets in order, every channel in blocks of
// slots, the numbers, the gaps and the state.
#include "station.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>

#include "ddf.h"

namespace ddftool {

namespace {

constexpr long second = 1000000L;
constexpr long minute = 60 * second;
constexpr long hour = 60 * minute;
constexpr long day = 24 * hour;

int yearOf(long t) {
  int f[7];
  DT::date(t).getnc(f);
  return f[2];
}

std::string leaf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The channel a limit or --spark names: its number, else its name.
bool names(const std::string& what, const ChannelView& c) {
  return what == std::to_string(c.number) || (!c.name.empty() && what == c.name);
}

// One data set of the window and the slots of it that lie inside.
struct WindowPart {
  std::unique_ptr<iddf> h;
  long long lo = 0, hi = -1;
};

// Reads the part's slots, block by block, into the channels, the spark and the gaps.
class PartReader {
 public:
  explicit PartReader(StationView& st) : st(st) {}

  // Gaps are followed across parts, so that one that spans New Year counts once.
  void read(WindowPart& p, int columns, int sparkColumns, int sparkIndex) {
    iddf& h = *p.h;
    const long start = h.Date().Value(), step = static_cast<long>(h.Sampling());
    const std::size_t k = st.channels.size();
    std::vector<chan*> cs(k, nullptr);
    std::vector<Decimator> decs;
    decs.reserve(k);
    for (std::size_t c = 0; c < k; ++c) {
      const int at = h.lchan(st.channels[c].number);
      if (at >= 0 && st.channels[c].drawable && h.Chan(at)->Code() != ddf_code::txt) cs[c] = h.Chan(at);
      decs.emplace_back(start, step, p.lo, p.hi, columns);
    }
    Decimator spark(start, step, p.lo, p.hi, sparkColumns);
    constexpr int block = 1 << 15;
    std::vector<double> values(k * block);
    std::vector<unsigned char> any(block);
    for (long long i = p.lo; i <= p.hi; i += block) {
      const int n = static_cast<int>(std::min<long long>(block, p.hi - i + 1));
      std::fill(any.begin(), any.begin() + n, 0);
      for (std::size_t c = 0; c < k; ++c) {
        ChannelView& v = st.channels[c];
        double* const x = values.data() + c * block;
        if (cs[c] == nullptr || !v.problem.empty()) continue;
        v.slots += n;
        const int rs = cs[c]->read(n, x, static_cast<int>(i));
        if (rs > 0) {
          const int e = cs[c]->SysError();
          v.problem = "cannot read channel " + std::to_string(v.number) + " (" + cs[c]->Path() +
                      "): " + ddf_status::text(rs) + (e != 0 ? std::string(": ") + std::strerror(e) : "");
          continue;
        }
        take(v, x, n, start + i * step, step, any.data());
        decs[c].add(i, x, n);
        if (static_cast<int>(c) == sparkIndex) spark.add(i, x, n);
      }
      for (int j = 0; j < n; ++j) {
        const long t = start + (i + j) * step;
        if (any[static_cast<std::size_t>(j)] != 0) {
          if (inGap) st.gaps.push_back({gapFrom, t});
          inGap = false;
          seen = true;
        } else if (seen && !inGap) {
          inGap = true;
          gapFrom = t;
        }
      }
    }
    for (std::size_t c = 0; c < k; ++c) {
      std::vector<PlotPiece> line = decs[c].finish();
      std::move(line.begin(), line.end(), std::back_inserter(st.channels[c].line));
    }
    std::vector<PlotPiece> s = spark.finish();
    std::move(s.begin(), s.end(), std::back_inserter(st.spark));
  }

 private:
  // The numbers of one block of a channel; marks the slots that hold a defined sample.
  static void take(ChannelView& v, const double* x, int n, long t0, long step, unsigned char* any) {
    long long defined = 0;
    double lo = HUGE_VAL, hi = -HUGE_VAL, sum = 0;
    int lastJ = -1;
    for (int j = 0; j < n; ++j) {
      const double y = x[j];
      if (!UNDEF::isValid(y)) continue;
      any[j] = 1;
      ++defined;
      sum += y;
      lo = std::min(lo, y);
      hi = std::max(hi, y);
      lastJ = j;
    }
    if (defined == 0) return;
    for (ChannelView::Breach& b : v.breaches) {
      const double limit = b.limit.value;
      if (b.limit.below ? !(lo < limit) : !(hi > limit)) continue;  // none in this block
      for (int j = 0; j < n; ++j) {
        if (UNDEF::isValid(x[j]) && (b.limit.below ? x[j] < limit : x[j] > limit)) ++b.count;
      }
    }
    v.min = v.defined > 0 ? std::min(v.min, lo) : lo;
    v.max = v.defined > 0 ? std::max(v.max, hi) : hi;
    v.defined += defined;
    v.sum += sum;
    v.last = x[lastJ];
    v.lastAt = t0 + lastJ * step;
  }

  StationView& st;
  bool seen = false, inGap = false;
  long gapFrom = 0;
};

void judge(StationView& st, const StationOptions& o) {
  const std::string name = st.sets.empty() ? leaf(st.base) : leaf(st.sets.back());
  for (const ChannelView& c : st.channels) {
    if (!c.problem.empty()) st.problems.push_back(c.problem);
  }
  std::string breaches;
  long long breached = 0;
  for (const ChannelView& c : st.channels) {
    for (const ChannelView::Breach& b : c.breaches) {
      if (b.count == 0) continue;
      ++breached;
      breaches += ", " + (c.name.empty() ? "channel " + std::to_string(c.number) : c.name) +
                  (b.limit.below ? " below " : " above ") + c.writer.text(b.limit.value) + " (" +
                  std::to_string(b.count) + (b.count == 1 ? " sample)" : " samples)");
    }
  }
  const std::string window = std::to_string(o.days) + " d";
  const std::string gaps = std::to_string(st.gaps.size()) + (st.gaps.size() == 1 ? " gap in " : " gaps in ") + window;
  std::string what;
  if (!st.problems.empty()) {
    st.state = State::unknown;
    what = st.problems.front();
  } else if (!st.hasLast) {
    st.state = State::critical;
    what = "no defined samples in " + window;
  } else {
    const long age = o.now - st.lastAt;
    st.state = age > o.maxAge ? State::critical : breached > 0 ? State::warning : State::ok;
    what = "last sample " + (age < 0 ? ageText(-age) + " ahead of the clock" : ageText(age) + " ago") + ", " +
           gaps + breaches;
  }
  st.summary = std::string("DDF ") + stateName(st.state) + " - " + name + ": " + what;
}

}  // namespace

const char* stateName(State s) {
  switch (s) {
    case State::ok: return "OK";
    case State::warning: return "WARNING";
    case State::critical: return "CRITICAL";
    case State::unknown: break;
  }
  return "UNKNOWN";
}

ChannelView::ChannelView(const chan& c)
    : number(c.Channel()), name(c.Name()), unit(c.Unit()), drawable(c.Code() != ddf_code::txt), writer(c) {}

StationView readStation(const std::string& base, const StationOptions& o) {
  StationView st;
  st.base = base;
  st.name = leaf(base);
  st.t1 = o.now;
  st.t0 = o.now - o.days * day;
  std::vector<WindowPart> parts;
  const int y0 = yearOf(st.t0), y1 = yearOf(st.t1);
  for (int y = y0; y <= y1; ++y) {
    const std::string set = base + "_" + std::to_string(y);
    struct stat sb;
    if (::stat((set + ".ddf").c_str(), &sb) != 0 && errno == ENOENT) continue;
    WindowPart p;
    p.h = std::make_unique<iddf>();
    std::string err;
    if (!openHeader(set, *p.h, err)) {
      st.problems.push_back(err);
      continue;
    }
    p.lo = std::max(0LL, p.h->SlotAtOrAfter(DT::date(st.t0)));
    p.hi = std::min(static_cast<long long>(p.h->Length()) - 1, p.h->SlotAtOrBefore(DT::date(st.t1)));
    st.sets.push_back(set);
    parts.push_back(std::move(p));
  }
  if (parts.empty()) {
    if (st.problems.empty()) {
      st.problems.push_back("no data set " + base + "_" + std::to_string(y0) +
                            (y1 != y0 ? " or " + base + "_" + std::to_string(y1) : "") + " (" + base + "_" +
                            std::to_string(y1) + ".ddf not found)");
    }
    judge(st, o);
    return st;
  }

  const iddf& newest = *parts.back().h;
  st.site = newest.Site();
  st.latitude = newest.Latitude();
  st.longitude = newest.Longitude();
  st.height = newest.Height();
  st.comment = newest.Comment();
  st.step = static_cast<long>(newest.Sampling());
  st.decimals = stampDecimals(newest);
  for (int i = 0; i < newest.Channels(); ++i) st.channels.emplace_back(*newest.Chan(i));

  int sparkIndex = -1;
  for (std::size_t c = 0; c < st.channels.size() && sparkIndex < 0; ++c) {
    if (o.spark.empty() ? st.channels[c].drawable : names(o.spark, st.channels[c])) sparkIndex = static_cast<int>(c);
  }
  if (sparkIndex >= 0) {
    const ChannelView& c = st.channels[static_cast<std::size_t>(sparkIndex)];
    st.sparkName = c.name.empty() ? "channel " + std::to_string(c.number) : c.name;
  } else if (!o.spark.empty()) {
    st.problems.push_back("--spark: no channel " + quoted(o.spark));
  }
  for (const Limit& l : o.limits) {
    auto c = std::find_if(st.channels.begin(), st.channels.end(), [&](const ChannelView& v) { return names(l.channel, v); });
    if (c == st.channels.end()) {
      st.problems.push_back(std::string(l.below ? "--min" : "--max") + ": no channel " + quoted(l.channel));
    } else {
      c->breaches.push_back({l, 0});
    }
  }

  // Each part gets its share of the plot's columns.
  const double span = static_cast<double>(std::max(1L, st.t1 - st.t0));
  PartReader reader(st);
  for (WindowPart& p : parts) {
    if (p.lo > p.hi) continue;
    const double share = static_cast<double>((p.hi - p.lo + 1) * static_cast<long>(p.h->Sampling())) / span;
    const int columns = std::max(1, static_cast<int>(std::lround(o.columns * share)));
    const int sparkColumns = std::max(1, static_cast<int>(std::lround(o.sparkColumns * share)));
    reader.read(p, columns, sparkColumns, sparkIndex);
  }
  for (const ChannelView& c : st.channels) {
    if (c.defined > 0 && (!st.hasLast || c.lastAt > st.lastAt)) st.hasLast = true, st.lastAt = c.lastAt;
  }
  judge(st, o);
  return st;
}

long systemNow() {
  timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm;
  ::localtime_r(&ts.tv_sec, &tm);
  const int f[7] = {tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec,
                    static_cast<int>(ts.tv_nsec / 1000)};
  return DT::date(f).Value();
}

std::string ageText(long us) {
  if (us < 2 * minute) return std::to_string(us / second) + " s";
  if (us < 2 * hour) return std::to_string(us / minute) + " min";
  if (us < 2 * day) return std::to_string(us / hour) + " h";
  return std::to_string(us / day) + " d";
}

std::string spanText(long us) {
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
