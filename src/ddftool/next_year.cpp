// ddf next-year BASE: next year's data set made like the newest one before it, so that the
// converter finds it at New Year. Safe from a daily timer: it does nothing when the data set
// exists, and the existence is decided under the data set's lock.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "dataset.h"
#include "ddf/ddf.h"
#include "ddf/explain.h"
#include "health.h"
#include "ddf/like.h"
#include "ddf/yearly_sets.h"
#include "io/durable.h"
#include "io/paths.h"

namespace ddftool {

namespace {

const std::string help =
    "Usage: ddf next-year BASE [--year Y]\n"
    "\n"
    "Makes every missing data set BASE_Y from the year after the newest one there is up to the\n"
    "year after the current one (by the local clock), so a missing current year too, each like\n"
    "the newest data set before it: its channels, sampling and header values, over the whole\n"
    "calendar year, every sample undefined; one line for each. --year makes that one year only.\n"
    "Does nothing when they exist. Made to run every day from a timer (examples/systemd).\n"
    "\n"
    "  --year Y   the year to make, " + std::to_string(ddf_yearly::firstYear) + " to " +
    std::to_string(ddf_yearly::lastYear) + "\n";

const std::vector<OptSpec> specs = {{"--year", true}};

int yearOf(const DT::date& d) { return d.fields().year; }

}  // namespace

namespace {

// Makes BASE_year like the newest data set of the base before it (years, by year), or says
// that it exists.
int makeYear(const char* sub, const std::string& base, int year,
             const std::vector<ddf_yearly::Year>& years) {
  const std::string name = ddf_yearly::name(base, year);
  struct stat st;
  const int there = io::lstatPath(name + iddf::ext, st);
  if (there == 0) {
    // Taking its lock finishes what a create cut off after its commit left beside it; held by
    // another program, it is that one's to finish.
    ddf set;
    if (!set.open(name) && set.Status() == ddf_status::unfinishedCreate)
      return complain(sub, "cannot open data set " + quoted(name), exitFail,
                      ddf_explain::openFailure(name, set.Status(), set.SysError(), set.SysErrorFile()));
    set.abandon();
    std::printf("%s exists already: nothing to do\n", (name + iddf::ext).c_str());
    return std::fflush(stdout) == 0 ? exitOk : exitFail;
  }
  if (there != ENOENT)
    return complain(sub, "cannot tell whether " + name + iddf::ext + " exists", exitFail,
                    name + iddf::ext + ": " + std::strerror(there));
  std::string like;
  for (const ddf_yearly::Year& set : years)
    if (set.year < year) like = set.name;
  if (like.empty()) {
    std::string cause = "no " + base + "_YYYY.ddf before " + std::to_string(year) +
                        "; ddf create " + name + " --year " + std::to_string(year) + " makes the first";
    const std::string hint = ddf_yearly::baseWithYearHint(base, "BASE");
    if (!hint.empty()) cause = hint;
    return complain(sub, "no data set of base " + quoted(base) + " to make " + name + " like", exitFail, cause);
  }
  iddf tmpl;
  std::string err, cause;
  if (!openHeader(like, tmpl, err, &cause)) return complain(sub, err, exitFail, cause);
  iddf header;
  std::vector<ddf_channel> shape;
  if (!ddf_like::yearLike(tmpl, year, header, shape))
    return complain(sub, "data set " + quoted(like) + " has no channel with samples", exitFail);
  return makeDataSet(sub, name, header, shape, false, like, true);
}

}  // namespace

int runNextYear(const char* sub, const Args& a, const std::string& base) {
  std::string err;
  int status;
  long long y = 0;
  if (a.has("--year") && !readInt(a.get("--year"), ddf_yearly::firstYear, ddf_yearly::lastYear, y, err))
    return complain(sub, "--year: " + err, exitUsage);
  // The years there are; a folder that cannot be read is no folder without any.
  std::vector<ddf_yearly::Year> years;
  if (const int e = ddf_yearly::listYears(base, years))
    return complain(sub, "cannot list the data sets of base " + quoted(base), exitFail,
                    io::directoryOf(base) + ": " + std::strerror(e));
  if (a.has("--year")) return makeYear(sub, base, static_cast<int>(y), years);
  // Every year after the newest up to the next one: a timer that did not run over New Year
  // (or a station set up late) leaves no year missing.
  const int next = std::min(yearOf(wallClockNow()) + 1, ddf_yearly::lastYear);
  const int newest = years.empty() ? next - 1 : years.back().year;
  if (newest >= next) return makeYear(sub, base, next, years);  // says it exists
  for (int y = newest + 1; y <= next; ++y) {
    status = makeYear(sub, base, y, years);
    if (status != exitOk) return status;
    years.push_back({y, ddf_yearly::name(base, y)});
  }
  return exitOk;
}

extern const Command nextYearCommand{"next-year", "make next year's data set like this year's, when it is missing",
                                     help.c_str(), [] { return specs; }, runNextYear};

}  // namespace ddftool
