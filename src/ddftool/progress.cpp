// Progress indicator on standard error.
#include "progress.h"

#include <unistd.h>

#include "console/color.h"

namespace ddftool {

namespace {

// Characters of the progress line on the screen, 0 when none is drawn. There is one
// standard error, so there is one line whatever Progress objects exist.
std::size_t drawnWidth = 0;

void clearLine() {
  if (drawnWidth == 0) return;
  if (color::enabled()) {
    std::fputs("\r\033[K", stderr);
  } else {
    // No escape sequence: blanks over the text, then back to the start of the line.
    std::fputc('\r', stderr);
    for (std::size_t i = 0; i < drawnWidth; ++i) std::fputc(' ', stderr);
    std::fputc('\r', stderr);
  }
  std::fflush(stderr);
  drawnWidth = 0;
}

}  // namespace

void clearProgress(std::FILE* f) {
  if (drawnWidth == 0) return;
  if (f != stderr && ::isatty(::fileno(f)) != 1) return;
  clearLine();
}

Progress::Progress(const std::string& label, long long total)
    : label(label), total(total > 0 ? total : 1), active(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
  if (active) clearLine();
}

void Progress::update(long long done) {
  if (!active) return;
  const int pct = static_cast<int>(done >= total ? 100 : done * 100 / total);
  if (pct == shown && drawnWidth != 0) return;
  shown = pct;
  const int n = std::fprintf(stderr, "\r%s: %3d%%", label.c_str(), pct);
  std::fflush(stderr);
  drawnWidth = n > 1 ? static_cast<std::size_t>(n - 1) : 0;
}

}  // namespace ddftool
