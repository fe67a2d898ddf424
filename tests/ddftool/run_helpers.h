// Running `ddf` in the tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

inline ProcessResult ddfRun(const std::vector<std::string>& args) { return runProcess(DDF_BINARY, args); }

inline long lineCount(const std::string& s) { return std::count(s.begin(), s.end(), '\n'); }

// Replaces the n-th (from 0) occurrence of what in the file by with.
inline void replaceInFile(const std::string& path, const std::string& what, const std::string& with,
                          int n) {
  std::string s = readFile(path);
  std::size_t at = s.find(what);
  for (int i = 0; i < n && at != std::string::npos; ++i) at = s.find(what, at + 1);
  if (at == std::string::npos) return;
  s.replace(at, what.size(), with);
  writeFile(path, s);
}
