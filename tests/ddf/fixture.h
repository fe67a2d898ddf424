// Temporary directories and whole-file access for the DDF tests.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "support/files.h"

// Names of the entries in the directory, sorted, each followed by a blank.
inline std::string listing(const std::string& dir) {
  std::string out;
  for (const std::string& n : listDir(dir)) out += n + " ";
  return out;
}
inline std::string listing(const TempDir& d) { return listing(d.path()); }

// Bytes written as a list of numbers, for exact comparisons of data files.
inline std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// Runs f in a forked child (so that limits set there stay there) and gives its exit code.
template <class F>
int inChild(F f) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(f());
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Files may grow to bytes at most; a write past that fails with EFBIG instead of a signal.
inline void limitFileSize(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  const struct rlimit rl = {bytes, bytes};
  ::setrlimit(RLIMIT_FSIZE, &rl);
}
