// The table of subcommands and the pieces every subcommand of `ddf` shares: the preamble,
// messages, the NAME argument, the help tail.
#include <cstdio>

#include "commands.h"
#include "ddf/ddf.h"
#include "progress.h"

namespace ddftool {

const char* const exitHelp =
    "\n"
    "Exit status: 0 done, 1 a data set or file could not be read or written,\n"
    "2 a bad command line.\n";


// The progress display is cleared first because the message goes to the same stream.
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

// Each subcommand's file defines its row.
extern const Command createCommand, nextYearCommand, infoCommand, dumpCommand, plotCommand,
    checkCommand, reportCommand;

// The loops below stop at the null, so a new row goes before it and needs its extern declaration
// above.
const Command* const commands[] = {&createCommand, &nextYearCommand, &infoCommand, &dumpCommand,
                                   &plotCommand,   &checkCommand,    &reportCommand, nullptr};

const Command* findCommand(const std::string& name) {
  for (const Command* const* c = commands; *c != nullptr; ++c)
    if (name == (*c)->name) return *c;
  return nullptr;
}

std::string commandList() {
  std::string list;
  // Looking one entry ahead finds the last row, which gets " or " in front instead of a comma; the
  // first row gets nothing.
  for (const Command* const* c = commands; *c != nullptr; ++c)
    list += (c == commands ? "" : c[1] == nullptr ? " or " : ", ") + std::string((*c)->name);
  return list;
}

std::string commandSummaries() {
  std::string lines;
  for (const Command* const* c = commands; *c != nullptr; ++c) {
    char line[160];
    // Padding, name and summary must fit in 159 characters; snprintf cuts a longer line, and its
    // line end is lost with the rest.
    std::snprintf(line, sizeof line, "  %-10s %s\n", (*c)->name, (*c)->summary);
    lines += line;
  }
  return lines;
}

int runCommand(const Command& c, int argc, char** argv) {
  const char* sub = c.name;
  Args a;
  std::string err;
  // a is captured by reference, so a badLine handler sees the options and words scanned up to the
  // moment of the call.
  auto bad = [&](const std::string& message) {
    return c.badLine != nullptr ? c.badLine(a, message) : complain(sub, message, c.badLineStatus);
  };
  // A scan fault wins over --help: "--help" beside an unknown option reports the option. The
  // vector from c.options() is a temporary that lasts until scanArgs returns, which is enough
  // because the scan copies what it keeps into a.
  if (!scanArgs(argc, argv, 2, c.options(), a, err)) return bad(err);
  // Answered before the words are counted, so --help works without a NAME.
  if (a.help) {
    std::fputs(c.help, stdout);
    std::fputs(c.exitLines != nullptr ? c.exitLines().c_str() : exitHelp, stdout);
    return exitOk;
  }
  // Such a subcommand gets its words untouched in a.words; setName is not applied to them here.
  if (c.severalWords) {
    if (a.words.empty()) return bad("no station BASE given");
    return c.run(sub, a, "");
  }
  if (a.words.size() != 1 || a.words[0].empty()) {
    return bad(a.words.empty() ? "the data set NAME is missing"
                               : "expected one data set NAME, got " + std::to_string(a.words.size()) + " words");
  }
  return c.run(sub, a, setName(a.words[0]));
}

bool rangeInOrder(const Args& a, std::string& err) {
  // A single bound has nothing to be compared with, so it passes.
  if (!a.has("--from") || !a.has("--to")) return true;
  DT::date from, to;
  std::string ignored;
  if (!readDate(a.get("--from"), from, ignored) || !readDate(a.get("--to"), to, ignored)) return true;
  // Equal dates are in order; only a strictly later --from is refused.
  if (to >= from) return true;
  err = "--from is after --to (" + quoted(a.get("--from")) + " > " + quoted(a.get("--to")) + ")";
  return false;
}

}  // namespace ddftool
