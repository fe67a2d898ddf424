// The health of a station's yearly data sets: one pass over the slots of the window, channel
// by channel in blocks, with the gaps followed across the turn of the year.
#include "health.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>

#include "dataset.h"
#include "ddf.h"
#include "explain.h"
#include "lock.h"
#include "paths.h"

namespace ddftool {

namespace {

constexpr long usPerSec = 1000000;
constexpr long usPerDay = 86400L * usPerSec;

int yearOf(const DT::date& d) { return d.fields().year; }

DT::date newYear(int year) { return DT::monthStart(1, year); }

std::string yearName(const std::string& base, int year) { return base + "_" + std::to_string(year); }

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

double realNowSeconds() {
  timespec t;
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// A finding and the state it calls for. Inline findings are already told by the summary's
// head (age, gaps) and are not repeated after it.
struct Finding {
  int state;
  std::string text;
  bool inHead;
};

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
  ch.name = c.Name();  // the newest data set's names win
  ch.unit = c.Unit();
  return ch;
}

int Walk::walk(iddf& set, long long lo, long long hi, bool countLeading) {
  constexpr int chunk = 1 << 16;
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
  constexpr int chunk = 1 << 16;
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

void checkSizes(const iddf& set, Health& h) {
  for (int i = 0; i < set.Channels(); ++i) {
    const chan& c = *set.Chan(i);
    if (!ddf_code::sampled(c.Code())) continue;
    FileHealth f;
    f.dataSet = set.File();
    f.channel = c.Channel();
    f.path = c.Path();
    f.expected = static_cast<long long>(c.Samples()) * chan::lSize[c.Code()];
    struct stat st;
    if (io::statPath(c.Path(), st) == 0) f.actual = st.st_size;
    if (f.actual != f.expected) h.sizes.push_back(f);
  }
}

bool readLimit(const std::string& text, bool upper, Limit& l, std::string& err) {
  const std::size_t eq = text.rfind('=');
  if (eq == std::string::npos || eq == 0) {
    err = "expected CHANNEL=VALUE such as U3=11.8, got " + quoted(text);
    return false;
  }
  l.channel = text.substr(0, eq);
  l.upper = upper;
  return readReal(text.substr(eq + 1), false, l.value, err);
}

std::string openText(const iddf& set) {
  return baseName(set.File()) + " cannot be read: " + ddf_status::text(set.Status());
}

}  // namespace

std::vector<OptSpec> healthSpecs() {
  return {{"--max-age", true}, {"--days", true},  {"--max-gaps", true}, {"--min", true, true},
          {"--max", true, true}, {"--stuck", true}, {"--now", true}};
}

bool readHealthOptions(const Args& a, HealthOptions& o, std::string& err) {
  if (a.has("--max-age") && !readSpan(a.get("--max-age"), o.maxAge, err)) return err = "--max-age: " + err, false;
  if (a.has("--stuck") && !readSpan(a.get("--stuck"), o.stuck, err)) return err = "--stuck: " + err, false;
  long long v;
  if (a.has("--days")) {
    if (!readInt(a.get("--days"), 1, 366, v, err)) return err = "--days: " + err, false;
    o.days = static_cast<int>(v);
  }
  if (a.has("--max-gaps")) {
    if (!readInt(a.get("--max-gaps"), 0, 1LL << 40, v, err)) return err = "--max-gaps: " + err, false;
    o.maxGaps = v;
  }
  for (const char* opt : {"--min", "--max"}) {
    for (const std::string& text : a.all(opt)) {
      Limit l;
      if (!readLimit(text, opt[3] == 'a', l, err)) return err = std::string(opt) + ": " + err, false;
      o.limits.push_back(l);
    }
  }
  o.now = wallClockNow();
  if (a.has("--now") && !readDate(a.get("--now"), o.now, err)) return err = "--now: " + err, false;
  return true;
}

DT::date wallClockNow() {
  timespec t;
  ::clock_gettime(CLOCK_REALTIME, &t);
  std::tm tm;
  ::localtime_r(&t.tv_sec, &tm);
  DT::Fields f;
  f.day = tm.tm_mday, f.month = tm.tm_mon + 1, f.year = tm.tm_year + 1900;
  f.hour = tm.tm_hour, f.minute = tm.tm_min, f.second = tm.tm_sec;
  f.microsecond = static_cast<int>(t.tv_nsec / 1000);
  return DT::date(f);
}

double unixSeconds(const DT::date& wall) {
  const DT::Fields f = wall.fields();
  std::tm tm{};
  tm.tm_mday = f.day;
  tm.tm_mon = f.month - 1;
  tm.tm_year = f.year - 1900;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  tm.tm_isdst = -1;
  return static_cast<double>(std::mktime(&tm)) + f.microsecond / 1e6;
}

std::string spanText(double seconds) {
  const long s = static_cast<long>(std::floor(std::fabs(seconds)));
  if (s < 120) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min";
  if (s < 2 * 86400) return std::to_string(s / 3600) + " h";
  return std::to_string(s / 86400) + " d";
}

std::string agoText(double seconds) { return spanText(seconds) + " ago"; }

Health checkHealth(const std::string& base, const HealthOptions& o, SampleSink* sink) {
  Health h;
  h.base = base;
  std::vector<Finding> found;
  const int year = yearOf(o.now);
  h.dataSet = yearName(base, year);
  h.nextYear = yearName(base, year + 1);
  h.windowStart = o.now + (-static_cast<long>(o.days) * usPerDay);

  // The data sets that hold the window: last year's, when the window reaches into it.
  std::vector<std::unique_ptr<iddf>> sets;
  bool currentOpen = false;
  for (int y = yearOf(h.windowStart); y <= year; ++y) {
    std::unique_ptr<iddf> set(new iddf);
    set->open(yearName(base, y));
    if (set->Status() == ddf_status::good) {
      if (y == year) currentOpen = true;
      sets.push_back(std::move(set));
    } else if (y == year) {
      if (set->Status() != ddf_status::headerMissing) {
        found.push_back({Health::critical, openText(*set), false});
      } else {
        struct stat st;
        const std::string hint = ddf_explain::endsInYear(base) && io::statPath(base + iddf::ext, st) == 0
                                     ? ": " + base + iddf::ext +
                                           " exists: BASE is the name without _YEAR (" +
                                           base.substr(0, base.size() - 5) + ")"
                                     : "";
        found.push_back({sets.empty() ? Health::unknown : Health::critical,
                         baseName(h.dataSet) + " missing" + hint, false});
      }
    }
  }

  // The slots of the window, older data set first; each stops where the next one starts.
  Walk w(h, sink);
  for (std::size_t k = 0; k < sets.size(); ++k) {
    iddf& set = *sets[k];
    h.read.push_back(set.File());
    if (set.Length() <= 0 || static_cast<long>(set.Sampling()) <= 0) continue;
    long long lo = std::max(0LL, set.SlotAtOrAfter(h.windowStart));
    long long hi = std::min<long long>(set.Length() - 1, set.SlotAtOrBefore(o.now));
    if (k + 1 < sets.size()) hi = std::min(hi, set.SlotAtOrBefore(sets[k + 1]->Date() + -1L));
    if (lo > hi) continue;
    const long long windowSlots = hi - lo + 1;
    const bool countLeading = !w.seenDefined && k == 0 && definedBefore(set, lo, windowSlots);
    const int rs = w.walk(set, lo, hi, countLeading);
    if (rs > 0)
      found.push_back({Health::critical,
                       baseName(set.File()) + " cannot be read: " + ddf_status::text(rs), false});
  }

  // Age of the newest sample.
  if (h.hasLast) {
    h.ageSeconds = static_cast<double>(static_cast<long>(o.now - h.last)) / usPerSec;
    if (h.ageSeconds * usPerSec > static_cast<double>(static_cast<long>(o.maxAge)))
      found.push_back({Health::critical, "last sample " + agoText(h.ageSeconds) + ", over " +
                                             spanText(static_cast<long>(o.maxAge) / 1e6),
                       true});
  } else if (!sets.empty()) {
    found.push_back({Health::critical, "no sample in " + std::to_string(o.days) + " d", true});
  }
  if (h.gaps > o.maxGaps)
    found.push_back({Health::warning,
                     std::to_string(h.gaps) + (h.gaps == 1 ? " gap in " : " gaps in ") +
                         std::to_string(o.days) + " d, longest " +
                         spanText(h.longestGapSeconds),
                     true});

  // Limits on the last values.
  for (const Limit& l : o.limits) {
    LimitHealth lh;
    lh.limit = l;
    for (const ChannelHealth& ch : h.channels)
      if (ch.name == l.channel) lh.number = ch.number;
    if (lh.number < 0) {
      for (const ChannelHealth& ch : h.channels)
        if (std::to_string(ch.number) == l.channel) lh.number = ch.number;
    }
    const std::string bound = std::string(l.upper ? "--max " : "--min ") + l.channel + "=" + number(l.value);
    if (lh.number < 0) {
      if (!sets.empty()) found.push_back({Health::unknown, bound + ": no such channel", false});
    } else {
      for (const ChannelHealth& ch : h.channels) {
        if (ch.number != lh.number || !ch.hasLast) continue;
        lh.known = true;
        lh.breached = l.upper ? ch.last > l.value : ch.last < l.value;
        if (lh.breached)
          found.push_back({Health::warning,
                           (ch.name.empty() ? "channel " + std::to_string(ch.number) : ch.name) +
                               " " + ch.lastText + (ch.unit.empty() ? "" : " " + ch.unit) +
                               (l.upper ? " above " : " below ") + number(l.value),
                           false});
      }
    }
    h.limits.push_back(lh);
  }

  // Next year's data set, in the last 31 days of the year.
  h.daysToNewYear = static_cast<double>(static_cast<long>(newYear(year + 1) - o.now)) / usPerDay;
  {
    iddf next;
    next.open(h.nextYear);
    h.nextYearPresent = next.Status() == ddf_status::good;
    h.nextYearDue = h.daysToNewYear <= 31;
    if (h.nextYearDue && !h.nextYearPresent && currentOpen) {
      const std::string why = next.Status() == ddf_status::headerMissing
                                  ? " missing"
                                  : std::string(" cannot be read: ") + ddf_status::text(next.Status());
      found.push_back({Health::warning,
                       baseName(h.nextYear) + why + ", New Year in " +
                           spanText(h.daysToNewYear * 86400) + " (ddf next-year " + base + ")",
                       false});
    }
  }

  // Locks held, and for how long (their holders stamp the lock file when they take it).
  const double realNow = realNowSeconds();
  for (const auto& set : sets) {
    LockHealth lk;
    lk.dataSet = set->File();
    double taken = 0;
    if (io::probeLock(ddf::lockPath(set->File()), lk.held, taken) == 0 && lk.held) {
      lk.heldSeconds = std::max(0.0, realNow - taken);
      lk.stuck = lk.heldSeconds * usPerSec > static_cast<double>(static_cast<long>(o.stuck));
      if (lk.stuck)
        found.push_back({Health::critical,
                         baseName(set->File()) + " locked for " + spanText(lk.heldSeconds) +
                             ", over " + spanText(static_cast<long>(o.stuck) / 1e6) +
                             " (" + ddf::lockPath(set->File()) + ")",
                         false});
    }
    h.locks.push_back(lk);
    checkSizes(*set, h);
  }
  for (const FileHealth& f : h.sizes)
    found.push_back({f.actual < 0 ? Health::critical : Health::warning,
                     f.actual < 0 ? baseName(f.path) + " missing"
                                  : baseName(f.path) + " holds " + std::to_string(f.actual) +
                                        " bytes, the header says " + std::to_string(f.expected),
                     false});

  std::stable_sort(found.begin(), found.end(),
                   [](const Finding& a, const Finding& b) { return a.state > b.state; });
  static const char* const names[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
  for (const Finding& f : found) {
    h.state = std::max(h.state, f.state);
    h.problems.push_back(f.text);
  }
  std::string head = std::string("DDF ") + names[h.state] + " - " + baseName(h.dataSet) + ": ";
  if (h.hasLast)
    head += "last sample " + agoText(h.ageSeconds);
  else
    head += "no sample in " + std::to_string(o.days) + " d";
  head += ", " + std::to_string(h.gaps) + (h.gaps == 1 ? " gap" : " gaps") + " in " +
          std::to_string(o.days) + " d";
  for (const Finding& f : found)
    if (!f.inHead) head += "; " + f.text;
  h.summary = head;
  return h;
}

}  // namespace ddftool
