/*
 * Runs a program again and again, each time with one fault put on one of its system calls, and
 * judges the files it leaves. A logged clean run supplies the list of calls and the reference
 * tree; sweep then resets the files, injects a fault, checks the result and reruns the program on
 * what was left. The functions after sweep are rules that compare the tree found with the one
 * before the run and the one after a clean run. Rules that return text report agreement as an
 * empty string.
 */
#include "sweep.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "support/files.h"

namespace hardening {

namespace {

// An empty fault or log passes the bare variable name with no "=", not an empty value. Both
// entries go after the subject's own environment.
ProcessResult runWith(const Subject& s, const std::string& fault, const std::string& log = "") {
  ProcessOptions o;
  o.cwd = s.cwd;
  o.env = s.env;
  o.env.push_back(fault.empty() ? "TARVIMOX_FAULT" : "TARVIMOX_FAULT=" + fault);
  o.env.push_back(log.empty() ? "TARVIMOX_FAULT_LOG" : "TARVIMOX_FAULT_LOG=" + log);
  return runProcess(s.program, s.args, o);
}

// Calls that can run out of room on a full disk.
bool mayRunOutOfRoom(const std::string& name) {
  for (const char* n : {"open", "openat", "openat2", "write", "pwrite", "fsync", "fdatasync",
                        "ftruncate", "mkdir", "rename", "renameat2"})
    if (name == n) return true;
  return false;
}

// Calls that may change what is on disk (an open may create or empty a file).
bool mayChangeTheDisk(const std::string& name) {
  for (const char* n : {"open", "openat", "openat2", "write", "pwrite", "ftruncate", "rename",
                        "renameat", "renameat2", "unlink", "unlinkat", "mkdir", "rmdir", "fchmod",
                        "fchown", "futimens"})
    if (name == n) return true;
  return false;
}

std::string quoted(const ProcessResult& r) {
  return "exit " + std::to_string(r.status) + (r.signal ? " signal " + std::to_string(r.signal) : "") +
         "\n--- out\n" + r.out + "--- err\n" + r.err;
}

// The paths that got lacks or holds otherwise than want; more files are fine.
std::string onlyExtras(const Tree& got, const Tree& want) {
  // Used in place of differences when a run may exit 0 and still leave files it failed to clean
  // up.
  std::string why;
  for (const auto& [path, bytes] : want) {
    const auto it = got.find(path);
    if (it == got.end()) why += " missing " + path + ";";
    else if (it->second != bytes) why += " " + path + " differs;";
  }
  return why;
}

}  // namespace

// Empty when both trees hold the same paths with the same bytes. The first pass finds missing and
// changed files, the second those that only got has.
std::string differences(const Tree& got, const Tree& want) {
  std::string why;
  for (const auto& [path, bytes] : want) {
    const auto it = got.find(path);
    if (it == got.end()) why += " missing " + path + ";";
    else if (it->second != bytes) why += " " + path + " differs;";
  }
  for (const auto& [path, bytes] : got)
    if (!want.count(path)) why += " extra " + path + ";";
  return why;
}

namespace {

// A run of the subject with its calls logged: the calls, and the one the fault acted on
// (n 0 when none).
ProcessResult loggedRun(const Subject& s, const std::string& fault, std::vector<Call>& calls,
                        Call& acted) {
  // An array, since mkstemp writes the unique name into it. Only the name is needed here, so the
  // descriptor is closed at once and the program is given the path.
  char name[] = "/tmp/tarvimox-calls-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd >= 0) ::close(fd);
  const ProcessResult r = runWith(s, fault, name);
  calls.clear();
  acted = Call{0, "", ""};
  std::istringstream lines(readFile(name));
  ::unlink(name);
  // A line is the call's number, its name and the rest, with " <- " marking the call the fault
  // met. "7 rename a b <- eio" gives n 7, name "rename" and file "a b".
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    Call c;
    words >> c.n >> c.name;
    // Takes the whole rest of the line, as a rename has two paths with a space between them. The
    // separating space comes along and is removed next.
    std::getline(words, c.file);
    if (!c.file.empty() && c.file[0] == ' ') c.file.erase(0, 1);
    const std::size_t mark = c.file.rfind(" <- ");
    if (mark != std::string::npos) {
      c.file.erase(mark);
      if (acted.n == 0) acted = c;
    }
    calls.push_back(c);
  }
  return r;
}

}  // namespace

