// The subcommands of `ddf`: the table the program's help, its list of commands and its lookup
// come from, and the one preamble that scans a subcommand's command line before it runs.
// A subcommand talks to the terminal itself and returns the exit status (see Exit in cli.h).
#pragma once

#include <string>
#include <vector>

#include "cli.h"

class iddf;
struct ddf_channel;

namespace ddftool {

// One subcommand: a row of the table in commands.cpp, defined in the subcommand's own file.
struct Command {
  const char* name;
  const char* summary;                // its line in ddf --help
  const char* help;                   // its --help text, before the exit status lines
  std::vector<OptSpec> (*options)();  // the options it takes
  // Runs it on the scanned command line: sub is its name (for messages), name its one NAME
  // word with a final ".ddf" dropped (empty where it takes several words, in a.words).
  int (*run)(const char* sub, const Args& a, const std::string& name);
  bool severalWords = false;           // one or more BASE words (report), not one NAME
  int badLineStatus = exitUsage;       // the status of a bad command line
  std::string (*exitLines)() = nullptr;  // the exit status lines of --help; null: exitHelp
  // Tells a bad command line its own way (ddf check: the UNKNOWN line and metrics) and
  // returns the status, given what could be scanned; null: the message, c.badLineStatus.
  int (*badLine)(const Args& scanned, const std::string& message) = nullptr;
};

// Every subcommand, in the order ddf --help lists them; null at the end.
extern const Command* const commands[];
// The subcommand of that name, or null.
const Command* findCommand(const std::string& name);
// Their names for a message: "create, next-year, ... or report".
std::string commandList();
// The summary of every subcommand, one a line, as ddf --help lists them.
std::string commandSummaries();

// The one preamble, then the subcommand: scans argv (argv[1] is the subcommand's name) with
// its options, prints its help for --help, takes its NAME word (or words), and runs it.
// A bad command line gets its message and c.badLineStatus.
int runCommand(const Command& c, int argc, char** argv);

// Makes data set name of header's range and values with the channels shape (ddf create and
// next-year): waits while another program holds its lock, reports and returns the exit
// status. An existing data set is replaced with force; existingIsDone makes it a success
// ("exists already: nothing to do"). like names the data set it was made like, for the report.
int makeDataSet(const char* sub, const std::string& name, const iddf& header,
                const std::vector<ddf_channel>& shape, bool force, const std::string& like,
                bool existingIsDone);

// "ddf SUB: message" on standard error, then "  cause" on a line of its own when one is
// given; returns status.
int complain(const char* sub, const std::string& message, int status, const std::string& cause = "");

// The data set name of a NAME argument: a final ".ddf" (any case) is dropped, as when a
// data set is opened.
std::string setName(const std::string& word);

// False with a message when --from and --to are both given and --from is the later date.
// Dates that do not read pass here; selectSlots reports them.
bool rangeInOrder(const Args& a, std::string& err);

// The exit status lines shared by every --help text.
extern const char* const exitHelp;

}  // namespace ddftool
