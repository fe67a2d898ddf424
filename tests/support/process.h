// Runs a program with its output captured, without a shell.
#pragma once

#include <string>
#include <vector>

struct ProcessOptions {
  std::string cwd;  // working directory of the program; empty: unchanged
  // RLIMIT_FSIZE in bytes (-1: none). SIGXFSZ is ignored in the child, so a write past the
  // limit fails with EFBIG instead of killing the process.
  long fileSizeLimit = -1;
  // RLIMIT_AS in bytes (-1: none): the program's whole address space.
  long addressSpaceLimit = -1;
  // SIGKILL this many microseconds after the start (-1: never), for crash tests.
  long killAfterUs = -1;
  // A run still going after this many microseconds is killed and reported as timed out
  // (-1: never), so that a hang fails the test instead of stopping the suite.
  long timeoutUs = 60'000'000;
  // Changes to the environment the program inherits: "NAME=value" sets NAME, a bare "NAME"
  // removes it. NO_COLOR is always removed first, so that a shell's setting cannot change
  // the bytes the tests compare.
  std::vector<std::string> env;
  // Runs the program as this user, with the group of the same number and no other group
  // (-1: as the caller); for a caller that is root.
  int uid = -1;
};

struct ProcessResult {
  int status = -1;        // exit status, or -1 when the program did not exit normally
  int signal = 0;         // the signal that ended it, 0 for a normal exit
  std::string out;        // standard output, every byte
  std::string err;        // standard error, every byte
  long elapsedUs = 0;     // wall time from start to end
  bool timedOut = false;  // killed because timeoutUs ran out
};

// Runs program with args (argv[1..]) and returns what it wrote and how it ended. Standard
// input is /dev/null; standard output and error are read through pipes (a file-size limit
// does not bind them). The child exits with 126 when its set-up fails, 127 when exec does.
// Throws std::runtime_error when no process can be started.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

// What a run on a pseudo-terminal leaves.
struct TerminalResult {
  int status = -1;      // exit status, or -1 when the program did not exit normally
  std::string screen;   // every byte the program wrote to the terminal
  std::string err;      // standard error when it went to a pipe (errToTerminal false)
  bool timedOut = false;
};

// Runs program with args as from an interactive shell: standard input and output are a new
// pseudo-terminal (80 columns), and so is standard error unless errToTerminal is false, when
// it goes to a pipe. The terminal adds a carriage return before every line end.
// The options apply as for runProcess, all but killAfterUs.
TerminalResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                             bool errToTerminal, const ProcessOptions& options = {});

// The lines a terminal shows after receiving bytes: a carriage return takes the cursor to
// the start of the line, ESC [ K erases from the cursor to the end of the line, a line end
// starts a new line, and any other byte is written at the cursor. An unfinished last line
// counts as a line.
std::vector<std::string> screenLines(const std::string& bytes);
