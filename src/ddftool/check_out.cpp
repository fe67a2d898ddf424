// The forms of ddf check's report: the plugin text with performance data, the node exporter's
// text-file metrics and JSON. Every text of a data set (names, units, paths) passes through
// escape.h, so each form stays valid whatever bytes the headers hold.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "check.h"
#include "escape.h"

namespace ddftool {

namespace {

// The metrics of one report: each family's HELP and TYPE before its first sample, a family
// without samples left out.
class Metrics {
 public:
  // Keeps a reference to out, which must outlive this object. station is finished label text such
  // as station="LB", written as it is, so the caller escapes it.
  Metrics(std::string& out, const std::string& station) : out(out), station(station) {}
  // Writes nothing yet: the texts wait for the first sample, and a further call before one
  // replaces them.
  void family(const std::string& name, const std::string& helpText) {
    current = name;
    currentHelp = helpText;
  }
  void sample(const std::string& labels, const std::string& value) {
    // A non-empty current means the header is still due. Clearing it makes the header appear once,
    // while name serves the family's later samples.
    if (!current.empty()) {
      out += "# HELP " + current + " " + currentHelp + "\n# TYPE " + current + " gauge\n";
      name = current;
      current.clear();
    }
    // station comes first inside the braces, so labels must be empty or begin with a comma, as
    // label() makes them.
    out += name + "{" + station + labels + "} " + value + "\n";
  }
  void sample(const std::string& labels, double v) { sample(labels, promNumber(v)); }

