// Progress indicator on standard error.
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace ddftool {

Progress::Progress(const std::string& label, long long total)
    : label(label), total(total > 0 ? total : 1), active(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
  if (active && shown >= 0) std::fputs("\r\033[K", stderr);
}

void Progress::update(long long done) {
  if (!active) return;
  const int pct = static_cast<int>(done >= total ? 100 : done * 100 / total);
  if (pct == shown) return;
  shown = pct;
  std::fprintf(stderr, "\r%s: %3d%%", label.c_str(), pct);
  std::fflush(stderr);
}

}  // namespace ddftool
