// ddf check: the health of a station's yearly data sets for monitoring (see health.h), as a
// plugin's summary line and exit status, node-exporter text-file metrics or JSON.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "check.h"

#include "commands.h"
#include "ddf.h"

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
    "one summary line first, such as\n"
    "  DDF OK - LB_2025: last sample 4 min ago, 0 gaps in 7 d\n"
    "Reads only what it needs; never takes a write lock, never waits, never writes.\n"
    "\n"
    "  --max-age SPAN    the newest sample may be this old (default 2h)\n"
    "  --days N          the window for gaps and undefined shares, 1 to 366 (default 7)\n"
    "  --max-gaps N      gaps allowed in the window (default 0)\n"
    "  --min CH=VALUE    the last value of channel CH (name or number) may not lie below\n"
    "  --max CH=VALUE    ... nor above VALUE; both may be given for several channels\n"
    "  --stuck SPAN      a data set's lock may be held this long (default 30m)\n"
    "  --format F        text (default), prometheus (node-exporter text-file metrics) or json\n"
    "  --now DATE        look at the station as at DATE (default: the local wall clock)\n"
    "\n"
    "Critical: no sample within --max-age, this year's data set missing, a lock held past\n"
    "--stuck, a data file missing. Warning: more gaps than --max-gaps, a limit passed, next\n"
    "year's data set missing within 31 days of New Year, a data file of another size than\n"
    "its header says. A gap is a run of slots undefined on every channel between samples.\n";

std::string exitText() {
  return "\nExit status: " + stateList() + " (no data set, a bad command line),\nin every --format.\n";
}

std::vector<OptSpec> checkSpecs() {
  std::vector<OptSpec> specs = healthSpecs();
  specs.push_back({"--format", true});
  return specs;
}

constexpr int unknown = Health::unknown;

// A number as text: integral values without a fraction, others in the shortest form.
std::string num(double v) {
  if (!std::isfinite(v)) return "NaN";
  char buf[40];
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    std::snprintf(buf, sizeof buf, "%.17g", v);
    // Fewer digits where they read back the same.
    for (int p = 1; p < 17; ++p) {
      char shorter[40];
      std::snprintf(shorter, sizeof shorter, "%.*g", p, v);
      if (std::strtod(shorter, nullptr) == v) {
        std::snprintf(buf, sizeof buf, "%s", shorter);
        break;
      }
    }
  }
  return buf;
}

