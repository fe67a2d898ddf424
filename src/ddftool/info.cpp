// ddf info: the header values and, per channel, its shape, its data file against the size the
// header implies, and which of its samples are defined.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "commands.h"
#include "dataset.h"
#include "io/paths.h"
#include "escape.h"
#include "ddf/pick.h"
#include "progress.h"

namespace ddftool {

namespace {

const char* const help =
    "Usage: ddf info NAME [--channel-words]\n"
    "\n"
    "Shows the header values of data set NAME and, for each channel, its code, offset and\n"
    "length, the size of its data file against the size the header implies, the number of\n"
    "defined samples and the times of the first and last defined sample.\n"
    "\n"
    "  --channel-words  instead, the words that name its channels on a command line (--channel,\n"
    "                   --min, --max, --spark), one to a line: each channel's number, and its\n"
    "                   name where that name picks that channel (for completion scripts)\n";

// The words a person may give for each channel: its number, and its name unless the name is
// another channel's number or several channels share it (ddf_pick decides). A hidden section
// has none.
std::string channelWords(const iddf& h) {
  std::string out;
  for (const int i : ddf_pick::shown(h)) {
    const chan& c = *h.Chan(i);
    out += std::to_string(c.Channel()) + "\n";
    if (!c.Name().empty() && c.Name().find('\n') == std::string::npos && ddf_pick::channelIndex(h, c.Name()) == i &&
        c.Name() != std::to_string(c.Channel()))
      out += c.Name() + "\n";
  }
  return out;
}

// After the channel count, where the header holds sections that a later one of the same
// number hides: which numbers, so the header's extra sections are accounted for. Nothing
// else of them is shown.
std::string hiddenNote(const iddf& h) {
  std::vector<int> numbers;
  int n = 0;
  for (int i = 0; i < h.Channels(); ++i) {
    if (!ddf_pick::hidden(h, i)) continue;
    ++n;
    if (std::find(numbers.begin(), numbers.end(), h.Chan(i)->Channel()) == numbers.end())
      numbers.push_back(h.Chan(i)->Channel());
  }
  if (n == 0) return "";
  std::string list;
  for (const int c : numbers) list += (list.empty() ? "" : ", ") + std::to_string(c);
  return n == 1 ? " (1 more section hidden: an earlier one of channel " + list + ")"
                : " (" + std::to_string(n) + " more sections hidden: earlier ones of channel" +
                      (numbers.size() == 1 ? " " : "s ") + list + ")";
}

// A text value over several lines, its later lines indented under the first.
std::string indented(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '\n') out += "          ";
  }
  return out;
}

struct Defined {
  long long count = 0;
  long long first = 0;  // slots, when count > 0
  long long last = 0;
};

// The slots of the channel's window that are slots of the data set (0 .. Length() - 1): the
// ones every reader sees, which the count and the first and last sample all cover.
struct SlotRange {
  long long lo, end;  // lo .. end - 1
};
SlotRange slotsOf(const iddf& h, const chan& c) {
  const long long lo = std::max(0LL, static_cast<long long>(c.Offset()));
  const long long end = std::min(static_cast<long long>(c.Offset()) + c.Samples(), static_cast<long long>(h.Length()));
  return {lo, std::max(lo, end)};
}

// Counts the defined samples of those slots; the status of the read.
int countDefined(chan& c, SlotRange r, Defined& d, Progress& progress, long long& done) {
  constexpr int chunk = 1 << 16;
  std::vector<double> v(chunk);
  for (long long i = r.lo; i < r.end; i += chunk) {
    const int n = static_cast<int>(std::min<long long>(chunk, r.end - i));
    const int st = c.read(n, v.data(), static_cast<int>(i));
    if (st > 0) return st;
    for (int j = 0; j < n; ++j) {
      if (!UNDEF::isValid(v[static_cast<std::size_t>(j)])) continue;
      if (d.count == 0) d.first = i + j;
      d.last = i + j;
      ++d.count;
    }
    done += n;
    progress.update(done);
  }
  return 0;
}

}  // namespace

