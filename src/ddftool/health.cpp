// The health of a station's yearly data sets: each check a function that returns its findings
// (the data sets of the window, the age of the newest sample, the gaps, the limits, next year's
// data set, the locks, the data file sizes), the worst state among them the station's.
#include "health.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>

#include "dataset.h"
#include "ddf/ddf.h"
#include "escape.h"
#include "io/lock.h"
#include "ddf/pick.h"
#include "window.h"
#include "ddf/yearly_sets.h"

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

// A yearly data set whose slots do not reach into its own year (made with another year's
// range): the converter places none of that year's samples there. Critical, with the command
// that remakes it over its year.
bool missesItsYear(const iddf& set, int year, Findings& found) {
  if (set.Length() <= 0) return false;
  if (set.EDate() >= newYear(year) && !(set.Date() >= newYear(year + 1))) return false;
  const std::string name = set.File();
  found.push_back({Health::critical, leafName(name) + " covers " + set.Date().getstr(0) + " to " + set.EDate().getstr(0) +
                                         ", not " + std::to_string(year) + ": no sample of " + std::to_string(year) +
                                         " is stored (ddf create " + name + " --like " + name + " --year " +
                                         std::to_string(year) + " --force remakes it)"});
  return true;
}

// The way out when this year's data set is missing: made like the newest one before it, or
// by hand when there is none.
std::string missingFix(const std::string& base, int year) {
  for (const ddf_yearly::Year& y : ddf_yearly::years(base))
    if (y.year < year) return " (ddf next-year " + base + " --year " + std::to_string(year) + ")";
  return " (no data set of " + leafName(base) + " before " + std::to_string(year) + ": ddf create makes one)";
}

