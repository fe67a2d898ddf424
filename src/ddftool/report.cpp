// ddf report: a web page per station over its last days and an index of the fleet, written
// through atomic replaces so that a web server never hands out half a page. The state is ddf
// check's (health.h), from the same one reading of the window: no lock taken, no wait,
// nothing written to a data set. The exit status is the worst station's state.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "check.h"
#include "commands.h"
#include "io/durable.h"
#include "io/fd.h"
#include "io/paths.h"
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

std::string exitText() {
  return "\nExit status: the worst station's state, " + stateList() +
         " (also a\nbad command line and pages that could not be written).\n";
}

constexpr int exitUnknown = Health::unknown;

std::vector<OptSpec> reportSpecs() {
  std::vector<OptSpec> specs = healthSpecs();
  specs.push_back({"-o", true});
  specs.push_back({"--title", true});
  specs.push_back({"--spark", true});
  return specs;
}

// The folder of the pages, held open for the whole run: made when missing (its parent must
// exist). The pages are written by name inside the folder held (io::replaceIn), so a link
// that someone who may write there planted at a page's name is replaced, never followed. The
// folder itself may be a link only when the one given is: one this run made is opened
// without following a link, so a link swapped in for it meanwhile is refused.
int holdFolder(const std::string& dir, io::UniqueFd& fd) {
  const int e = io::makeFolder(dir, 0777);
  if (e != 0 && e != EEXIST) return e;
  return io::openFile(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (e == 0 ? O_NOFOLLOW : 0), 0, fd);
}

int usage(const std::string& message) { return complain("report", message, exitUnknown); }

// A page replaced whole by name in the folder held: 0, or the exit status after the message.
int writePage(const io::UniqueFd& folder, const std::string& dir, const std::string& name, const std::string& page) {
  std::string failed;
  if (const int e = io::replaceIn(folder.get(), name, page.data(), page.size(), &failed)) {
    return complain("report", "cannot write " + quoted(dir + "/" + failed) + ": " + std::strerror(e), exitUnknown);
  }
  return 0;
}

}  // namespace

int runReport(const char*, const Args& a, const std::string&) {
  std::string err;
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
  io::UniqueFd folder;
  if (const int e = holdFolder(dir, folder)) {
    return complain("report", "cannot make the folder " + quoted(dir) + ": " + std::strerror(e), exitUnknown);
  }
  std::vector<StationView> stations;
  int worst = 0;
  for (const std::string& base : bases) {
    stations.push_back(readStation(base, so));
    const StationView& st = stations.back();
    std::printf("%s\n", st.health.summary.c_str());
    worst = worseState(worst, st.health.state);  // a CRITICAL station is not hidden by an UNKNOWN one
    if (const int e = writePage(folder, dir, pageFile(st), stationPage(st, po))) return e;
  }
  if (const int e = writePage(folder, dir, "index.html", indexPage(stations, po))) return e;
  if (std::fflush(stdout) != 0) return exitUnknown;
  return worst;
}

extern const Command reportCommand{"report", "write web pages of stations' last days and of their state",
                                   help, reportSpecs, runReport, true, exitUnknown, exitText};

}  // namespace ddftool
