// Progress indicator for long work: a percentage on standard error, redrawn in place, and
// only when standard error is a terminal (so logs and pipes stay clean). The line is taken
// off the screen before anything else is written to the terminal (clearProgress), so no
// output is ever glued to it.
#pragma once

#include <cstdio>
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

  // done units finished so far; redraws when the whole percentage changes or the line was
  // cleared meanwhile.
  void update(long long done);

 private:
  std::string label;
  long long total;
  int shown = -1;
  bool active;
};

// Takes the progress line off the screen when one is drawn and f goes to a terminal (it may
// be the same one). Call before writing to f; the next update draws the line again.
void clearProgress(std::FILE* f);

}  // namespace ddftool
