// ddf: create, inspect, dump, plot and check DDF data sets, and write station pages.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "commands.h"

namespace {

const char* const topHelp =
    "Usage: ddf COMMAND NAME [options]\n"
    "\n"
    "Commands:\n"
    "  create     make a data set whose channels hold undefined samples over a range\n"
    "  next-year  make next year's data set like this year's, when it is missing\n"
    "  info       show the header values and what each channel holds\n"
    "  dump       write samples as CSV to standard output\n"
    "  plot       draw one channel as an SVG line plot\n"
    "  check      tell the health of a station's yearly data sets, for monitoring\n"
    "  report     write web pages of stations' last days and of their state\n"
    "\n"
    "NAME is the data set: its header file is NAME.ddf; next-year, check and report take the\n"
    "base name BASE of the yearly data sets BASE_Y. 'ddf help COMMAND' or 'ddf COMMAND --help'\n"
    "tells more; 'ddf --version' gives the version. Progress shows on standard error when that\n"
    "is a terminal.\n";

const char* const commandList = "create, next-year, info, dump, plot, check or report";

using Command = int (*)(int, char**);

Command findCommand(const char* name) {
  using namespace ddftool;
  if (std::strcmp(name, "create") == 0) return runCreate;
  if (std::strcmp(name, "info") == 0) return runInfo;
  if (std::strcmp(name, "dump") == 0) return runDump;
  if (std::strcmp(name, "plot") == 0) return runPlot;
  if (std::strcmp(name, "check") == 0) return runCheck;
  if (std::strcmp(name, "next-year") == 0) return runNextYear;
  if (std::strcmp(name, "report") == 0) return runReport;
  return nullptr;
}

int unknownCommand(const char* name) {
  std::fprintf(stderr, "ddf: unknown command '%s' (%s; see ddf --help)\n", name, commandList);
  return ddftool::exitUsage;
}

// Standard output must take the whole text, or the status says it did not.
int written() { return std::fflush(stdout) == 0 ? ddftool::exitOk : ddftool::exitFail; }

const char* command = "";

// Memory ran out: one line, status 1, no destructor run (a data set being created is left
// without its header, as an interrupted create leaves it).
[[noreturn]] void outOfMemory() {
  static const char lead[] = "ddf ";
  static const char tail[] = ": not enough memory to hold the data asked for\n";
  (void)!::write(2, lead, sizeof lead - 1);
  (void)!::write(2, command, std::strlen(command));
  (void)!::write(2, tail, sizeof tail - 1);
  ::_exit(ddftool::exitFail);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ddftool;
  std::set_new_handler(outOfMemory);
  if (argc >= 2) command = argv[1];
  if (argc < 2) {
    std::fprintf(stderr, "ddf: a command is missing (%s; see ddf --help)\n", commandList);
    return exitUsage;
  }
  const char* cmd = argv[1];
  if (std::strcmp(cmd, "--version") == 0) {
    std::fputs("ddf " DDF_VERSION "\n", stdout);
    return written();
  }
  if (std::strcmp(cmd, "help") == 0 && argc > 2) {
    // ddf help COMMAND is ddf COMMAND --help.
    const Command run = findCommand(argv[2]);
    if (run == nullptr) return unknownCommand(argv[2]);
    char helpOption[] = "--help";
    char* helpArgv[] = {argv[0], argv[2], helpOption, nullptr};
    run(3, helpArgv);
    return written();
  }
  if (std::strcmp(cmd, "--help") == 0 || std::strcmp(cmd, "-h") == 0 ||
      std::strcmp(cmd, "help") == 0) {
    std::fputs(topHelp, stdout);
    std::fputs(exitHelp, stdout);
    return written();
  }
  const Command run = findCommand(cmd);
  if (run == nullptr) return unknownCommand(cmd);
  return run(argc, argv);
}