// Prometheus exposition: a label value with \, " and line ends escaped.
std::string label(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// JSON: a string with its quotes.
std::string jstr(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string jnum(double v) { return std::isfinite(v) ? num(v) : "null"; }

class Metrics {
 public:
  explicit Metrics(std::string& out) : out(out) {}
  void family(const char* name, const char* helpText) {
    out += std::string("# HELP ") + name + " " + helpText + "\n# TYPE " + name + " gauge\n";
    current = name;
  }
  void sample(const std::string& labels, double v) { sample(labels, num(v)); }
  void sample(const std::string& labels, const std::string& v) {
    out += current + "{" + labels + "} " + v + "\n";
  }

 private:
  std::string& out;
  std::string current;
};

std::string prometheus(const Health& h) {
  std::string out = "# " + h.summary + "\n";
  Metrics m(out);
  const std::string ds = "dataset=\"" + label(h.dataSet) + "\"";
  m.family("ddf_check_status", ("State of the check: " + stateList() + ".").c_str());
  m.sample(ds, h.state);
  if (h.hasLast) {
    m.family("ddf_last_sample_timestamp_seconds", "Time of the newest defined sample (Unix time).");
    m.sample(ds, unixSeconds(h.last));
    m.family("ddf_last_sample_age_seconds", "Age of the newest defined sample.");
    m.sample(ds, h.ageSeconds);
  }
  m.family("ddf_gaps", "Runs of slots undefined on every channel in the window.");
  m.sample(ds, static_cast<double>(h.gaps));
  m.family("ddf_gap_longest_seconds", "Longest gap in the window.");
  m.sample(ds, h.longestGapSeconds);
  m.family("ddf_gap_seconds", "Time in gaps in the window.");
  m.sample(ds, h.totalGapSeconds);
  auto chanLabels = [&](const ChannelHealth& c) {
    return ds + ",channel=\"" + std::to_string(c.number) + "\",name=\"" + label(c.name) + "\"";
  };
  m.family("ddf_undefined_ratio", "Share of a channel's slots in the window that are undefined.");
  for (const ChannelHealth& c : h.channels) m.sample(chanLabels(c), c.undefinedShare());
  m.family("ddf_last_value", "A channel's newest defined value in the window.");
  for (const ChannelHealth& c : h.channels)
    if (c.hasLast) m.sample(chanLabels(c), c.lastText);
  m.family("ddf_limit_breached", "1 when a channel's last value passes its --min or --max limit.");
  for (const LimitHealth& l : h.limits) {
    m.sample(ds + ",channel=\"" + label(l.limit.channel) + "\",limit=\"" + (l.limit.upper ? "max" : "min") +
                 "\",value=\"" + num(l.limit.value) + "\"",
             l.breached ? 1 : 0);
  }
  m.family("ddf_next_year_present", "1 when the data set of next year exists and reads.");
  m.sample(ds + ",next=\"" + label(h.nextYear) + "\"", h.nextYearPresent ? 1 : 0);
  m.family("ddf_lock_held_seconds", "How long a data set's lock has been held (0: not held).");
  for (const LockHealth& l : h.locks) m.sample("dataset=\"" + label(l.dataSet) + "\"", l.heldSeconds);
  m.family("ddf_size_mismatches", "Data files whose size is not what the header says.");
  m.sample(ds, static_cast<double>(h.sizes.size()));
  return out;
}

std::string json(const Health& h) {
  std::string o = "{";
  o += "\"dataset\":" + jstr(h.dataSet) + ",\"state\":" + jstr(stateName(h.state)) +
       ",\"status\":" + std::to_string(h.state) + ",\"summary\":" + jstr(h.summary);
  o += ",\"problems\":[";
  for (std::size_t i = 0; i < h.problems.size(); ++i) o += (i ? "," : "") + jstr(h.problems[i]);
  o += "],\"read\":[";
  for (std::size_t i = 0; i < h.read.size(); ++i) o += (i ? "," : "") + jstr(h.read[i]);
  o += "],\"last_sample\":";
  if (h.hasLast)
    o += "{\"time\":" + jstr(h.last.getstr(3)) + ",\"timestamp\":" + jnum(unixSeconds(h.last)) +
         ",\"age_seconds\":" + jnum(h.ageSeconds) + "}";
  else
    o += "null";
  o += ",\"window\":{\"from\":" + jstr(h.windowStart.getstr(3)) + "}";
  o += ",\"gaps\":{\"count\":" + std::to_string(h.gaps) + ",\"longest_seconds\":" +
       jnum(h.longestGapSeconds) + ",\"total_seconds\":" + jnum(h.totalGapSeconds) + "}";
  o += ",\"channels\":[";
  for (std::size_t i = 0; i < h.channels.size(); ++i) {
    const ChannelHealth& c = h.channels[i];
    o += std::string(i ? "," : "") + "{\"channel\":" + std::to_string(c.number) + ",\"name\":" + jstr(c.name) +
         ",\"unit\":" + jstr(c.unit) + ",\"undefined_share\":" + jnum(c.undefinedShare()) +
         ",\"last_value\":" + (c.hasLast ? c.lastText : "null") +
         ",\"last_time\":" + (c.hasLast ? jstr(c.lastDate.getstr(3)) : "null") + "}";
  }
  o += "],\"limits\":[";
  for (std::size_t i = 0; i < h.limits.size(); ++i) {
    const LimitHealth& l = h.limits[i];
    o += std::string(i ? "," : "") + "{\"channel\":" + jstr(l.limit.channel) + ",\"limit\":" +
         jstr(l.limit.upper ? "max" : "min") + ",\"value\":" + jnum(l.limit.value) +
         ",\"known\":" + (l.known ? "true" : "false") + ",\"breached\":" + (l.breached ? "true" : "false") + "}";
  }
  o += "],\"next_year\":{\"dataset\":" + jstr(h.nextYear) + ",\"present\":" +
       (h.nextYearPresent ? "true" : "false") + ",\"due\":" + (h.nextYearDue ? "true" : "false") +
       ",\"days_to_new_year\":" + jnum(h.daysToNewYear) + "}";
  o += ",\"locks\":[";
  for (std::size_t i = 0; i < h.locks.size(); ++i) {
    const LockHealth& l = h.locks[i];
    o += std::string(i ? "," : "") + "{\"dataset\":" + jstr(l.dataSet) + ",\"held\":" +
         (l.held ? "true" : "false") + ",\"held_seconds\":" + jnum(l.heldSeconds) +
         ",\"stuck\":" + (l.stuck ? "true" : "false") + "}";
  }
  o += "],\"size_mismatches\":[";
  for (std::size_t i = 0; i < h.sizes.size(); ++i) {
    const FileHealth& f = h.sizes[i];
    o += std::string(i ? "," : "") + "{\"dataset\":" + jstr(f.dataSet) + ",\"channel\":" +
         std::to_string(f.channel) + ",\"file\":" + jstr(f.path) + ",\"expected_bytes\":" +
         std::to_string(f.expected) + ",\"bytes\":" + (f.actual < 0 ? "null" : std::to_string(f.actual)) + "}";
  }
  o += "]}\n";
  return o;
}

std::string text(const Health& h) {
  std::string o = h.summary + "\n";
  for (const ChannelHealth& c : h.channels) {
    char share[32];
    std::snprintf(share, sizeof share, "%.1f %%", 100 * c.undefinedShare());
    o += "  channel " + std::to_string(c.number) + " " + c.name + ": last " +
         (c.hasLast ? c.lastText + (c.unit.empty() ? "" : " " + c.unit) + " at " + c.lastDate.getstr(3)
                    : std::string("none")) +
         ", undefined " + share + "\n";
  }
  return o;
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

int runCheck(const char* sub, const Args& a, const std::string& base) {
  std::string err;
  HealthOptions o;
  if (!readHealthOptions(a, o, err)) return complain(sub, err, unknown);
  const std::string format = a.has("--format") ? a.get("--format") : "text";
  if (format != "text" && format != "prometheus" && format != "json")
    return complain(sub, "--format: expected text, prometheus or json, got " + quoted(format), unknown);
  Health h = checkHealth(base, o);
  h.summary = summaryLine(h);
  const std::string out = format == "json" ? json(h) : format == "prometheus" ? prometheus(h) : text(h);
  if (std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
    return complain(sub, "cannot write to standard output", unknown);
  return h.state;
}

// A monitoring system reads 2 as CRITICAL: a bad command line is UNKNOWN here.
extern const Command checkCommand{"check", "tell the health of a station's yearly data sets, for monitoring",
                                  help, checkSpecs, runCheck, false, unknown, exitText};

}  // namespace ddftool