int runInfo(const char* sub, const Args& a, const std::string& name) {
  std::string err;
  iddf h;
  std::string cause;
  if (!openHeader(name, h, err, &cause)) return complain(sub, err, exitFail, cause);
  if (a.has("--channel-words")) {
    const std::string words = channelWords(h);
    if (std::fputs(words.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
      return complain(sub, "cannot write to standard output", exitFail);
    return exitOk;
  }

  const int decimals = stampDecimals(h) == 3 ? 3 : 6;
  std::string out;
  // Every text from the header or the folder goes to the terminal escaped (terminalText).
  out += "Data set  " + terminalText(h.File()) + "\n";
  out += "Version   " + std::to_string(h.Version()) + "\n";
  out += "Start     " + h.Date().getstr(6) + "\n";
  out += "Sampling  " + h.Sampling().get() + "\n";
  out += "Length    " + std::to_string(h.Length()) + " samples";
  if (h.Length() > 0) out += ", the last at " + h.EDate().getstr(6);
  out += "\n";
  for (int k = 0; k < iddf::textKeys; ++k) {
    std::string label = iddf::textKey[k].label;
    label.resize(10, ' ');  // the values stand in one column
    out += label + indented(terminalText(h.Text(k), true)) + "\n";
  }
  const std::vector<int> shown = ddf_pick::shown(h);
  out += "Channels  " + std::to_string(shown.size()) + hiddenNote(h) + "\n";
  clearProgress(stdout);
  std::fputs(out.c_str(), stdout);

  long long total = 0, done = 0;
  for (const int i : shown) {
    const SlotRange r = slotsOf(h, *h.Chan(i));
    total += r.end - r.lo;
  }
  Progress progress("info", total);
  int result = exitOk;
  for (const int i : shown) {
    chan& c = *h.Chan(i);
    const int code = c.Code();
    const bool coded = code >= 0 && code <= 3;
    out = "\nChannel " + std::to_string(c.Channel()) + "  " + terminalText(c.Name()) + " [" +
          terminalText(c.Unit()) + "]  code " + chan::codeName(code) + "  offset " + std::to_string(c.Offset()) +
          "  length " + std::to_string(c.Samples()) + "\n";
    char factors[160];
    std::snprintf(factors, sizeof factors, "  factors    scale %g, sensitivity %g, base %g\n",
                  c.Scale(), c.Sensitivity(), c.Base());
    out += factors;
    out += "  data file  " + terminalText(c.Path()) + ": ";
    struct stat st;
    const long long implied = coded ? static_cast<long long>(c.Samples()) * chan::lSize[code] : 0;
    if (io::statPath(c.Path(), st) != 0) {
      out += "missing";
    } else {
      out += std::to_string(st.st_size) + " bytes";
    }
    if (!coded) {
      out += " (code " + std::string(chan::codeName(code)) + " has no samples)\n";
    } else if (io::statPath(c.Path(), st) == 0 && st.st_size == implied) {
      out += ", as the header implies\n";
    } else {
      out += ", the header implies " + std::to_string(implied) + " bytes\n";
    }
    if (coded) {
      Defined d;
      const SlotRange r = slotsOf(h, c);
      const int rs = r.end > r.lo ? countDefined(c, r, d, progress, done) : 0;
      if (rs > 0) {
        out += "  defined    unknown: " + readProblem(h, rs) + "\n";
        result = exitFail;
      } else if (d.count == 0) {
        out += "  defined    none\n";
      } else {
        out += "  defined    " + std::to_string(d.count) + " samples, first " +
               h.SlotDate(d.first).getstr(decimals) + ", last " +
               h.SlotDate(d.last).getstr(decimals) + "\n";
      }
    }
    clearProgress(stdout);
    std::fputs(out.c_str(), stdout);
  }
  if (std::fflush(stdout) != 0) return complain(sub, "cannot write to standard output", exitFail);
  return result;
}

extern const Command infoCommand{"info", "show the header values and what each channel holds", help,
                                 [] { return std::vector<OptSpec>{{"--channel-words", false}}; }, runInfo};

}  // namespace ddftool