 private:
  std::string& out;
  const std::string station;  // the labels every sample carries
  std::string current, currentHelp, name;
};

// The value is escaped but key is not, so key has to be a valid label name already.
std::string label(const char* key, const std::string& value) {
  return std::string(",") + key + "=\"" + promLabel(value) + "\"";
}

const ChannelHealth* channelOf(const Health& h, int number) {
  for (const ChannelHealth& c : h.channels)
    if (c.number == number) return &c;
  return nullptr;
}

// The labels of a channel's series: its number, name and unit.
std::string channelLabels(const Health& h, int number) {
  // A limit can carry a number that no entry of h.channels has; the series then keeps its channel
  // label, with name and unit empty.
  const ChannelHealth* c = channelOf(h, number);
  return label("channel", std::to_string(number)) + label("name", c ? c->name : "") + label("unit", c ? c->unit : "");
}

// The data set's path made absolute through its folder's real path, so that the series do
// not change with the working folder.
std::string absolutePath(const std::string& set) {
  // The max keeps the slash of a set directly under the root: "/LB" gives "/" instead of an empty
  // folder, and "st/LB" gives "st".
  const std::string folder = set.find('/') == std::string::npos ? "." : set.substr(0, std::max<std::size_t>(1, set.rfind('/')));
  char real[PATH_MAX];
  // A folder that cannot be resolved leaves the path as it was given, so the info series is still
  // written.
  if (::realpath(folder.c_str(), real) == nullptr) return set;
  const std::string dir = real;
  // The root already ends in a slash; dropping it here gives "/LB" and not "//LB".
  return (dir == "/" ? "" : dir) + "/" + leafName(set);
}

// The last value as a sample value: the dump's text where it is a finite number.
std::string lastValue(const ChannelHealth& c) { return std::isfinite(c.last) ? c.lastText : promNumber(c.last); }

// "none", "finite", "+inf", "-inf" or "nan": what a JSON null for the last value stands for.
const char* valueState(const ChannelHealth& c) {
  // Tested first, because last holds no sample value to classify when hasLast is false.
  if (!c.hasLast) return "none";
  if (std::isnan(c.last)) return "nan";
  if (std::isinf(c.last)) return c.last > 0 ? "+inf" : "-inf";
  return "finite";
}

const char* boolText(bool b) { return b ? "true" : "false"; }

// The tightest --min and --max of a channel, NaN where none is given.
void limitsOf(const Health& h, int number, double& lo, double& hi) {
  // NaN marks a missing limit because 0 is a limit a user may well set; perfData tests for it with
  // isnan.
  lo = hi = NAN;
  for (const LimitHealth& l : h.limits) {
    if (l.number != number) continue;
    (l.limit.upper ? hi : lo) = l.limit.value;
  }
}

// A channel's label in the performance data: its name, unless it has none or shares it with
// another label; then "channel N".
std::vector<std::string> perfNames(const Health& h) {
  // Seeded with the two labels perfData writes itself, so a channel label equal to one of them
  // counts twice and gives way.
  std::multiset<std::string> seen = {"age", "gaps"};
  for (const ChannelHealth& c : h.channels) seen.insert(perfLabel(c.name));
  std::vector<std::string> names;
  for (const ChannelHealth& c : h.channels) {
    const std::string l = perfLabel(c.name);
    // All labels are counted before one is chosen, so both sharers change: channels 1 and 3 with
    // the same name become 'channel 1' and 'channel 3'. The result has one entry per channel in
    // the order of h.channels, which perfData indexes alike.
    names.push_back(c.name.empty() || seen.count(l) > 1 ? "'channel " + std::to_string(c.number) + "'" : l);
  }
  return names;
}

// The value of a channel in the performance data: plain decimals, U when there is none.
std::string perfValue(const ChannelHealth& c) {
  if (!c.hasLast || !std::isfinite(c.last)) return "U";
  // The dump's own digits are kept where possible; a text with an exponent, such as "1.5e-05", is
  // parsed and written again by perfNumber.
  if (c.lastText.find_first_of("eE") == std::string::npos) return c.lastText;
  return perfNumber(std::strtod(c.lastText.c_str(), nullptr));
}

}  // namespace

std::string textLine(const std::string& s) {
  // The replacement of '|' works on single bytes, which is sound in UTF-8: no byte of a multi-byte
  // character equals '|'.
  std::string out = utf8Text(terminalText(s));
  std::replace(out.begin(), out.end(), '|', '/');  // a '|' starts the performance data
  return out;
}

std::string perfData(const Health& h, const HealthOptions& o) {
  // The span counts microseconds: 2 h is 7200000000, which gives the 7200 of "age=240s;;7200;0".
  const double maxAge = static_cast<double>(static_cast<long>(o.maxAge)) / 1e6;
  // The fields after a value are warning, critical, minimum and maximum. Age has its limit in the
  // critical field, gaps in the warning field, matching the states the help text gives them. The
  // age is rounded down to whole seconds.
  std::string s = "age=" + (h.hasLast ? perfNumber(std::floor(h.ageSeconds)) + "s" : std::string("U")) + ";;" +
                  perfNumber(maxAge) + ";0";
  s += " gaps=" + std::to_string(h.gaps) + ";" + std::to_string(o.maxGaps) + ";;0";
  const std::vector<std::string> names = perfNames(h);
  for (std::size_t i = 0; i < h.channels.size(); ++i) {
    const ChannelHealth& c = h.channels[i];
    double lo, hi;
    limitsOf(h, c.number, lo, hi);
    // The plugin range: "lo:" alerts below lo, "~:hi" above hi, "lo:hi" outside both.
    std::string range;
    // A range whose start lies above its end is not valid for plugins, so with a minimum of 15 and
    // a maximum of 14 the next branch writes "15:" alone. Limits of 11.8 and 14.5 give
    // "11.8:14.5".
    if (!std::isnan(lo) && !std::isnan(hi) && lo <= hi) range = perfNumber(lo) + ":" + perfNumber(hi);
    else if (!std::isnan(lo)) range = perfNumber(lo) + ":";
    else if (!std::isnan(hi)) range = "~:" + perfNumber(hi);
    // The range stands in the warning field and the critical one stays empty, since a passed limit
    // is a warning.
    s += " " + names[i] + "=" + perfValue(c) + ";" + range + ";;";
  }
  return s;
}

std::string textReport(const Health& h, const HealthOptions& o) {
  // Only the summary passes through textLine; the separator added after it must stay a real '|'.
  std::string out = textLine(h.summary) + " | " + perfData(h, o) + "\n";
  for (const ChannelHealth& c : h.channels) {
    char share[32];
    std::snprintf(share, sizeof share, "%.1f %%", 100 * c.undefinedShare());
    // The line feed is added outside textLine, which would escape it as a control character.
    out += textLine("  channel " + std::to_string(c.number) + " " + c.name + ": last " +
                    (c.hasLast ? c.lastText + (c.unit.empty() ? "" : " " + c.unit) + " at " + c.lastDate.getstr(3)
                               : std::string("none")) +
                    ", undefined " + share) +
           "\n";
  }
  return out;
}

std::string prometheusReport(const Health& h) {
  std::string out = "# " + promComment(h.summary) + "\n";
  // m appends to the same out that already holds the comment line, so the order of the calls below
  // is the order of the report.
  Metrics m(out, "station=\"" + promLabel(h.station) + "\"");
  m.family("ddf_check_status", "State of the check: " + stateList() + ".");
  m.sample("", h.state);
  m.family("ddf_dataset_info", "A data set the check read: its name and absolute path.");
  // The value is a constant 1; the information is in the labels.
  for (const std::string& set : h.read) m.sample(label("dataset", leafName(set)) + label("path", absolutePath(set)), 1);
  m.family("ddf_last_sample_timestamp_seconds", "Time of the newest defined sample (Unix time; NaN: none in the window).");
  // With no sample the series stays present as NaN, so a query can tell "none" from a metric that
  // is not exported.
  m.sample("", h.hasLast ? unixSeconds(h.last) : NAN);
  m.family("ddf_last_sample_age_seconds", "Age of the newest defined sample (NaN: none in the window).");
  m.sample("", h.hasLast ? h.ageSeconds : NAN);
  m.family("ddf_gaps", "Runs of slots undefined on every channel in the window.");
  m.sample("", static_cast<double>(h.gaps));
  m.family("ddf_gap_longest_seconds", "Longest gap in the window.");
  m.sample("", h.longestGapSeconds);
  m.family("ddf_gap_seconds", "Time in gaps in the window.");
  m.sample("", h.totalGapSeconds);
  m.family("ddf_undefined_ratio", "Share of a channel's slots in the window that are undefined.");
  for (const ChannelHealth& c : h.channels) m.sample(channelLabels(h, c.number), c.undefinedShare());
  m.family("ddf_last_value", "A channel's newest defined value in the window, in its unit (NaN: none).");
  for (const ChannelHealth& c : h.channels) m.sample(channelLabels(h, c.number), c.hasLast ? lastValue(c) : "NaN");
  // One pass per bound, because the text format wants a family's samples together; a mixed pass
  // would interleave minimum and maximum. A bound without limits leaves no header behind.
  for (const bool upper : {false, true}) {
    m.family(upper ? "ddf_limit_max" : "ddf_limit_min",
             std::string("The ") + (upper ? "--max" : "--min") + " limit on a channel's last value, in its unit.");
    for (const LimitHealth& l : h.limits)
      if (l.number >= 0 && l.limit.upper == upper) m.sample(channelLabels(h, l.number), l.limit.value);
  }
  m.family("ddf_limit_breached", "1 when a channel's last value passes its limit, 0 when not (NaN: no value to judge).");
  // A negative number means the limit's channel was not matched to one, so there are no channel
  // labels to give it. The limit label keeps the minimum and maximum of one channel apart as
  // separate series.
  for (const LimitHealth& l : h.limits)
    if (l.number >= 0)
      m.sample(channelLabels(h, l.number) + label("limit", l.limit.upper ? "max" : "min"), l.known ? (l.breached ? 1 : 0) : NAN);
  m.family("ddf_next_year_present", "1 when the data set of next year exists and reads.");
  m.sample("", h.nextYearPresent ? 1 : 0);
  // Starting from 0 gives the "none held" value when the list is empty.
  double held = 0;
  for (const LockHealth& l : h.locks) held = std::max(held, l.heldSeconds);
  m.family("ddf_lock_held_seconds", "How long the station's longest held data set lock has been held (0: none held).");
  m.sample("", held);
  m.family("ddf_size_mismatches", "Data files whose size is not what the header says.");
  m.sample("", static_cast<double>(h.sizes.size()));
  return out;
}

// The text is joined by hand, so commas go before each element but the first, and strings pass
// through jsonString to stay quoted and escaped.
std::string jsonReport(const Health& h) {
  std::string o = "{";
  o += "\"station\":" + jsonString(h.station) + ",\"dataset\":" + jsonString(h.dataSet) +
       ",\"state\":" + jsonString(stateName(h.state)) + ",\"status\":" + std::to_string(h.state) +
       ",\"summary\":" + jsonString(h.summary);
  o += ",\"problems\":[";
  for (std::size_t i = 0; i < h.problems.size(); ++i) o += (i ? "," : "") + jsonString(h.problems[i]);
  o += "],\"read\":[";
  for (std::size_t i = 0; i < h.read.size(); ++i) o += (i ? "," : "") + jsonString(h.read[i]);
  o += "],\"last_sample\":";
  if (h.hasLast)
    o += "{\"time\":" + jsonString(h.last.getstr(3)) + ",\"timestamp\":" + jsonNumber(unixSeconds(h.last)) +
         ",\"age_seconds\":" + jsonNumber(h.ageSeconds) + "}";
  else
    o += "null";
  o += ",\"window\":{\"from\":" + jsonString(h.windowStart.getstr(3)) + "}";
  o += ",\"gaps\":{\"count\":" + std::to_string(h.gaps) + ",\"longest_seconds\":" + jsonNumber(h.longestGapSeconds) +
       ",\"total_seconds\":" + jsonNumber(h.totalGapSeconds) + "}";
  o += ",\"channels\":[";
  for (std::size_t i = 0; i < h.channels.size(); ++i) {
    const ChannelHealth& c = h.channels[i];
    // JSON has no NaN or infinity, so such a value becomes null and last_value_state tells which
    // it was. A finite one is inserted unquoted, which requires lastText to be a plain JSON
    // number.
    const bool finite = c.hasLast && std::isfinite(c.last);
    // The std::string is needed: the conditional and the literal after it are both character
    // pointers, which cannot be added.
    o += std::string(i ? "," : "") + "{\"channel\":" + std::to_string(c.number) + ",\"name\":" + jsonString(c.name) +
         ",\"unit\":" + jsonString(c.unit) + ",\"undefined_share\":" + jsonNumber(c.undefinedShare()) +
         ",\"last_value\":" + (finite ? c.lastText : "null") + ",\"last_value_state\":" + jsonString(valueState(c)) +
         ",\"last_time\":" + (c.hasLast ? jsonString(c.lastDate.getstr(3)) : "null") + "}";
  }
  o += "],\"limits\":[";
  for (std::size_t i = 0; i < h.limits.size(); ++i) {
    const LimitHealth& l = h.limits[i];
    // An unmatched limit is listed here with a null number, although the metrics leave it out, so
    // a mistyped channel stays visible.
    o += std::string(i ? "," : "") + "{\"channel\":" + jsonString(l.limit.channel) +
         ",\"number\":" + (l.number >= 0 ? std::to_string(l.number) : "null") + ",\"limit\":" +
         jsonString(l.limit.upper ? "max" : "min") + ",\"value\":" + jsonNumber(l.limit.value) +
         ",\"known\":" + boolText(l.known) + ",\"breached\":" + boolText(l.breached) + "}";
  }
  o += "],\"next_year\":{\"dataset\":" + jsonString(h.nextYear) + ",\"present\":" + boolText(h.nextYearPresent) +
       ",\"due\":" + boolText(h.nextYearDue) + ",\"days_to_new_year\":" + jsonNumber(h.daysToNewYear) + "}";
  o += ",\"locks\":[";
  for (std::size_t i = 0; i < h.locks.size(); ++i) {
    const LockHealth& l = h.locks[i];
    o += std::string(i ? "," : "") + "{\"dataset\":" + jsonString(l.dataSet) + ",\"held\":" + boolText(l.held) +
         ",\"held_seconds\":" + jsonNumber(l.heldSeconds) + ",\"stuck\":" + boolText(l.stuck) + "}";
  }
  o += "],\"size_mismatches\":[";
  for (std::size_t i = 0; i < h.sizes.size(); ++i) {
    const FileHealth& f = h.sizes[i];
    // A negative actual means there is no size to report; it becomes null so that it cannot be
    // read as a byte count.
    o += std::string(i ? "," : "") + "{\"dataset\":" + jsonString(f.dataSet) + ",\"channel\":" + std::to_string(f.channel) +
         ",\"file\":" + jsonString(f.path) + ",\"expected_bytes\":" + std::to_string(f.expected) +
         ",\"bytes\":" + (f.actual < 0 ? "null" : std::to_string(f.actual)) + "}";
  }
  o += "]}\n";
  return o;
}

// Metrics is not used here because it writes a label set with each sample, while the station may
// be unknown; the braces are then left out altogether. A format other than prometheus or json gets
// the text line, without performance data.
std::string unknownReport(const std::string& format, const std::string& station, const std::string& line) {
  if (format == "prometheus") {
    return "# " + promComment(line) + "\n# HELP ddf_check_status State of the check: " + stateList() +
           ".\n# TYPE ddf_check_status gauge\nddf_check_status" +
           (station.empty() ? "" : "{station=\"" + promLabel(station) + "\"}") + " 3\n";
  }
  if (format == "json") {
    return "{\"station\":" + (station.empty() ? "null" : jsonString(station)) + ",\"state\":" +
           jsonString(stateName(Health::unknown)) + ",\"status\":3,\"summary\":" + jsonString(line) + "}\n";
  }
  return textLine(line) + "\n";
}

}  // namespace ddftool
