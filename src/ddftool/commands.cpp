// Pieces every subcommand of `ddf` shares: messages, the NAME argument, the help tail.
#include <cstdio>

#include "commands.h"
#include "ddf.h"
#include "progress.h"

namespace ddftool {

const char* const exitHelp =
    "\n"
    "Exit status: 0 done, 1 a data set or file could not be read or written,\n"
    "2 a bad command line.\n";


int complain(const char* sub, const std::string& message, int status, const std::string& cause) {
  clearProgress(stderr);
  std::fprintf(stderr, "ddf %s: %s\n", sub, message.c_str());
  if (!cause.empty()) std::fprintf(stderr, "  %s\n", cause.c_str());
  return status;
}

std::string setName(const std::string& word) {
  iddf h;
  h.ddffile(word);
  return h.File();
}

bool startCommand(int argc, char** argv, const std::vector<OptSpec>& specs, const char* help,
                  Args& a, std::string& name, int& status, const char* exitText) {
  const char* sub = argv[1];
  std::string err;
  if (!scanArgs(argc, argv, 2, specs, a, err)) {
    status = complain(sub, err, exitUsage);
    return false;
  }
  if (a.help) {
    std::fputs(help, stdout);
    std::fputs(exitText != nullptr ? exitText : exitHelp, stdout);
    status = exitOk;
    return false;
  }
  if (a.words.size() != 1 || a.words[0].empty()) {
    status = complain(sub, a.words.empty() ? "the data set NAME is missing"
                                           : "expected one data set NAME, got " +
                                                 std::to_string(a.words.size()) + " words",
                      exitUsage);
    return false;
  }
  name = setName(a.words[0]);
  return true;
}

bool rangeInOrder(const Args& a, std::string& err) {
  if (!a.has("--from") || !a.has("--to")) return true;
  DT::date from, to;
  std::string ignored;
  if (!readDate(a.get("--from"), from, ignored) || !readDate(a.get("--to"), to, ignored)) return true;
  if (to >= from) return true;
  err = "--from is after --to (" + quoted(a.get("--from")) + " > " + quoted(a.get("--to")) + ")";
  return false;
}

}  // namespace ddftool
