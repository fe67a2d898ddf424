// The health of a station's yearly data sets: each check a function that returns its findings
// (the data sets of the window, the age of the newest sample, the gaps, the limits, next year's
// data set, the locks, the data file sizes), the worst state among them the station's.
#include "health.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "dataset.h"
#include "ddf.h"
#include "lock.h"
#include "pick.h"
#include "window.h"
#include "yearly_sets.h"

namespace ddftool {

namespace {

constexpr long usPerSec = 1000000;
constexpr long usPerDay = 86400L * usPerSec;

using Findings = std::vector<Finding>;
using Sets = std::vector<std::unique_ptr<iddf>>;

int yearOf(const DT::date& d) { return d.fields().year; }

DT::date newYear(int year) { return DT::monthStart(1, year); }

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

double seconds(const DT::time& t) { return static_cast<double>(static_cast<long>(t)) / usPerSec; }

// The data sets that hold the window, older first: last year's too when the window reaches
// into it. This year's data set missing or unreadable is a finding; currentOpen when it reads.
Findings openSets(const std::string& base, const HealthOptions& o, Health& h, Sets& sets, bool& currentOpen) {
  Findings found;
  const int year = yearOf(o.now);
  for (int y = yearOf(h.windowStart); y <= year; ++y) {
    std::unique_ptr<iddf> set(new iddf);
    set->open(ddf_yearly::name(base, y));
    if (set->Status() == ddf_status::good) {
      currentOpen = y == year;
      sets.push_back(std::move(set));
    } else if (y == year) {
      if (set->Status() != ddf_status::headerMissing) {
        found.push_back({Health::critical, leafName(set->File()) + " cannot be read: " + ddf_status::text(set->Status())});
      } else {
        std::string hint = ddf_yearly::baseWithYearHint(base, "BASE");
        if (!hint.empty()) hint = ": " + hint;
        found.push_back({sets.empty() ? Health::unknown : Health::critical, leafName(h.dataSet) + " missing" + hint});
      }
    }
  }
  return found;
}

// The channel each limit names, read by ddf_pick in the newest data set; limits of one kind
// on one channel merged into the tightest. A limit that names none is a problem of the
// command line that only the data can show: unknown.
Findings pickLimits(const Sets& sets, const HealthOptions& o, Health& h) {
  for (const Limit& l : o.limits) {
    LimitHealth lh;
    lh.limit = l;
    if (!sets.empty()) {
      const iddf& newest = *sets.back();
      const int i = ddf_pick::channelIndex(newest, l.channel);
      if (i >= 0) lh.number = newest.Chan(i)->Channel();
    }
    auto same = std::find_if(h.limits.begin(), h.limits.end(), [&](const LimitHealth& k) {
      return k.limit.upper == l.upper && k.number == lh.number && (lh.number >= 0 || k.limit.channel == l.channel);
    });
    if (same == h.limits.end()) {
      h.limits.push_back(lh);
    } else {
      same->limit.value = l.upper ? std::min(same->limit.value, l.value) : std::max(same->limit.value, l.value);
    }
  }
  Findings found;
  if (sets.empty()) return found;
  for (const LimitHealth& lh : h.limits) {
    if (lh.number >= 0) continue;
    const Limit& l = lh.limit;
    found.push_back({Health::unknown, std::string(l.upper ? "--max " : "--min ") + l.channel + "=" + number(l.value) +
                                          ": no such channel"});
  }
  return found;
}

// The newest sample no older than --max-age; none at all in the window.
Findings checkAge(const Health& h, const HealthOptions& o, bool anySet) {
  if (!h.hasLast) {
    if (!anySet) return {};
    return {{Health::critical, "no sample in " + std::to_string(o.days) + " d", true}};
  }
  if (h.ageSeconds <= seconds(o.maxAge)) return {};
  return {{Health::critical, "last sample " + agoText(h.ageSeconds) + ", over " + spanText(seconds(o.maxAge)), true}};
}

Findings checkGaps(const Health& h, const HealthOptions& o) {
  if (h.gaps <= o.maxGaps) return {};
  return {{Health::warning,
           std::to_string(h.gaps) + (h.gaps == 1 ? " gap in " : " gaps in ") + std::to_string(o.days) +
               " d, longest " + spanText(h.longestGapSeconds),
           true}};
}

// Each picked limit against its channel's last value.
Findings judgeLimits(Health& h) {
  Findings found;
  for (LimitHealth& lh : h.limits) {
    if (lh.number < 0) continue;
    const Limit& l = lh.limit;
    for (const ChannelHealth& ch : h.channels) {
      if (ch.number != lh.number || !ch.hasLast) continue;
      lh.known = true;
      lh.breached = l.upper ? ch.last > l.value : ch.last < l.value;
      if (lh.breached)
        found.push_back({Health::warning, (ch.name.empty() ? "channel " + std::to_string(ch.number) : ch.name) + " " +
                                              ch.lastText + (ch.unit.empty() ? "" : " " + ch.unit) +
                                              (l.upper ? " above " : " below ") + number(l.value)});
    }
  }
  return found;
}

// Next year's data set, in the last 31 days of the year.
Findings checkNextYear(const std::string& base, const HealthOptions& o, Health& h, bool currentOpen) {
  h.daysToNewYear = seconds(newYear(yearOf(o.now) + 1) - o.now) / 86400;
  iddf next;
  next.open(h.nextYear);
  h.nextYearPresent = next.Status() == ddf_status::good;
  h.nextYearDue = h.daysToNewYear <= 31;
  if (!h.nextYearDue || h.nextYearPresent || !currentOpen) return {};
  const std::string why = next.Status() == ddf_status::headerMissing
                              ? " missing"
                              : std::string(" cannot be read: ") + ddf_status::text(next.Status());
  return {{Health::warning, leafName(h.nextYear) + why + ", New Year in " + spanText(h.daysToNewYear * 86400) +
                                " (ddf next-year " + base + ")"}};
}

// Locks held, and for how long (their holders stamp the lock file when they take it).
Findings checkLocks(const Sets& sets, const HealthOptions& o, Health& h) {
  Findings found;
  const double realNow = realNowSeconds();
  for (const auto& set : sets) {
    LockHealth lk;
    lk.dataSet = set->File();
    double taken = 0;
    if (io::probeLock(ddf::lockPath(set->File()), lk.held, taken) == 0 && lk.held) {
      lk.heldSeconds = std::max(0.0, realNow - taken);
      lk.stuck = lk.heldSeconds > seconds(o.stuck);
      if (lk.stuck)
        found.push_back({Health::critical, leafName(set->File()) + " locked for " + spanText(lk.heldSeconds) +
                                               ", over " + spanText(seconds(o.stuck)) + " (" +
                                               ddf::lockPath(set->File()) + ")"});
    }
    h.locks.push_back(lk);
  }
  return found;
}

// Data files whose size is not what their header section says.
Findings checkSizes(const Sets& sets, Health& h) {
  Findings found;
  for (const auto& set : sets) {
    for (int i = 0; i < set->Channels(); ++i) {
      const chan& c = *set->Chan(i);
      if (!ddf_code::sampled(c.Code())) continue;
      FileHealth f;
      f.dataSet = set->File();
      f.channel = c.Channel();
      f.path = c.Path();
      f.expected = static_cast<long long>(c.Samples()) * chan::lSize[c.Code()];
      struct stat st;
      if (::stat(c.Path().c_str(), &st) == 0) f.actual = st.st_size;
      if (f.actual != f.expected) h.sizes.push_back(f);
    }
  }
  for (const FileHealth& f : h.sizes)
    found.push_back({f.actual < 0 ? Health::critical : Health::warning,
                     f.actual < 0 ? leafName(f.path) + " missing"
                                  : leafName(f.path) + " holds " + std::to_string(f.actual) +
                                        " bytes, the header says " + std::to_string(f.expected)});
  return found;
}

void add(Findings& to, Findings from) { std::move(from.begin(), from.end(), std::back_inserter(to)); }

}  // namespace

const char* stateName(int state) {
  static const char* const names[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
  return names[std::clamp(state, 0, 3)];
}

std::string stateList() {
  std::string s;
  for (int k = Health::ok; k <= Health::unknown; ++k) s += (k ? ", " : "") + std::to_string(k) + " " + stateName(k);
  return s;
}

std::string spanText(double seconds) {
  const long s = static_cast<long>(std::floor(std::fabs(seconds)));
  if (s < 120) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min";
  if (s < 2 * 86400) return std::to_string(s / 3600) + " h";
  return std::to_string(s / 86400) + " d";
}

std::string agoText(double seconds) { return spanText(seconds) + " ago"; }

std::string leafName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

Health checkHealth(const std::string& base, const HealthOptions& o, SampleSink* sink) {
  Health h;
  h.base = base;
  h.station = leafName(base);
  h.days = o.days;
  const int year = yearOf(o.now);
  h.dataSet = ddf_yearly::name(base, year);
  h.nextYear = ddf_yearly::name(base, year + 1);
  h.windowStart = o.now + (-static_cast<long>(o.days) * usPerDay);

  Findings found;
  Sets sets;
  bool currentOpen = false;
  add(found, openSets(base, o, h, sets, currentOpen));
  Findings picked = pickLimits(sets, o, h);
  if (sink != nullptr && !sets.empty()) sink->begin(*sets.back(), h);
  add(found, readWindow(sets, o.now, h, sink));
  if (h.hasLast) h.ageSeconds = seconds(o.now - h.last);
  add(found, checkAge(h, o, !sets.empty()));
  add(found, checkGaps(h, o));
  add(found, std::move(picked));
  add(found, judgeLimits(h));
  add(found, checkNextYear(base, o, h, currentOpen));
  add(found, checkLocks(sets, o, h));
  add(found, checkSizes(sets, h));

  // The worst state wins; its findings come first.
  std::stable_sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) { return a.state > b.state; });
  for (const Finding& f : found) {
    h.state = std::max(h.state, f.state);
    h.problems.push_back(f.text);
  }
  h.findings = std::move(found);
  return h;
}

}  // namespace ddftool
