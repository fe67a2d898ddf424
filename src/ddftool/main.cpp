// ddf: create, inspect, dump and plot DDF data sets.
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
    "  create  make a data set whose channels hold undefined samples over a range\n"
    "  info    show the header values and what each channel holds\n"
    "  dump    write samples as CSV to standard output\n"
    "  plot    draw one channel as an SVG line plot\n"
    "\n"
    "NAME is the data set: its header file is NAME.ddf. 'ddf COMMAND --help' tells more.\n";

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
    std::fputs("ddf: a command is missing (create, info, dump or plot; see ddf --help)\n", stderr);
    return exitUsage;
  }
  const char* cmd = argv[1];
  if (std::strcmp(cmd, "--help") == 0 || std::strcmp(cmd, "-h") == 0 ||
      std::strcmp(cmd, "help") == 0) {
    std::fputs(topHelp, stdout);
    std::fputs(exitHelp, stdout);
    return exitOk;
  }
  if (std::strcmp(cmd, "create") == 0) return runCreate(argc, argv);
  if (std::strcmp(cmd, "info") == 0) return runInfo(argc, argv);
  if (std::strcmp(cmd, "dump") == 0) return runDump(argc, argv);
  if (std::strcmp(cmd, "plot") == 0) return runPlot(argc, argv);
  std::fprintf(stderr, "ddf: unknown command '%s' (create, info, dump or plot; see ddf --help)\n", cmd);
  return exitUsage;
}
