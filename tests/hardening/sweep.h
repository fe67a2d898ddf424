// Fault sweeps: a program's test copy (with the fault injector, tests/support/faults.h) run
// once clean, its calls through the table of system calls listed, then run again: once with
// every call interrupted (EINTR) and once with every read and write cut short, which must
// change nothing; then with each call failed in turn (EIO; ENOSPC too where a call can run out
// of room) and killed at each call that may change the disk, each run on fresh files. What
// each run leaves is judged by the subject's rules; after an EIO or a kill that changed any
// file the program is run once more without a fault, and what that leaves is judged too.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/process.h"

namespace hardening {

// Files by relative path (dirContents).
using Tree = std::map<std::string, std::string>;

// One call through the table, as the injector's log names it.
struct Call {
  long n;
  std::string name;
  std::string file;
};

// What a sweep runs, and the rules for what it leaves.
struct Subject {
  std::string program;  // a test copy with the injector
  std::vector<std::string> args;
  std::vector<std::string> env;  // added to every run's environment
  std::string cwd;               // empty: the test's own
  // Puts the files in place as before the run.
  std::function<void()> reset;
  // The files that are judged.
  std::function<Tree()> state;
  // Why the files after a failed run or a kill are wrong; empty when they are right. before and
  // clean: the files before the run and after a clean one.
  std::function<std::string(const Tree& got, const Tree& before, const Tree& clean, bool killed)>
      afterFault;
  // Why the files after a rerun are wrong: prior is what the fault left. Empty when right.
  // Default: exactly what a clean run leaves.
  std::function<std::string(const Tree& got, const Tree& prior, const Tree& before, const Tree& clean)>
      afterRerun;
  // A rerun's outcome other than exit status 0 that is right all the same (a create cut off
  // after its commit: the rerun finds the data set and says so); its files are judged as ever.
  std::function<bool(const ProcessResult& r)> rerunRefused;
  // A call whose failure the program may leave unreported (a stamp for readers, the close of a
  // descriptor whose data were synced before), provided it leaves what a clean run leaves;
  // with leftovers true, files a clean run does not leave may stay besides (the removal of
  // what a replace left after its commit: the next taker of the lock removes them). all: the
  // calls of a clean run.
  std::function<bool(const Call& c, const std::vector<Call>& all, bool& leftovers)> mayIgnore;
};

// What a sweep did.
struct SweepCounts {
  long points = 0;         // the calls of a clean run, each failed in turn
  long killPoints = 0;     // calls killed at (the first, and those that may change the disk)
  long runs = 0;           // runs of the program in all
};

// Which faults to sweep: the points where each is tried (all by default).
struct SweepPlan {
  bool failures = true;  // EIO everywhere, ENOSPC where room can run out
  bool interrupts = true;
  bool shortCounts = true;
  bool kills = true;
};

// Runs the sweep; every wrong outcome is a test failure that names the point. Stops at the
// first point that goes wrong.
SweepCounts sweep(const Subject& s, const SweepPlan& plan = {});

// Prints what a sweep did ("sweep: WHAT: N calls, ...") and records its counts in the test's
// properties.
void report(const char* what, const SweepCounts& c);

// The calls of one run of the subject without a fault (reset first).
std::vector<Call> callsOf(const Subject& s, ProcessResult* result = nullptr);

// ---- calls a program may leave unreported (Subject::mayIgnore) ----

// The calls whose failure changes nothing, so the programs leave it unreported: a close (the
// data of every file the programs write are synced before, and a close that can still lose
// some, the temporary file's of a replace, is reported), the stamp on a lock file for readers,
// and letting a lock go (closing lets it go all the same).
bool quietFailure(const Call& c);
// A quiet failure, or one in the cleanup after the commit of a create or replace (the rename of
// the new header out of the folder beside into its place) up to the data set's next opening
// (a look at its header): the data set is whole and durable by then, and what is left (the
// folder beside, the old data files of a replace) the next taker of its lock removes, so
// leftovers is set.
bool quietOrAfterCommit(const Call& c, const std::vector<Call>& all, bool& leftovers);

bool endsWith(const std::string& s, const std::string& tail);

// ---- rules for the files ----

// Why a file is neither as before nor as after a clean run (missing counts as a state too);
// empty when it is one of them.
std::string wholeFile(const std::string& path, const Tree& got, const Tree& before, const Tree& clean);
// Why a data file written in place holds anything but, in each word of width bytes, the word
// before or the word after a clean run (a missing word counts as either); empty when it holds
// no other.
std::string wordsOf(const std::string& path, int width, const Tree& got, const Tree& before,
                    const Tree& clean);
// The paths where got and want differ, one " missing P;", " P differs;" or " extra P;" each.
std::string differences(const Tree& got, const Tree& want);
// Why the files whose path the group takes are not all as before or all as after a clean run.
std::string wholeGroup(const std::function<bool(const std::string&)>& group, const Tree& got,
                       const Tree& before, const Tree& clean);
// Paths in got that are in neither before nor clean and that allowed does not take.
std::string strays(const Tree& got, const Tree& before, const Tree& clean,
                   const std::function<bool(const std::string&)>& allowed = {});
// Why the archive after a fault is not its old bytes followed by a leading part of what a clean
// run added (whole: the part is all of it or nothing).
std::string archiveAfterFault(const std::string& path, const Tree& got, const Tree& before,
                              const Tree& clean, bool whole);
// The archive after a rerun: what the fault left, a line end where it cut a line, then what a
// clean run adds.
std::string archiveAfterRerun(const std::string& path, const Tree& got, const Tree& prior,
                              const Tree& before, const Tree& clean);

}  // namespace hardening
