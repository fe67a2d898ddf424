// ddf plot: one channel as an SVG line plot. Long ranges are decimated to the minimum and
// maximum of each pixel column (decimate.h), so a year of one-second samples makes a file of
// a few thousand points; a pixel column without any defined sample breaks the line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands.h"
#include "dataset.h"
#include "io/durable.h"
#include "progress.h"
#include "svg.h"

namespace ddftool {

namespace {

const char* const help =
    "Usage: ddf plot NAME --channel CH [--from DATE] [--to DATE] [-o FILE.svg]\n"
    "\n"
    "Draws channel CH of data set NAME from DATE to DATE (default: the whole data set) as an\n"
    "SVG line plot; undefined samples show as breaks in the line. Long ranges show the\n"
    "minimum and maximum of each pixel column.\n"
    "\n"
    "  --channel CH  the channel to draw, by number or name\n"
    "  --from DATE   the first slot at or after DATE\n"
    "  --to DATE     the last slot at or before DATE\n"
    "  -o FILE.svg   the output file (default NAME_N.svg; - for standard output)\n"
    "\n"
    "DATE is 2025-06-10, 2025-06-10T06:00, 2025-03-05T14:07:09.250, 10.06.2025 06:00,\n"
    "05.03.2025 14:07:09.250 or 5 mar 2025 14:07:09.\n";

const std::vector<OptSpec> specs = {{"--channel", true}, {"--from", true}, {"--to", true}, {"-o", true}};

// Writes text to path through io::replaceFile, so no half-written plot is left.
// Returns 0, or the errno of the step that failed and in failed the file it concerned.
int writeFile(const std::string& path, const std::string& text, std::string& failed) {
  failed = path;
  if (path == "-") {
    clearProgress(stdout);
    errno = 0;
    const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                    std::fflush(stdout) == 0;
    return ok ? 0 : errno != 0 ? errno : EIO;
  }
  return io::replaceFile(path, text.data(), text.size(), &failed);
}

}  // namespace

int runPlot(const char* sub, const Args& a, const std::string& name) {
  std::string err;
  if (!rangeInOrder(a, err)) return complain(sub, err, exitUsage);
  if (!a.has("--channel")) return complain(sub, "--channel N is required", exitUsage);
  iddf h;
  std::vector<chan*> picked;
  int status;
  if (!openPicked(sub, name, a, h, picked, status)) return status;
  if (picked.size() != 1) return complain(sub, "--channel: plot draws one channel", exitUsage);
  chan& c = *picked[0];
  long long lo, hi;
  if (!selectSlots(h, a, lo, hi, err)) return complain(sub, err, exitUsage);
  const std::string out = a.has("-o") ? a.get("-o") : name + "_" + std::to_string(c.Channel()) + ".svg";
  if (out.empty()) return complain(sub, "-o: the output file name is empty", exitUsage);

  const long start = h.Date().Value();
  const long step = static_cast<long>(h.Sampling());
  Decimator dec(start, step, lo, hi, PlotFrame::file().plotWidth());
  constexpr int chunk = 1 << 16;
  std::vector<double> v(chunk);
  Progress progress("plot", hi - lo + 1);
  for (long long i = lo; i <= hi; i += chunk) {
    const int n = static_cast<int>(std::min<long long>(chunk, hi - i + 1));
    const int rs = c.read(n, v.data(), static_cast<int>(i));
    if (rs > 0) {
      return complain(sub, "cannot read channel " + std::to_string(c.Channel()) + " (" + c.Path() +
                               "): " + readProblem(h, rs),
                      exitFail);
    }
    dec.add(i, v.data(), n);
    progress.update(i - lo + n);
  }

  PlotSpec spec;
  spec.title = common_errors::strfile(h.File()) + " \u2013 channel " + std::to_string(c.Channel()) +
               (c.Name().empty() ? "" : " " + c.Name());
  spec.yLabel = (c.Name().empty() ? "value" : c.Name()) + (c.Unit().empty() ? "" : " [" + c.Unit() + "]");
  spec.t0 = start + lo * step;
  spec.t1 = start + hi * step;
  std::string failed;
  if (const int error = writeFile(out, svgPlot(spec, dec.finish()), failed)) {
    return complain(sub, "cannot write " + quoted(failed) + ": " + std::strerror(error), exitFail);
  }
  clearProgress(stdout);
  if (out != "-") std::printf("Plot written to %s\n", out.c_str());
  return exitOk;
}

extern const Command plotCommand{"plot", "draw one channel as an SVG line plot", help,
                                 [] { return specs; }, runPlot};

}  // namespace ddftool