// The data sets that hold the window, older first: last year's too when the window reaches
// into it. This year's data set missing, unreadable or not of its year is a finding;
// currentOpen when it reads. A data set not of its year is left out of the window.
Findings openSets(const std::string& base, const HealthOptions& o, Health& h, Sets& sets, bool& currentOpen) {
  Findings found;
  const int year = yearOf(o.now);
  for (int y = yearOf(h.windowStart); y <= year; ++y) {
    std::unique_ptr<iddf> set(new iddf);
    set->open(ddf_yearly::name(base, y));
    if (set->Status() == ddf_status::good) {
      if (missesItsYear(*set, y, found)) continue;
      currentOpen = y == year;
      sets.push_back(std::move(set));
    } else if (y == year) {
      if (set->Status() != ddf_status::headerMissing) {
        found.push_back({Health::critical, leafName(set->File()) + " cannot be read: " + ddf_status::text(set->Status())});
      } else {
        // Unknown only where the base has no data set at all: most likely a wrong name.
        std::string hint = ddf_yearly::baseWithYearHint(base, "BASE");
        hint = hint.empty() ? missingFix(base, year) : ": " + hint;
        const bool anyYear = !sets.empty() || !ddf_yearly::years(base).empty();
        found.push_back({anyYear ? Health::critical : Health::unknown, leafName(h.dataSet) + " missing" + hint});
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
      if (i == ddf_pick::shared) lh.number = -2;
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
  const iddf& newest = *sets.back();
  std::string channels;
  for (const int i : ddf_pick::shown(newest))
    channels += (channels.empty() ? "" : ", ") + std::to_string(newest.Chan(i)->Channel()) +
                (newest.Chan(i)->Name().empty() ? "" : " " + utf8Text(newest.Chan(i)->Name()));
  for (LimitHealth& lh : h.limits) {
    if (lh.number >= 0) continue;
    const Limit& l = lh.limit;
    const std::string given = std::string(l.upper ? "--max " : "--min ") + l.channel + "=" + number(l.value);
    found.push_back({Health::unknown, lh.number == -2 ? given + ": several channels of " + leafName(newest.File()) +
                                                            " are named " + l.channel + ": give the number"
                                                      : given + ": " + leafName(newest.File()) + " has no channel " +
                                                            l.channel + " (its channels: " + channels + ")"});
    lh.number = -1;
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

// Each picked limit against its channel's last value; a channel without one in the window
// leaves its limit unjudged, which is no OK.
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
    if (!lh.known)
      found.push_back({Health::warning, std::string(l.upper ? "--max " : "--min ") + l.channel + "=" + number(l.value) +
                                            ": no value to judge in " + std::to_string(h.days) + " d"});
  }
  return found;
}

// A channel without any sample in the window while others have some: a channel the
// converter was not told of (CHANNELS too small), a sensor gone. A channel whose data file
// is missing or short is told by the size check.
Findings checkSilentChannels(const Health& h) {
  Findings found;
  if (!h.hasLast) return found;  // told by the age: nothing at all in the window
  for (const ChannelHealth& ch : h.channels)
    if (!ch.hasLast && std::none_of(h.sizes.begin(), h.sizes.end(), [&](const FileHealth& f) { return f.channel == ch.number; }))
      found.push_back({Health::warning, "no sample of " + (ch.name.empty() ? "channel " + std::to_string(ch.number) : ch.name) +
                                            " in " + std::to_string(h.days) + " d"});
  return found;
}

// Next year's data set, in the last 31 days of the year.
Findings checkNextYear(const std::string& base, const HealthOptions& o, Health& h, bool currentOpen) {
  h.daysToNewYear = seconds(newYear(yearOf(o.now) + 1) - o.now) / 86400;
  iddf next;
  next.open(h.nextYear);
  Findings found;
  h.nextYearPresent = next.Status() == ddf_status::good && !missesItsYear(next, yearOf(o.now) + 1, found);
  h.nextYearDue = h.daysToNewYear <= 31;
  if (!found.empty() || !h.nextYearDue || h.nextYearPresent || !currentOpen) return found;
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

// Data files whose size is not what their header section says (a hidden section's file is
// read by no one): the files the window was read from, or those at their names. A file
// missing where the data set was made anew meanwhile is the old data set's, gone with it:
// the data set is read again (madeAnew).
Findings checkSizes(const Sets& sets, Health& h) {
  Findings found;
  for (const auto& set : sets) {
    for (const int i : ddf_pick::shown(*set)) {
      const chan& c = *set->Chan(i);
      if (!ddf_code::sampled(c.Code())) continue;
      FileHealth f;
      f.dataSet = set->File();
      f.channel = c.Channel();
      f.path = c.Path();
      f.expected = static_cast<long long>(c.Samples()) * chan::lSize[c.Code()];
      const int e = c.fileSize(f.actual);
      if (e != 0) f.actual = -1;
      if (e == ENOENT && set->MadeAnew(c, true)) continue;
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

int stateRank(int state) {
  static const int rank[] = {0, 2, 3, 1};  // OK, WARNING, CRITICAL, UNKNOWN
  return rank[std::clamp(state, 0, 3)];
}

int worseState(int a, int b) { return stateRank(b) > stateRank(a) ? b : a; }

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
  Findings sizes = checkSizes(sets, h);
  add(found, checkSilentChannels(h));
  add(found, checkNextYear(base, o, h, currentOpen));
  add(found, checkLocks(sets, o, h));
  add(found, std::move(sizes));
  // A data set made anew while it was read (a create --force meanwhile) may have been read
  // partly as the old one, its old files gone: the caller reads it again.
  for (const auto& set : sets) h.madeAnew = h.madeAnew || set->MadeAnew();

  // The worst state wins; its findings come first.
  std::stable_sort(found.begin(), found.end(),
                   [](const Finding& a, const Finding& b) { return stateRank(a.state) > stateRank(b.state); });
  for (const Finding& f : found) {
    h.state = worseState(h.state, f.state);
    h.problems.push_back(f.text);
  }
  h.findings = std::move(found);
  return h;
}

}  // namespace ddftool
