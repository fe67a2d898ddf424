// The subcommands of `ddf`. Each takes the whole argv (argv[1] is the subcommand's name),
// talks to the terminal itself and returns the exit status (see Exit in cli.h).
#pragma once

#include <string>
#include <vector>

#include "cli.h"

class iddf;
struct ddf_channel;

namespace ddftool {

int runCreate(int argc, char** argv);
int runInfo(int argc, char** argv);
int runDump(int argc, char** argv);
int runPlot(int argc, char** argv);
int runCheck(int argc, char** argv);
int runNextYear(int argc, char** argv);

// Makes data set name of header's range and values with the channels shape (ddf create and
// next-year): waits while another program holds its lock, reports and returns the exit
// status. An existing data set is replaced with force; existingIsDone makes it a success
// ("exists already: nothing to do"). like names the data set it was made like, for the report.
int makeDataSet(const char* sub, const std::string& name, const iddf& header,
                const std::vector<ddf_channel>& shape, bool force, const std::string& like,
                bool existingIsDone);
int runReport(int argc, char** argv);

// "ddf SUB: message" on standard error, then "  cause" on a line of its own when one is
// given; returns status.
int complain(const char* sub, const std::string& message, int status, const std::string& cause = "");

// The data set name of a NAME argument: a final ".ddf" (any case) is dropped, as when a
// data set is opened.
std::string setName(const std::string& word);

// Scans the subcommand's arguments (from argv[2]) and takes its one NAME word into name.
// False when the subcommand is to end at once with status: after printing help (--help)
// or after a bad command line (message printed).
// The help ends with exitText (the exit status lines).
bool startCommand(int argc, char** argv, const std::vector<OptSpec>& specs, const char* help,
                  Args& a, std::string& name, int& status, const char* exitText = nullptr);

// False with a message when --from and --to are both given and --from is the later date.
// Dates that do not read pass here; selectSlots reports them.
bool rangeInOrder(const Args& a, std::string& err);

// The exit status lines shared by every --help text.
extern const char* const exitHelp;

}  // namespace ddftool
