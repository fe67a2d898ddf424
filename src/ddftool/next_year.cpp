// ddf next-year BASE: next year's data set made like the newest one before it, so that the
// converter finds it at New Year. Safe from a daily timer: it does nothing when the data set
// exists, and the existence is decided under the data set's lock.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "dataset.h"
#include "ddf.h"
#include "health.h"
#include "like.h"
#include "yearly_sets.h"

namespace ddftool {

namespace {

const char* const help =
    "Usage: ddf next-year BASE [--year Y]\n"
    "\n"
    "Makes the data set BASE_Y of the year after the current one (by the local clock; --year\n"
    "names another) like the newest data set BASE_X before it: its channels, sampling and\n"
    "header values, over the whole calendar year Y, every sample undefined. Does nothing\n"
    "when BASE_Y exists. Made to run every day from a timer (examples/systemd).\n"
    "\n"
    "  --year Y   the year to make, 1 to 4082\n";

const std::vector<OptSpec> specs = {{"--year", true}};

int yearOf(const DT::date& d) { return d.fields().year; }

}  // namespace

int runNextYear(const char* sub, const Args& a, const std::string& base) {
  std::string err;
  int year = yearOf(wallClockNow()) + 1;
  if (a.has("--year")) {
    long long y;
    if (!readInt(a.get("--year"), ddf_yearly::firstYear, ddf_yearly::lastYear, y, err)) return complain(sub, "--year: " + err, exitUsage);
    year = static_cast<int>(y);
  }
  const std::string name = ddf_yearly::name(base, year);
  struct stat st;
  if (::lstat((name + iddf::ext).c_str(), &st) == 0) {
    std::printf("%s exists already: nothing to do\n", (name + iddf::ext).c_str());
    return std::fflush(stdout) == 0 ? exitOk : exitFail;
  }
  // The newest data set of the base before year Y.
  std::string like;
  int likeYear = 0;
  for (const ddf_yearly::Year& set : ddf_yearly::years(base)) {
    if (set.year < year && set.year > likeYear) {
      likeYear = set.year;
      like = set.name;
    }
  }
  if (like.empty()) {
    std::string cause = "no " + base + "_YYYY.ddf before " + std::to_string(year) +
                        "; ddf create " + name + " --year " + std::to_string(year) + " makes the first";
    const std::string hint = ddf_yearly::baseWithYearHint(base, "BASE");
    if (!hint.empty()) cause = hint;
    return complain(sub, "no data set of base " + quoted(base) + " to make " + name + " like", exitFail, cause);
  }
  iddf tmpl;
  std::string cause;
  if (!openHeader(like, tmpl, err, &cause)) return complain(sub, err, exitFail, cause);
  iddf header;
  std::vector<ddf_channel> shape;
  if (!ddf_like::yearLike(tmpl, year, header, shape))
    return complain(sub, "data set " + quoted(like) + " has no channel with samples", exitFail);
  return makeDataSet(sub, name, header, shape, false, like, true);
}

extern const Command nextYearCommand{"next-year", "make next year's data set like this year's, when it is missing",
                                     help, [] { return specs; }, runNextYear};

}  // namespace ddftool
