// ddf dump: samples as CSV on standard output, one line per sample slot: the time stamp in
// the logger's form and each channel's decoded value, an empty field where it is undefined.
#include <cstdio>
#include <vector>

#include "commands.h"
#include "dataset.h"
#include "progress.h"
#include "stamp.h"

namespace ddftool {

namespace {

const char* const help =
    "Usage: ddf dump NAME [--channel N[,M..]] [--from DATE] [--to DATE]\n"
    "\n"
    "Writes the samples of data set NAME as CSV to standard output, one line per sample\n"
    "slot from DATE to DATE (default: the whole data set): the time stamp, such as\n"
    "2025-03-05T14:07:09.250, then the value of each channel, empty where undefined.\n"
    "\n"
    "  --channel N,M..   the channels to write, in this order (default: all, header order)\n"
    "  --from DATE       the first slot at or after DATE\n"
    "  --to DATE         the last slot at or before DATE\n"
    "\n"
    "DATE is 2025-03-05T14:07:09.250, 05.03.2025 14:07:09.250 or 5 mar 2025 14:07:09.\n";

const std::vector<OptSpec> specs = {{"--channel", true}, {"--from", true}, {"--to", true}};

}  // namespace

int runDump(int argc, char** argv) {
  const char* sub = "dump";
  Args a;
  std::string name, err;
  int status;
  if (!startCommand(argc, argv, specs, help, a, name, status)) return status;
  if (!rangeInOrder(a, err)) return complain(sub, err, exitUsage);
  iddf h;
  std::string cause;
  if (!openHeader(name, h, err, &cause)) return complain(sub, err, exitFail, cause);
  std::vector<chan*> picked;
  if (!pickChannels(h, a, picked, err)) return complain(sub, err, exitUsage);
  long long lo, hi;
  if (!selectSlots(h, a, lo, hi, err)) return complain(sub, err, exitUsage);

  std::vector<ValueWriter> writers;
  for (const chan* c : picked) writers.emplace_back(*c);
  DT::StampWriter stamp(stampDecimals(h));
  const long start = h.Date().Value();
  const long step = static_cast<long>(h.Sampling());

  constexpr int chunk = 1 << 14;
  const std::size_t k = picked.size();
  std::vector<double> values(k * chunk);
  OutBuf out(stdout);
  Progress progress("dump", hi - lo + 1);
  for (long long i = lo; i <= hi; i += chunk) {
    const int n = static_cast<int>(std::min<long long>(chunk, hi - i + 1));
    for (std::size_t c = 0; c < k; ++c) {
      const int rs = picked[c]->read(n, values.data() + c * chunk, static_cast<int>(i));
      if (rs > 0) {
        out.flush();
        return complain(sub, "cannot read channel " + std::to_string(picked[c]->Channel()) + " (" +
                                 picked[c]->Path() + "): " + ddf_status::text(rs),
                        exitFail);
      }
    }
    for (int j = 0; j < n; ++j) {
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

}  // namespace ddftool
