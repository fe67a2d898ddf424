// Temporary directories and whole-file access for the DDF tests.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

#include "support/files.h"

// Names of the entries in the directory, sorted, each followed by a blank.
inline std::string listing(const TempDir& d) {
  std::string out;
  for (const std::string& n : listDir(d.path())) out += n + " ";
  return out;
}

// Bytes written as a list of numbers, for exact comparisons of data files.
inline std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}
