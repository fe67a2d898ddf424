// ddf check: the health of a station's yearly data sets for monitoring (see health.h), as a
// plugin's summary line with performance data and exit status, node-exporter text-file
// metrics or JSON (check_out.cpp), on standard output or into a file replaced whole.
#include "check.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "io/durable.h"

namespace ddftool {

namespace {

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

const char* const help =
    "Usage: ddf check BASE [options]\n"
    "\n"
    "Checks the yearly data sets BASE_Y of a station as a monitoring plugin does and prints\n"
    "one summary line first, ending in performance data, such as\n"
    "  DDF OK - LB_2025: last sample 4 min ago, 0 gaps in 7 d | age=240s;;7200;0 gaps=0;0;;0 ...\n"
    "Reads only what it needs; never takes a write lock, never waits, never writes a data set.\n"
    "\n"
    "  --max-age SPAN    the newest sample may be this old (default 2h)\n"
    "  --days N          the window for gaps and undefined shares, 1 to 366 (default 7)\n"
    "  --max-gaps N      gaps allowed in the window (default 0)\n"
    "  --min CH=VALUE    the last value of channel CH (number or name) may not lie below\n"
    "  --max CH=VALUE    ... nor above VALUE; both may be given for several channels\n"
    "  --stuck SPAN      a data set's lock may be held this long (default 30m)\n"
    "  --format F        text (default), prometheus (node-exporter text-file metrics) or json\n"
    "  --output FILE     write the report to FILE (written beside it, then renamed into place)\n"
    "                    and only the summary line to standard output ('-': all to standard\n"
    "                    output)\n"
    "  --now DATE        look at the station as at DATE (default: the local wall clock)\n"
    "\n"
    "Critical: no sample within --max-age, this year's data set missing or not of its year,\n"
    "a lock held past --stuck, a data file missing. Warning: more gaps than --max-gaps, a\n"
    "limit passed or without a value to judge, a channel without a sample, next year's data\n"
    "set missing within 31 days of New Year, a data file of another size than its header\n"
    "says. A gap is a run of slots undefined on every channel between samples.\n";

std::string exitText() {
  return "\nExit status: " + stateList() + " (no data set, a bad command line),\nin every --format.\n";
}

std::vector<OptSpec> checkSpecs() {
  std::vector<OptSpec> specs = healthSpecs();
  specs.push_back({"--format", true});
  specs.push_back({"--output", true});
  return specs;
}

constexpr int unknown = Health::unknown;

bool knownFormat(const std::string& f) { return f == "text" || f == "prometheus" || f == "json"; }

// --output FILE, not "-" (standard output).
bool toFile(const Args& a) { return a.has("--output") && !a.get("--output").empty() && a.get("--output") != "-"; }

// Replaces --output whole, so that a reader such as the node exporter never sees a part.
bool writeOutput(const Args& a, const std::string& report, std::string& err) {
  const std::string path = a.get("--output");
  std::string failed;
  if (const int e = io::replaceFile(path, report.data(), report.size(), &failed)) {
    err = "cannot write " + quoted(failed) + ": " + std::strerror(e);
    return false;
  }
  return true;
}

bool toStdout(const std::string& text) { return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0; }

// A check that could not be made (a bad command line, an output that cannot be written):
// the message on standard error as every ddf command gives it, the UNKNOWN line on standard
// output, and the UNKNOWN report in the format asked for where it can be told (into --output
// unless that is what failed), so that monitoring reads the cause and a metrics file says
// UNKNOWN instead of vanishing. Exit 3.
int cannotCheck(const Args& a, const std::string& base, const std::string& message, bool output = true) {
  complain("check", message, unknown);
  const std::string format = a.has("--format") && knownFormat(a.get("--format")) ? a.get("--format") : "text";
  const std::string line = "DDF UNKNOWN - " + message;
  const std::string report = unknownReport(format, base.empty() ? "" : leafName(base), line);
  std::string err;
  if (output && toFile(a) && !writeOutput(a, report, err)) complain("check", err, unknown);
  if (!toStdout(toFile(a) ? textLine(line) + "\n" : report)) complain("check", "cannot write to standard output", unknown);
  return unknown;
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

std::string summaryLine(const Health& h) {
  const std::string days = std::to_string(h.days) + " d";
  std::string s = std::string("DDF ") + stateName(h.state) + " - " + leafName(h.dataSet) + ": ";
  s += h.hasLast ? "last sample " + agoText(h.ageSeconds) : "no sample in " + days;
  s += ", " + std::to_string(h.gaps) + (h.gaps == 1 ? " gap" : " gaps") + " in " + days;
  for (const Finding& f : h.findings)
    if (!f.inHead) s += "; " + f.text;
  return s;
}

int runCheck(const char*, const Args& a, const std::string& base) {
  std::string err;
  HealthOptions o;
  if (!readHealthOptions(a, o, err)) return cannotCheck(a, base, err);
  const std::string format = a.has("--format") ? a.get("--format") : "text";
  if (!knownFormat(format))
    return cannotCheck(a, base, "--format: expected text, prometheus or json, got " + quoted(format));
  if (a.has("--output") && a.get("--output").empty()) return cannotCheck(a, base, "--output: an empty file name");

  Health h = checkHealth(base, o);
  for (int again = 0; h.madeAnew && again < readsAgainWhenMadeAnew; ++again) h = checkHealth(base, o);
  h.summary = summaryLine(h);
  const std::string report = format == "json" ? jsonReport(h) : format == "prometheus" ? prometheusReport(h) : textReport(h, o);
  if (toFile(a) && !writeOutput(a, report, err)) return cannotCheck(a, base, err, false);
  if (!toStdout(toFile(a) ? textLine(h.summary) + " | " + perfData(h, o) + "\n" : report))
    return complain("check", "cannot write to standard output", unknown);
  return h.state;
}

namespace {

// A monitoring system reads 2 as CRITICAL: a bad command line is UNKNOWN here, told on
// standard output too.
int badCheckLine(const Args& a, const std::string& message) {
  return cannotCheck(a, a.words.size() == 1 ? setName(a.words[0]) : "", message);
}

}  // namespace

extern const Command checkCommand{"check", "tell the health of a station's yearly data sets, for monitoring",
                                  help, checkSpecs, runCheck, false, unknown, exitText, badCheckLine};

}  // namespace ddftool
