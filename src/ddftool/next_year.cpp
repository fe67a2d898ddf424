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
#include "explain.h"
#include "health.h"
#include "like.h"
#include "paths.h"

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

int runNextYear(int argc, char** argv) {
  const char* sub = "next-year";
  Args a;
  std::string base, err;
  int status;
  if (!startCommand(argc, argv, specs, help, a, base, status)) return status;
  int year = yearOf(wallClockNow()) + 1;
  if (a.has("--year")) {
    long long y;
    if (!readInt(a.get("--year"), 1, 4082, y, err)) return complain(sub, "--year: " + err, exitUsage);
    year = static_cast<int>(y);
  }
  const std::string name = base + "_" + std::to_string(year);
  struct stat st;
  if (io::lstatPath(name + iddf::ext, st) == 0) {
    std::printf("%s exists already: nothing to do\n", (name + iddf::ext).c_str());
    return std::fflush(stdout) == 0 ? exitOk : exitFail;
  }
  // The newest data set of the base before year Y.
  std::string like;
  int likeYear = 0;
  for (const std::string& set : yearlySets(base)) {
    const int y = std::stoi(set.substr(set.size() - 4));
    if (y < year && y > likeYear) {
      likeYear = y;
      like = set;
    }
  }
  if (like.empty()) {
    std::string cause = "no " + base + "_YYYY.ddf before " + std::to_string(year) +
                        "; ddf create " + name + " --year " + std::to_string(year) + " makes the first";
    if (ddf_explain::endsInYear(base))
      cause = "BASE is the name without _YEAR (" + base.substr(0, base.size() - 5) + ")";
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

}  // namespace ddftool
