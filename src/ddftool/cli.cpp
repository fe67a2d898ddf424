// Option scanner and value readers of the `ddf` command line.
#include "cli.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>

#include "dt/stamp.h"
#include "dt/text_chars.h"

namespace ddftool {

namespace {

// The result points into specs, so it is good only while that vector lives and stays unchanged.
const OptSpec* findSpec(const std::vector<OptSpec>& specs, const std::string& name) {
  for (const OptSpec& s : specs) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

using chars::isDigit;

}  // namespace

std::string quoted(const std::string& text) { return "'" + text + "'"; }

bool scanArgs(int argc, char** argv, int first, const std::vector<OptSpec>& specs, Args& out,
              std::string& err) {
  // The first fault is told; the scan goes on, so that a caller who reports the fault in its
  // own form (ddf check's UNKNOWN line and metrics) still finds the options it can.
  err.clear();
  auto fault = [&](const std::string& message) {
    if (err.empty()) err = message;
  };
  bool optionsEnded = false;
  for (int i = first; i < argc; ++i) {
    const std::string a = argv[i];
    // A lone "-" and words such as "-5" count as positional, as does everything after "--"; a dash
    // followed by a digit therefore can never start an option.
    if (optionsEnded || a.size() < 2 || a[0] != '-' || isDigit(a[1])) {
      out.words.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      out.help = true;
      continue;
    }
    // Without an equals sign eq is npos, and substr(0, npos) yields the whole word. "--year=2025"
    // splits into "--year" and "2025"; only the first equals sign splits, so a value may contain
    // more.
    const std::size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    const OptSpec* spec = findSpec(specs, name);
    if (spec == nullptr) {
      fault("unknown option " + quoted(name));
      continue;
    }
    // The repeat test looks in out, so options left there by an earlier scan would count as given.
    // A repeat is a fault but is still stored: opts keeps the later value, lists keeps both.
    if (out.has(name) && !spec->repeats) fault("option " + name + " is given twice");
    std::string value;
    if (spec->takesValue) {
      if (eq != std::string::npos) {
        value = a.substr(eq + 1);
      } else if (i + 1 < argc) {
        // The next word is taken whatever it looks like, which lets "--base -1" work; it also
        // means "--unit --force" sets the unit to "--force". Advancing i keeps the value from
        // being scanned again as a word or option.
        value = argv[++i];
      } else {
        fault("option " + name + " needs a value");
        continue;
      }
    } else if (eq != std::string::npos) {
      fault("option " + name + " takes no value");
      continue;
    }
    out.opts[name] = value;
    out.lists[name].push_back(value);
  }
  return err.empty();
}

// v is written only on success, so a caller's default survives a bad value.
bool readInt(const std::string& text, long long lo, long long hi, long long& v, std::string& err) {
  const bool minus = !text.empty() && text[0] == '-';
  std::size_t p = (minus || (!text.empty() && text[0] == '+')) ? 1 : 0;
  long long x = 0;
  bool any = false, big = false;
  for (; p < text.size() && isDigit(text[p]); ++p, any = true) {
    // Tested before multiplying, so that x * 10 + 9 still fits and signed overflow cannot happen.
    // Once big is set x stays put, but the loop runs on over the remaining digits.
    if (x > (LLONG_MAX - 9) / 10) big = true;
    if (!big) x = x * 10 + (text[p] - '0');
  }
  if (minus) x = -x;
  // any refuses empty text and a bare sign, where x would pass as 0; the test of p refuses
  // trailing characters, as in "12a".
  if (!any || p != text.size() || big || x < lo || x > hi) {
    err = "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
          ", got " + quoted(text);
    return false;
  }
  v = x;
  return true;
}

bool readReal(const std::string& text, bool nonzero, double& v, std::string& err) {
  const char* first = text.data();
  const char* last = first + text.size();
  // std::from_chars takes a minus sign but no leading plus, so the plus is stepped over here.
  if (first != last && *first == '+') ++first;
  double x = 0;
  const auto r = std::from_chars(first, last, x);
  // from_chars stops quietly at the first character it cannot use, so "1.5x" is caught only by
  // comparing ptr with last. It also accepts "inf" and "nan", which isfinite turns away, while
  // "1e999" comes back as a range error in ec.
  if (r.ec != std::errc() || r.ptr != last || first == last || *first == '+' ||
      !std::isfinite(x) || (nonzero && x == 0)) {
    err = std::string("expected a ") + (nonzero ? "nonzero " : "") + "finite number, got " +
          quoted(text);
    return false;
  }
  v = x;
  return true;
}

bool readDate(const std::string& text, DT::date& d, std::string& err) {
  const bool ok = DT::readDate(text, d);
  if (!ok) {
    err = "expected a date such as 2025-03-05T14:07:09.250 or 05.03.2025 14:07:09, got " +
          quoted(text);
  }
  return ok;
}

bool readSpan(const std::string& text, DT::time& t, std::string& err) {
  // Parsed into a local so that t keeps its value when the text is refused; createLike and
  // runCreate pass in a sampling already set to its default.
  DT::time s;
  if (!s.set(text) || static_cast<long>(s) <= 0) {
    err = "expected a time span above zero such as 1s, 10s or 1m 30s, got " + quoted(text);
    return false;
  }
  t = s;
  return true;
}

// The result has one item more than there are commas, so it is never empty: "" gives one empty
// item and "1,3," ends with one.
std::vector<std::string> splitCommas(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t c = text.find(',', start);
    items.push_back(text.substr(start, c == std::string::npos ? std::string::npos : c - start));
    if (c == std::string::npos) break;
    start = c + 1;
  }
  return items;
}

// Empty text fails, because its single empty item is no number. On failure channels holds the
// items read before the bad one: "1,3,1" leaves 1 and 3.
bool readChannels(const std::string& text, std::vector<int>& channels, std::string& err) {
  std::set<long long> seen;
  channels.clear();
  for (const std::string& item : splitCommas(text)) {
    long long v;
    std::string why;
    if (!readInt(item, 0, INT_MAX, v, why)) {
      err = "expected channel numbers such as 1 or 1,3, got " + quoted(text);
      return false;
    }
    // Numbers are compared, not their text, so "1,01" is a repeat.
    if (!seen.insert(v).second) {
      err = "channel " + item + " is listed twice";
      return false;
    }
    channels.push_back(static_cast<int>(v));
  }
  return true;
}

}  // namespace ddftool
