// ddf report: a web page per station over its last days and an index of the fleet, written
// through atomic replaces so that a web server never hands out half a page. Reads like ddf
// check (no lock, no wait, nothing written to a data set); the exit status is the worst
// station's state, as monitoring plugins give it.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>

#include "commands.h"
#include "durable.h"
#include "report.h"

namespace ddftool {

namespace {

const char* const help =
    "Usage: ddf report BASE... -o DIR [--days N] [--title TEXT] [--min CH=V,..] [--max CH=V,..]\n"
    "                  [--spark CH] [--max-age SPAN] [--now DATE]\n"
    "\n"
    "Writes DIR/STATION.html for each station, whose yearly data sets are BASE_YEAR (STATION\n"
    "is the last part of BASE), and DIR/index.html for all of them: every channel over the\n"
    "last days with the gaps shaded, its numbers, the gaps, and the station's state. The\n"
    "pages are self-contained (no script, nothing fetched) and replaced atomically.\n"
    "\n"
    "  -o DIR          the folder of the pages (made when missing)\n"
    "  --days N        the window: the last N days (default 7)\n"
    "  --title TEXT    the heading of the index (default 'Stations')\n"
    "  --min CH=V,..   limits: samples of channel CH (number or name) below V are breaches\n"
    "  --max CH=V,..   the same above V\n"
    "  --spark CH      the channel of the index's small plots (default the first)\n"
    "  --max-age SPAN  an older last sample is CRITICAL (default 2h)\n"
    "  --now DATE      the end of the window (default the system clock, local time)\n"
    "\n"
    "State: OK; WARNING a limit breached; CRITICAL the last sample older than --max-age or\n"
    "none in the window; UNKNOWN no data set, or one that cannot be read.\n";

const char* const exitText =
    "\n"
    "Exit status: the worst state, 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (also a bad\n"
    "command line and pages that could not be written).\n";

constexpr int exitUnknown = static_cast<int>(State::unknown);

const std::vector<OptSpec> specs = {{"-o", true},   {"--days", true},    {"--title", true}, {"--min", true},
                                    {"--max", true}, {"--spark", true},  {"--max-age", true}, {"--now", true}};

bool readLimits(const Args& a, const char* option, bool below, std::vector<Limit>& out, std::string& err) {
  if (!a.has(option)) return true;
  for (const std::string& item : splitCommas(a.get(option))) {
    const std::size_t eq = item.rfind('=');
    double v;
    std::string why;
    if (eq == std::string::npos || eq == 0 || !readReal(item.substr(eq + 1), false, v, why)) {
      err = std::string(option) + ": expected CHANNEL=VALUE such as Battery=11.8 or 1=11.8, got " + quoted(item);
      return false;
    }
    out.push_back({item.substr(0, eq), v, below});
  }
  return true;
}

// The folder of the pages: made when missing (its parent must exist).
int makeFolder(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) {
    struct stat sb;
    if (::stat(dir.c_str(), &sb) != 0) return errno;
    return S_ISDIR(sb.st_mode) ? 0 : ENOTDIR;
  }
  return errno;
}

int usage(const std::string& message) {
  complain("report", message, exitUnknown);
  std::fputs("  (ddf report --help tells the options)\n", stderr);
  return exitUnknown;
}

}  // namespace

int runReport(int argc, char** argv) {
  Args a;
  std::string err;
  if (!scanArgs(argc, argv, 2, specs, a, err)) return usage(err);
  if (a.help) {
    std::fputs(help, stdout);
    std::fputs(exitText, stdout);
    return exitOk;
  }
  if (a.words.empty()) return usage("no station BASE given");
  if (!a.has("-o") || a.get("-o").empty()) return usage("-o DIR is required");
  StationOptions so;
  PageOptions po;
  long long days = 7;
  if (a.has("--days") && !readInt(a.get("--days"), 1, 3660, days, err)) return usage("--days: " + err);
  so.days = po.days = static_cast<int>(days);
  po.title = a.has("--title") ? a.get("--title") : "Stations";
  DT::time maxAge(2 * 3600 * 1000000L);
  if (a.has("--max-age") && !readSpan(a.get("--max-age"), maxAge, err)) return usage("--max-age: " + err);
  so.maxAge = static_cast<long>(maxAge);
  so.now = systemNow();
  if (a.has("--now")) {
    DT::date now;
    if (!readDate(a.get("--now"), now, err)) return usage("--now: " + err);
    so.now = now.Value();
  }
  po.now = so.now;
  if (!readLimits(a, "--min", true, so.limits, err) || !readLimits(a, "--max", false, so.limits, err)) {
    return usage(err);
  }
  if (a.has("--spark")) so.spark = a.get("--spark");

  std::vector<std::string> bases;
  std::set<std::string> pages;
  for (const std::string& w : a.words) {
    std::string base = w;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string leaf = base.substr(base.find_last_of('/') + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") return usage("not a station base name: " + quoted(w));
    if (leaf == "index") return usage("a station named 'index' would overwrite the index page");
    if (!pages.insert(leaf).second) return usage("two stations named " + quoted(leaf) + " would share a page");
    bases.push_back(base);
  }

  const std::string dir = a.get("-o");
  if (const int e = makeFolder(dir)) {
    return complain("report", "cannot make the folder " + quoted(dir) + ": " + std::strerror(e), exitUnknown);
  }
  std::vector<StationView> stations;
  int worst = 0;
  for (const std::string& base : bases) {
    stations.push_back(readStation(base, so));
    const StationView& st = stations.back();
    std::printf("%s\n", st.summary.c_str());
    worst = std::max(worst, static_cast<int>(st.state));
    const std::string page = stationPage(st, po);
    const std::string path = dir + "/" + pageFile(st);
    if (const int e = io::replaceFile(path, page.data(), page.size())) {
      return complain("report", "cannot write " + quoted(path) + ": " + std::strerror(e), exitUnknown);
    }
  }
  const std::string index = indexPage(stations, po), path = dir + "/index.html";
  if (const int e = io::replaceFile(path, index.data(), index.size())) {
    return complain("report", "cannot write " + quoted(path) + ": " + std::strerror(e), exitUnknown);
  }
  if (std::fflush(stdout) != 0) return exitUnknown;
  return worst;
}

}  // namespace ddftool
