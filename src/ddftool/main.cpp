// ddf: create, inspect, dump, plot and check DDF data sets, and write station pages.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "commands.h"

namespace {

// The top help around the table's summaries.
const char* const usageHead = "Usage: ddf COMMAND NAME [options]\n\nCommands:\n";
const char* const usageTail =
    "\n"
    "NAME is the data set: its header file is NAME.ddf; next-year, check and report take the\n"
    "base name BASE of the yearly data sets BASE_Y. 'ddf help COMMAND' or 'ddf COMMAND --help'\n"
    "tells more; 'ddf --version' gives the version. Progress shows on standard error when that\n"
    "is a terminal.\n";

int unknownCommand(const char* name) {
  std::fprintf(stderr, "ddf: unknown command '%s' (%s; see ddf --help)\n", name,
               ddftool::commandList().c_str());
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
    std::fprintf(stderr, "ddf: a command is missing (%s; see ddf --help)\n", commandList().c_str());
    return exitUsage;
  }
  const char* cmd = argv[1];
  if (std::strcmp(cmd, "--version") == 0) {
    std::fputs("ddf " DDF_VERSION "\n", stdout);
    return written();
  }
  if (std::strcmp(cmd, "help") == 0 && argc > 2) {
    // ddf help COMMAND is ddf COMMAND --help.
    const Command* c = findCommand(argv[2]);
    if (c == nullptr) return unknownCommand(argv[2]);
    char helpOption[] = "--help";
    char* helpArgv[] = {argv[0], argv[2], helpOption, nullptr};
    runCommand(*c, 3, helpArgv);
    return written();
  }
  if (std::strcmp(cmd, "--help") == 0 || std::strcmp(cmd, "-h") == 0 ||
      std::strcmp(cmd, "help") == 0) {
    std::fputs(usageHead, stdout);
    std::fputs(commandSummaries().c_str(), stdout);
    std::fputs(usageTail, stdout);
    std::fputs(exitHelp, stdout);
    return written();
  }
  const Command* c = findCommand(cmd);
  if (c == nullptr) return unknownCommand(cmd);
  return runCommand(*c, argc, argv);
}
