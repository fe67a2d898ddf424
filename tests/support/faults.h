// The fault injector of the hardening tests: it puts its own functions into io's table of
// system calls (io/syscalls.h), counts every call, and at the call it is set for fails it
// (EIO, ENOSPC, EINTR), cuts its count short or kills the process. Linked only into the test
// copies of the programs (tarvimox_faulty, ddf_faulty, the Python module of the hardening
// tests) and the tests themselves; no program that is installed carries it.
//
// A test copy sets itself up from its environment at start:
//   TARVIMOX_FAULT=ACTION@WHERE   ACTION: eio, enospc, eintr, enosys, eperm, eagain, short, kill
//                                 WHERE:  N       the Nth call through the table, from 1
//                                         NAME    every call of that name ("fsync")
//                                         NAME#K  the Kth call of that name
//                                         *       every call
//                                 several plans: PLAN,PLAN,... (the first that takes a call acts)
//   TARVIMOX_FAULT_LOG=PATH       one line per call appended to PATH: "N NAME FILE", and
//                                 " <- ACTION" where the plan acted on it
// "enosys" and "eperm" fail a call as a kernel without it, or a filter that refuses it, would
// (openat2 above all); "eagain" as openat2 does when a rename elsewhere came during its
// lookup of "..". "short" halves the count of a read, write, pread or pwrite (at least one byte is left);
// other calls go through untouched. "eintr" on more than one call interrupts every other one
// of them, so that a caller that makes an interrupted call again gets through. "kill" sends
// SIGKILL to the process before the call is made. A plan that does not read stops the program
// with exit status 125.
#pragma once

#include <string>
#include <vector>

namespace faults {

enum class Action { eio, enospc, eintr, enosys, eperm, eagain, cut, kill };

struct Plan {
  Action action = Action::eio;
  long at = 0;       // N, or K of a named call; 0 with every
  std::string name;  // only calls of this name; empty: all calls
  bool every = false;
};

// Reads one plan in the form of TARVIMOX_FAULT, or (parseAll) the plans of a comma-separated
// list; false when the text is not that.
bool parse(const std::string& text, Plan& plan);
bool parseAll(const std::string& text, std::vector<Plan>& plans);

// Puts the injector in the table, its counts at zero: with a plan, or to count (and log, when
// logPath is not empty) only.
void install(const Plan* plan, const std::string& logPath = "");
void install(const std::vector<Plan>& plans, const std::string& logPath = "");
// The system's own table again.
void uninstall();
// The calls through the table since install.
long calls();

}  // namespace faults

// For a process that cannot set its environment before it starts (the Python module's tests,
// through ctypes): install with the plan text (null or empty: count only) and log path (null
// or empty: none). 0, or -1 when the plan does not read.
extern "C" int tarvimox_faults(const char* plan, const char* logPath);
