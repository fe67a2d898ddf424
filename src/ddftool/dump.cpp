// ddf dump: samples as CSV on standard output, one line per sample slot: the time stamp in
// the logger's form and each channel's decoded value, an empty field where it is undefined
// (and in every line for a "txt" channel, which holds no samples).
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "dataset.h"
#include "escape.h"
#include "progress.h"
#include "dt/stamp.h"

namespace ddftool {

namespace {

const char* const help =
    "Usage: ddf dump NAME [--channel CH]... [--from DATE] [--to DATE] [--header] [--defined]\n"
    "                [--exact]\n"
    "\n"
    "Writes the samples of data set NAME as CSV to standard output, one line per sample\n"
    "slot from DATE to DATE (default: the whole data set): the time stamp, such as\n"
    "2025-03-05T14:07:09.250, then the value of each channel, empty where undefined.\n"
    "\n"
    "  --channel CH      a channel to write, by number or name, or a list such as 1,3 or\n"
    "                    Batt,Solar; may be given again; in this order (default: all, header\n"
    "                    order)\n"
    "  --from DATE       the first slot at or after DATE\n"
    "  --to DATE         the last slot at or before DATE\n"
    "  --header          a first row time,NAME,.. (the channel names, or the numbers where a\n"
    "                    channel has no name)\n"
    "  --defined         only the slots where at least one channel written is defined\n"
    "  --exact           every value as text that reads back to it bit for bit (%.17g; an f4\n"
    "                    channel without factors: %.9g of its single-precision number); by\n"
    "                    default an f4 value is its shortest text in single precision, the\n"
    "                    others are rounded to one decimal below the step of a stored word\n"
    "\n"
    "DATE is 2025-06-10, 2025-06-10T06:00, 2025-03-05T14:07:09.250, 10.06.2025 06:00,\n"
    "05.03.2025 14:07:09.250 or 5 mar 2025 14:07:09.\n";

const std::vector<OptSpec> specs = {{"--channel", true, true}, {"--from", true}, {"--to", true},
                                    {"--header", false},       {"--defined", false},
                                    {"--exact", false}};

// A field of the header row: quoted as CSV wants where the name holds a comma, a quote or a
// line end.
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

}  // namespace

int runDump(const char* sub, const Args& a, const std::string& name) {
  std::string err;
  if (!rangeInOrder(a, err)) return complain(sub, err, exitUsage);
  iddf h;
  std::vector<chan*> picked;
  int status;
  if (!openPicked(sub, name, a, h, picked, status)) return status;
  long long lo, hi;
  if (!selectSlots(h, a, lo, hi, err)) return complain(sub, err, exitUsage);

  std::vector<ValueWriter> writers;
  for (const chan* c : picked) writers.emplace_back(*c, a.has("--exact"));
  DT::StampWriter stamp(stampDecimals(h));
  const long start = h.Date().Value();
  const long step = static_cast<long>(h.Sampling());

  constexpr int chunk = 1 << 14;
  const std::size_t k = picked.size();
  std::vector<double> values(k * chunk);
  OutBuf out(stdout);
  if (a.has("--header")) {
    std::string row = "time";
    for (const chan* c : picked)
      row += "," + csvField(c->Name().empty() ? std::to_string(c->Channel()) : terminalText(c->Name()));
    out.put(row + "\n");
  }
  const bool definedOnly = a.has("--defined");
  Progress progress("dump", hi - lo + 1);
  for (long long i = lo; i <= hi; i += chunk) {
    const int n = static_cast<int>(std::min<long long>(chunk, hi - i + 1));
    for (std::size_t c = 0; c < k; ++c) {
      const int rs = picked[c]->read(n, values.data() + c * chunk, static_cast<int>(i));
      // A "txt" channel holds no samples: its values come back undefined, an empty column.
      if (rs > 0 && !(rs == ddf_status::noSampleForm && picked[c]->Code() == ddf_code::txt)) {
        out.flush();
        return complain(sub, "cannot read channel " + std::to_string(picked[c]->Channel()) + " (" +
                                 picked[c]->Path() + "): " + readProblem(h, rs),
                        exitFail);
      }
    }
    for (int j = 0; j < n; ++j) {
      if (definedOnly) {
        bool any = false;
        for (std::size_t c = 0; c < k && !any; ++c)
          any = UNDEF::isValid(values[c * chunk + static_cast<std::size_t>(j)]);
        if (!any) continue;
      }
      char* p = out.reserve(32 + 33 * k);
      char* q = p + stamp.put(p, start + (i + j) * step);
      for (std::size_t c = 0; c < k; ++c) {
        *q++ = ',';
        const double v = values[c * chunk + static_cast<std::size_t>(j)];
        if (UNDEF::isValid(v)) q += writers[c].put(q, v);
      }
      *q++ = '\n';
      out.commit(static_cast<std::size_t>(q - p));
    }
    progress.update(i - lo + n);
  }
  if (!out.flush()) return complain(sub, "cannot write to standard output", exitFail);
  return exitOk;
}

extern const Command dumpCommand{"dump", "write samples as CSV to standard output", help,
                                 [] { return specs; }, runDump};

}  // namespace ddftool