// Leaves the files as the run left them, with no reset afterwards; sweep reads the clean tree from
// them.
std::vector<Call> callsOf(const Subject& s, ProcessResult* result) {
  s.reset();
  std::vector<Call> calls;
  Call none;
  const ProcessResult r = loggedRun(s, "", calls, none);
  if (result) *result = r;
  return calls;
}

// Stops at the first failing point, so the files on disk are still those of that failure.
// HasFailure covers the whole current test, so a failure recorded before the sweep also ends it
// early.
SweepCounts sweep(const Subject& s, const SweepPlan& plan) {
  SweepCounts counts;
  ProcessResult clean;
  const std::vector<Call> calls = callsOf(s, &clean);
  ++counts.runs;
  EXPECT_EQ(clean.status, 0) << quoted(clean);
  EXPECT_FALSE(calls.empty());
  if (clean.status != 0) return counts;
  // Has to be read before the reset below, which wipes out what the clean run wrote.
  const Tree cleanTree = s.state();
  s.reset();
  const Tree before = s.state();
  counts.points = static_cast<long>(calls.size());

  // A fault that left the files as before needs no rerun: that is the clean run.
  const auto rerun = [&](const std::string& where, const Tree& prior) {
    if (prior == before) return;
    // No reset comes first: the point is to run on the files the fault left.
    const ProcessResult again = runWith(s, "");
    ++counts.runs;
    // A refusal the subject allows excuses only the exit status; the files are still checked
    // below.
    if (again.status != 0 && !(s.rerunRefused && s.rerunRefused(again)))
      ADD_FAILURE() << where << ": the rerun: " << quoted(again);
    const Tree got = s.state();
    // Without a rule of its own, a subject's rerun must end in exactly the clean tree. A rule is
    // needed where a rerun adds to what is there, as with an archive.
    const std::string why = s.afterRerun ? s.afterRerun(got, prior, before, cleanTree)
                                         : differences(got, cleanTree);
    EXPECT_EQ(why, "") << where << ": after the rerun";
  };

  // Every call interrupted once, every read and write cut short: one run each, since a caller
  // that makes the call again gets through.
  std::vector<std::pair<std::string, std::string>> harmless;
  if (plan.interrupts) harmless.push_back({"eintr@*", "every call interrupted once"});
  if (plan.shortCounts) harmless.push_back({"short@*", "every read and write cut short"});
  for (const auto& [fault, what] : harmless) {
    s.reset();
    const ProcessResult r = runWith(s, fault);
    ++counts.runs;
    // A caller that retries properly shows no trace of the fault, so output, messages and files
    // must all equal the clean run's.
    EXPECT_EQ(r.status, 0) << what << ": " << quoted(r);
    EXPECT_EQ(r.out, clean.out) << what;
    EXPECT_EQ(r.err, clean.err) << what;
    EXPECT_EQ(differences(s.state(), cleanTree), "") << what;
    if (::testing::Test::HasFailure()) return counts;
  }

  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& c = calls[i];
    const std::string n = std::to_string(c.n);
    const std::string where = "call " + n + " (" + c.name + " " + c.file + ")";
    std::vector<std::pair<std::string, int>> failures;
    if (plan.failures) {
      failures.push_back({"eio", EIO});
      // So a write is tried with both errors and a close with EIO alone.
      if (mayRunOutOfRoom(c.name)) failures.push_back({"enospc", ENOSPC});
    }
    for (const auto& [action, error] : failures) {
      std::string at = where + " failed with " + std::strerror(error);
      s.reset();
      // The call the fault met, from the run's own log: a thread of the program (the
      // archive's sync) may take another place among the calls than in the clean run.
      std::vector<Call> seen;
      Call hit;
      const ProcessResult r = loggedRun(s, action + "@" + n, seen, hit);
      ++counts.runs;
      if (hit.name != c.name || hit.file != c.file)
        at += ", which met call " + std::to_string(hit.n) + " (" + hit.name + " " + hit.file + ")";
      const Tree got = s.state();
      EXPECT_EQ(r.signal, 0) << at << ": " << quoted(r);
      // hit.n stays 0 when no logged line carries the mark, for instance when this run ended
      // before making n calls. The point would then have tested nothing.
      EXPECT_NE(hit.n, 0) << at << ": the fault met no call";
      // Exit 0 despite a failed call is accepted only if mayIgnore agrees; a subject without that
      // rule must report each failure.
      if (r.status == 0) {
        bool leftovers = false;
        // Runs before the comparison because it may set leftovers, which loosens the check on
        // extra files.
        EXPECT_TRUE(s.mayIgnore && s.mayIgnore(hit, seen, leftovers)) << at << ": exit 0: " << quoted(r);
        std::string why = differences(got, cleanTree);
        if (leftovers) why = onlyExtras(got, cleanTree);
        EXPECT_EQ(why, "") << at << ": exit 0 but not what a clean run leaves";
      } else {
        const std::string text = r.out + r.err;
        EXPECT_NE(text.find(std::strerror(error)), std::string::npos)
            << at << ": the message does not name the cause: " << quoted(r);
        // The last argument tells the rule whether the run was killed: false here, where the
        // program had the chance to clean up after itself, true after a kill.
        EXPECT_EQ(s.afterFault(got, before, cleanTree, false), "") << at;
      }
      // One rerun a point: after ENOSPC the files are judged as after EIO.
      if (error == EIO) rerun(at, got);
      if (::testing::Test::HasFailure()) return counts;
    }
    // A kill before a call that changes nothing on disk leaves what a kill before the next one
    // that does leaves: those, and the first call, are the kill points.
    if (plan.kills && (i == 0 || mayChangeTheDisk(c.name))) {
      ++counts.killPoints;
      const std::string at = where + " killed";
      s.reset();
      const ProcessResult r = runWith(s, "kill@" + n);
      ++counts.runs;
      // Any other end means the kill did not take effect at this call, so the files would say
      // nothing about an interrupted run.
      EXPECT_EQ(r.signal, SIGKILL) << at << ": " << quoted(r);
      const Tree got = s.state();
      EXPECT_EQ(s.afterFault(got, before, cleanTree, true), "") << at;
      rerun(at, got);
      if (::testing::Test::HasFailure()) return counts;
    }
  }
  return counts;
}

