// Runs a program with its output captured, without a shell.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;  // standard output, every byte
  std::string err;  // standard error, every byte
};

struct ProcessOptions {
  std::string cwd;                // working directory of the program; empty: unchanged
  long fileSizeLimit = -1;        // RLIMIT_FSIZE in bytes, -1 for none; SIGXFSZ is ignored
};

// Runs program with args (argv[1..]) and returns what it wrote and how it ended.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});
