// Progress indicator for long work: a percentage on standard error, redrawn in place, and
// only when standard error is a terminal (so logs and pipes stay clean).
#pragma once

#include <string>

namespace ddftool {

class Progress {
 public:
  // label: what is being done ("create", "dump"); total: the units of work to do.
  Progress(const std::string& label, long long total);
  // Clears the line when it was drawn.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // done units finished so far; redraws only when the whole percentage changes.
  void update(long long done);

 private:
  std::string label;
  long long total;
  int shown = -1;
  bool active;
};

}  // namespace ddftool