// ---- rules ----

namespace {

// Null means the path is absent, which callers keep apart from a file that is there but empty. The
// pointer goes into the tree and is good only as long as that tree.
const std::string* find(const Tree& t, const std::string& path) {
  const auto it = t.find(path);
  return it == t.end() ? nullptr : &it->second;
}

}  // namespace

// The file must be entirely old or entirely new. Being absent counts as a state too: a missing
// file passes if it was missing before or is missing after a clean run.
std::string wholeFile(const std::string& path, const Tree& got, const Tree& before, const Tree& clean) {
  const std::string* g = find(got, path);
  const std::string* b = find(before, path);
  const std::string* c = find(clean, path);
  const auto same = [](const std::string* x, const std::string* y) {
    return x == nullptr ? y == nullptr : y != nullptr && *x == *y;
  };
  if (same(g, b) || same(g, c)) return "";
  return path + (g ? " holds " + std::to_string(g->size()) + " bytes, neither as before nor as after a clean run"
                   : " is missing");
}

// Looser than wholeFile: old and new words may be mixed, but no word may be torn. With width 4, 8
// bytes before and 16 after a clean run, a file of 12 bytes passes if its first two words are each
// old or new and its third is new.
std::string wordsOf(const std::string& path, int width, const Tree& got, const Tree& before,
                    const Tree& clean) {
  const std::string* g = find(got, path);
  if (g == nullptr) return wholeFile(path, got, before, clean);
  const std::string* b = find(before, path);
  const std::string* c = find(clean, path);
  const std::string none;
  const std::string& bb = b ? *b : none;
  const std::string& cc = c ? *c : none;
  if (g->size() > std::max(bb.size(), cc.size()) || g->size() % width != 0)
    return path + " holds " + std::to_string(g->size()) + " bytes";
  for (std::size_t at = 0; at < g->size(); at += width) {
    const std::string w = g->substr(at, width);
    // The bound check comes first because compare throws when the position is past the end.
    const bool old = at < bb.size() && bb.compare(at, width, w) == 0;
    const bool neu = at < cc.size() && cc.compare(at, width, w) == 0;
    if (!old && !neu) return path + ": the word at byte " + std::to_string(at) + " is neither old nor new";
  }
  return "";
}

// The chosen files must be old together or new together. One old file beside one new one fails
// here, though wholeFile would pass each of them.
std::string wholeGroup(const std::function<bool(const std::string&)>& group, const Tree& got,
                       const Tree& before, const Tree& clean) {
  const auto pick = [&](const Tree& t) {
    Tree out;
    for (const auto& [path, bytes] : t)
      if (group(path)) out[path] = bytes;
    return out;
  };
  const Tree g = pick(got);
  if (g == pick(before) || g == pick(clean)) return "";
  return "neither as before nor as after a clean run:" + differences(g, pick(clean));
}

