// ddf report: a web page per station over its last days and an index of the fleet, written
// through atomic replaces so that a web server never hands out half a page. The state is ddf
// check's (health.h), from the same one reading of the window: no lock taken, no wait,
// nothing written to a data set. The exit status is the worst station's state.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "commands.h"
#include "durable.h"
#include "paths.h"
#include "report.h"

namespace ddftool {

namespace {

const char* const help =
    "Usage: ddf report BASE... -o DIR [--title TEXT] [--spark CH] [ddf check's options]\n"
    "\n"
    "Writes DIR/STATION.html for each station, whose yearly data sets are BASE_YEAR (STATION\n"
    "is the last part of BASE), and DIR/index.html for all of them: every channel over the\n"
    "last days with the gaps shaded and the limits drawn, its numbers, the gaps, and the\n"
    "station's state as ddf check tells it. Each page is one file (no script, nothing\n"
    "fetched), replaced atomically. The summary line of each station goes to standard output.\n"
    "\n"
    "  -o DIR          the folder of the pages (made when missing)\n"
    "  --title TEXT    the heading of the index (default 'Stations')\n"
    "  --spark CH      the channel (name or number) of the index's small plots (default the\n"
    "                  first)\n"
    "  --days N, --max-age SPAN, --max-gaps N, --min CH=VALUE, --max CH=VALUE, --stuck SPAN,\n"
    "  --now DATE      as for ddf check: the window, and what makes a state (see ddf help check)\n";

const char* const exitText =
    "\n"
    "Exit status: the worst station's state, 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (also a\n"
    "bad command line and pages that could not be written).\n";

constexpr int exitUnknown = Health::unknown;

std::vector<OptSpec> reportSpecs() {
  std::vector<OptSpec> specs = healthSpecs();
  specs.push_back({"-o", true});
  specs.push_back({"--title", true});
  specs.push_back({"--spark", true});
  return specs;
}

// The folder of the pages: made when missing (its parent must exist).
int makeFolder(const std::string& dir) {
  const int e = io::makeFolder(dir, 0777);
  if (e != 0 && e != EEXIST) return e;
  struct stat sb;
  if (const int s = io::statPath(dir, sb)) return s;
  return S_ISDIR(sb.st_mode) ? 0 : ENOTDIR;
}

int usage(const std::string& message) { return complain("report", message, exitUnknown); }

}  // namespace

int runReport(int argc, char** argv) {
  Args a;
  std::string err;
  if (!scanArgs(argc, argv, 2, reportSpecs(), a, err)) return usage(err);
  if (a.help) {
    std::fputs(help, stdout);
    std::fputs(exitText, stdout);
    return exitOk;
  }
  if (a.words.empty()) return usage("no station BASE given");
  if (!a.has("-o") || a.get("-o").empty()) return usage("-o DIR is required");
  StationOptions so;
  if (!readHealthOptions(a, so.health, err)) return usage(err);
  if (a.has("--spark")) so.spark = a.get("--spark");
  PageOptions po;
  po.days = so.health.days;
  po.now = so.health.now.Value();
  po.title = a.has("--title") ? a.get("--title") : "Stations";
  po.spark = so.spark;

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
    std::printf("%s\n", st.health.summary.c_str());
    worst = std::max(worst, st.health.state);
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