// A path known from either tree is no stray, whatever its bytes. An empty allowed exempts nothing.
std::string strays(const Tree& got, const Tree& before, const Tree& clean,
                   const std::function<bool(const std::string&)>& allowed) {
  std::string why;
  for (const auto& [path, bytes] : got)
    if (!before.count(path) && !clean.count(path) && !(allowed && allowed(path)))
      why += " " + path;
  return why.empty() ? "" : "left behind:" + why;
}

// Unless whole is set, a partly finished append passes too. With 40 bytes before and 100 after a
// clean run, 70 bytes pass if they are the first 70 of the clean archive; 30 bytes fail, since old
// content was lost.
std::string archiveAfterFault(const std::string& path, const Tree& got, const Tree& before,
                              const Tree& clean, bool whole) {
  const std::string* g = find(got, path);
  const std::string* b = find(before, path);
  const std::string* c = find(clean, path);
  if (g == nullptr || b == nullptr || c == nullptr) return wholeFile(path, got, before, clean);
  if (*g == *b || *g == *c) return "";
  if (!whole && g->size() < c->size() && g->compare(0, b->size(), *b) == 0 &&
      c->compare(0, g->size(), *g) == 0)
    return "";
  return path + " holds " + std::to_string(g->size()) + " bytes: old " + std::to_string(b->size()) +
         ", after a clean run " + std::to_string(c->size());
}

// A rerun appends the full new part again, after whatever the fault left, and first closes a line
// that was cut. With 40 bytes before and 100 clean, a prior of 70 bytes ending inside a line must
// become 70 + 1 + 60 = 131 bytes. The clean archive must be no shorter than the one before, or
// substr throws.
std::string archiveAfterRerun(const std::string& path, const Tree& got, const Tree& prior,
                              const Tree& before, const Tree& clean) {
  const std::string* g = find(got, path);
  const std::string* p = find(prior, path);
  const std::string* b = find(before, path);
  const std::string* c = find(clean, path);
  if (g == nullptr || p == nullptr || b == nullptr || c == nullptr) return path + " is missing";
  const bool cut = !p->empty() && p->back() != '\n';
  const std::string want = *p + (cut ? "\n" : "") + c->substr(b->size());
  return *g == want ? "" : path + " holds " + std::to_string(g->size()) + " bytes, not " +
                               std::to_string(want.size());
}

// Prints the counts and also records them as properties of the running test, so it has to be
// called from inside one.
void report(const char* what, const SweepCounts& c) {
  std::printf("sweep: %s: %ld calls, each failed in turn, %ld killed at, %ld runs\n", what,
              c.points, c.killPoints, c.runs);
  ::testing::Test::RecordProperty("calls", static_cast<int>(c.points));
  ::testing::Test::RecordProperty("kill_points", static_cast<int>(c.killPoints));
}

// The size test comes first, as the subtraction would wrap round for a tail longer than s.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Failures a program may pass over with exit 0. Since leftovers is not set for them, sweep still
// demands exactly the clean tree.
bool quietFailure(const Call& c) {
  return c.name == "close" || c.name == "futimens" || (c.name == "flock" && endsWith(c.file, " un"));
}

// Also accepts a failure that comes after a rename from a ".new/" folder onto a ".ddf" name, as
// long as that name was not the object of a stat since. With the rename at call 40 and the failure
// at 45, a stat of the target at 43 rules that rename out. Accepting on this ground sets
// leftovers.
bool quietOrAfterCommit(const Call& c, const std::vector<Call>& all, bool& leftovers) {
  if (quietFailure(c)) return true;
  for (const Call& k : all) {
    // Counts on the log being in call order. The failing call itself is excluded, so a rename that
    // failed is not taken as done.
    if (k.n >= c.n) break;
    // The first space splits the two paths, so the source path must not contain one.
    const std::size_t space = k.file.find(' ');
    if (k.name != "rename" || space == std::string::npos) continue;
    const std::string from = k.file.substr(0, space), to = k.file.substr(space + 1);
    if (from.find(".new/") == std::string::npos || !endsWith(to, ".ddf")) continue;
    bool inCleanup = true;
    for (const Call& m : all)
      if (m.n > k.n && m.n <= c.n && m.name == "stat" && m.file == to) inCleanup = false;
    if (inCleanup) {
      leftovers = true;
      return true;
    }
  }
  return false;
}

}  // namespace hardening
