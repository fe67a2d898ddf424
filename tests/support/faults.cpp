/*
 * Puts wrappers into io::sys that count the calls made through it, log them and fail, shorten or
 * kill at the ones a plan picks. Text becomes Plan values in parse and parseAll; install turns
 * their names into Entry numbers, resets the shared State and swaps the table, and uninstall swaps
 * it back. A wrapper asks begin for a Decision, then either sets errno and returns -1 or forwards
 * to the real table. The injector's own file work uses the plain :: functions, so it is neither
 * counted nor failed. install and uninstall change the plans without a lock, so no other thread
 * may be inside a wrapper meanwhile.
 */
#include "faults.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "io/syscalls.h"

namespace faults {

namespace {

// The entries of the table, in the order of io::Syscalls; their names as the plans and the
// log spell them.
enum Entry {
  // names and the wrappers table follow this order by position. Two entries with the same
  // signature, such as fsync and fdatasync, could be swapped in one of them and still compile, and
  // plans would then hit the wrong call. kEntries stays last because it sizes the arrays.
  kOpen, kOpenat, kOpenat2, kClose, kRead, kWrite, kPread, kPwrite, kFsync, kFdatasync,
  kFtruncate, kFstat, kStat, kLstat, kFstatat, kAccess, kFaccessat, kReadlinkat, kRename,
  kRenameat, kRenameat2, kUnlink, kUnlinkat, kMkdir, kRmdir, kFlock, kFchmod, kFchown,
  kFutimens, kEntries
};
// Indexed by Entry. A name left out would leave a null pointer at the end, which the comparisons
// in parse and install cannot take.
const char* const names[kEntries] = {
    "open",     "openat",    "openat2",   "close",      "read",   "write",    "pread",
    "pwrite",   "fsync",     "fdatasync", "ftruncate",  "fstat",  "stat",     "lstat",
    "fstatat",  "access",    "faccessat", "readlinkat", "rename", "renameat", "renameat2",
    "unlink",   "unlinkat",  "mkdir",     "rmdir",      "flock",  "fchmod",   "fchown",
    "futimens"};

// A plan put in, with the entry it names (-1: every entry).
struct Armed {
  Plan plan;
  int entry;
};

// The counters are atomic because threads may make calls at the same time. plans and logFd are
// plain: wrappers just read them.
struct State {
  std::vector<Armed> plans;
  int logFd = -1;
  std::atomic<long> count{0};
  std::atomic<long> perEntry[kEntries] = {};
  // True when the last eintr hit on this entry failed the call. The flag belongs to the entry, not
  // to a descriptor or thread, so two files being read share it.
  std::atomic<bool> interrupted[kEntries] = {};
};

State state;
// Bound to io::systemCalls and not to io::sys, which holds the wrappers while installed:
// forwarding through that would recurse without end.
const io::Syscalls& real = io::systemCalls;
std::mutex logMutex;

// What the wrapper does with this call.
struct Decision {
  int error = 0;  // fail with this errno without making the call
  // Ask for half the count; set for read, write, pread and pwrite alone.
  bool cut = false;
};

// readlink does not terminate its result, so the string is built from the length n. Where the link
// cannot be read, the log gets the number instead, such as "fd 7".
std::string fdPath(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "fd " + std::to_string(fd);
}

// Joins text without resolving links or "..": with dir open on /tmp/a, "b" gives "/tmp/a/b". An
// absolute path ignores dir, as the *at calls do.
std::string atPath(int dir, const char* path) {
  if (path == nullptr) return "";
  if (dir == AT_FDCWD || path[0] == '/') return path;
  return fdPath(dir) + "/" + path;
}

// Spells actions as parse reads them, so cut is "short".
const char* actionName(Action a) {
  switch (a) {
    case Action::eio: return "eio";
    case Action::enospc: return "enospc";
    case Action::eintr: return "eintr";
    case Action::enosys: return "enosys";
    case Action::eperm: return "eperm";
    case Action::eagain: return "eagain";
    case Action::cut: return "short";
    case Action::kill: return "kill";
  }
  return "";
}

// The first plan that takes this call, or null.
const Plan* matching(int entry, long n, long k) {
  // Plans are tried in the order given. With "eio@fsync#2,kill@9", a second fsync that is also the
  // ninth call fails with EIO and the kill never comes.
  for (const Armed& a : state.plans) {
    if (a.entry >= 0 && a.entry != entry) continue;
    // A named plan compares at with k, the count of its own entry; an unnamed one with n, the
    // count over the whole table.
    if (a.plan.every || (a.entry >= 0 ? k == a.plan.at : n == a.plan.at)) return &a.plan;
  }
  return nullptr;
}

// Counts the call, logs it, and decides; a kill happens here.
template <class Detail>
Decision begin(int entry, Detail detail) {
  // Incremented before use, so the first call is 1. Each increment gives its own value, so a
  // numbered plan matches at most one call even with several threads.
  const long n = ++state.count;
  const long k = ++state.perEntry[entry];
  Decision d;
  // Says whether the plan really changes this call, which is less than having matched; it decides
  // the arrow in the log.
  bool acted = false;
  const Plan* plan = matching(entry, n, k);
  if (plan != nullptr) {
    acted = true;
    switch (plan->action) {
      case Action::eio: d.error = EIO; break;
      case Action::enospc: d.error = ENOSPC; break;
      case Action::enosys: d.error = ENOSYS; break;
      case Action::eperm: d.error = EPERM; break;
      case Action::eagain: d.error = EAGAIN; break;
      case Action::eintr:
        // More than one call planned: every other one, so that one made again gets through.
        if (plan->every && state.interrupted[entry].exchange(false)) {
          // The exchange has cleared the flag, so the next hit fails again: under "eintr@read",
          // reads 1 and 3 fail and read 2 goes through.
          acted = false;
        } else {
          d.error = EINTR;
          state.interrupted[entry] = true;
        }
        break;
      case Action::cut:
        // On another entry the plan does nothing, yet it has taken the call: with
        // "short@*,eio@fsync" the fsync goes through, because matching stopped at the first plan.
        acted = entry == kRead || entry == kWrite || entry == kPread || entry == kPwrite;
        d.cut = acted;
        break;
      // Nothing to decide here; the signal waits until the log line is written.
      case Action::kill: break;
    }
  }
  // detail runs only with a log open, so the path lookups cost nothing otherwise.
  if (state.logFd >= 0) {
    std::string line = std::to_string(n) + " " + names[entry] + " " + detail();
    if (acted) line += std::string(" <- ") + actionName(plan->action);
    line += '\n';
    // The number was taken before this lock, so lines from several threads may stand out of
    // numeric order, but they do not mix.
    const std::lock_guard<std::mutex> hold(logMutex);
    (void)!::write(state.logFd, line.data(), line.size());
  }
  // The line is already with the kernel, so the log still shows the call at which the process
  // died.
  if (acted && plan->action == Action::kill) ::kill(::getpid(), SIGKILL);
  return d;
}

// Runs after begin, whose own system calls may have changed errno.
template <class R>
R failWith(int error) {
  errno = error;
  return static_cast<R>(-1);
}

// 7 becomes 3 and 2 becomes 1, while 1 stays 1: a read of zero bytes would look like the end of
// the file.
std::size_t cutCount(std::size_t n) { return n > 1 ? n / 2 : n; }

// ---- the wrappers, one per entry ----

int wOpen(const char* p, int f, mode_t m) {
  // begin calls the lambda before it returns, so capturing the arguments by reference is enough.
  const Decision d = begin(kOpen, [&] { return std::string(p); });
  return d.error ? failWith<int>(d.error) : real.open(p, f, m);
}
int wOpenat(int dir, const char* p, int f, mode_t m) {
  const Decision d = begin(kOpenat, [&] { return atPath(dir, p); });
  return d.error ? failWith<int>(d.error) : real.openat(dir, p, f, m);
}
int wOpenat2(int dir, const char* p, open_how* how, std::size_t size) {
  const Decision d = begin(kOpenat2, [&] { return atPath(dir, p); });
  return d.error ? failWith<int>(d.error) : real.openat2(dir, p, how, size);
}
// A close that fails has let the descriptor go all the same, as Linux does.
int wClose(int fd) {
  // The path has to be looked up before the close, while the descriptor still leads to it.
  const Decision d = begin(kClose, [&] { return fdPath(fd); });
  // A planned error replaces r afterwards, so a real close cannot overwrite the errno the caller
  // is to see.
  const int r = real.close(fd);
  return d.error ? failWith<int>(d.error) : r;
}
ssize_t wRead(int fd, void* p, std::size_t n) {
  const Decision d = begin(kRead, [&] { return fdPath(fd); });
  // The request itself shrinks, so a read of 100 bytes really gets at most 50 and the file offset
  // agrees with the count returned.
  return d.error ? failWith<ssize_t>(d.error) : real.read(fd, p, d.cut ? cutCount(n) : n);
}
ssize_t wWrite(int fd, const void* p, std::size_t n) {
  const Decision d = begin(kWrite, [&] { return fdPath(fd); });
  // The count returned is what was really written; the rest reaches the file only if the caller
  // goes on from there.
  return d.error ? failWith<ssize_t>(d.error) : real.write(fd, p, d.cut ? cutCount(n) : n);
}
ssize_t wPread(int fd, void* p, std::size_t n, off_t o) {
  const Decision d = begin(kPread, [&] { return fdPath(fd); });
  return d.error ? failWith<ssize_t>(d.error) : real.pread(fd, p, d.cut ? cutCount(n) : n, o);
}
ssize_t wPwrite(int fd, const void* p, std::size_t n, off_t o) {
  const Decision d = begin(kPwrite, [&] { return fdPath(fd); });
  return d.error ? failWith<ssize_t>(d.error) : real.pwrite(fd, p, d.cut ? cutCount(n) : n, o);
}
int wFsync(int fd) {
  const Decision d = begin(kFsync, [&] { return fdPath(fd); });
  return d.error ? failWith<int>(d.error) : real.fsync(fd);
}
int wFdatasync(int fd) {
  const Decision d = begin(kFdatasync, [&] { return fdPath(fd); });
  return d.error ? failWith<int>(d.error) : real.fdatasync(fd);
}
int wFtruncate(int fd, off_t n) {
  const Decision d = begin(kFtruncate, [&] { return fdPath(fd); });
  return d.error ? failWith<int>(d.error) : real.ftruncate(fd, n);
}
int wFstat(int fd, struct stat* st) {
  const Decision d = begin(kFstat, [&] { return fdPath(fd); });
  return d.error ? failWith<int>(d.error) : real.fstat(fd, st);
}
int wStat(const char* p, struct stat* st) {
  const Decision d = begin(kStat, [&] { return std::string(p); });
  return d.error ? failWith<int>(d.error) : real.stat(p, st);
}
int wLstat(const char* p, struct stat* st) {
  const Decision d = begin(kLstat, [&] { return std::string(p); });
  return d.error ? failWith<int>(d.error) : real.lstat(p, st);
}
int wFstatat(int dir, const char* p, struct stat* st, int f) {
  const Decision d = begin(kFstatat, [&] { return atPath(dir, p); });
  return d.error ? failWith<int>(d.error) : real.fstatat(dir, p, st, f);
}
int wFaccessat(int dir, const char* p, int m, int f) {
  const Decision d = begin(kFaccessat, [&] { return atPath(dir, p); });
  return d.error ? failWith<int>(d.error) : real.faccessat(dir, p, m, f);
}
int wRenameat(int ad, const char* a, int bd, const char* b) {
  // Both names go on one line, source first, parted by a space and not quoted.
  const Decision d = begin(kRenameat, [&] { return atPath(ad, a) + " " + atPath(bd, b); });
  return d.error ? failWith<int>(d.error) : real.renameat(ad, a, bd, b);
}
int wAccess(const char* p, int m) {
  const Decision d = begin(kAccess, [&] { return std::string(p); });
  return d.error ? failWith<int>(d.error) : real.access(p, m);
}
ssize_t wReadlinkat(int dir, const char* p, char* b, std::size_t n) {
  const Decision d = begin(kReadlinkat, [&] { return atPath(dir, p); });
  return d.error ? failWith<ssize_t>(d.error) : real.readlinkat(dir, p, b, n);
}
int wRename(const char* a, const char* b) {
  const Decision d = begin(kRename, [&] { return std::string(a) + " " + b; });
  return d.error ? failWith<int>(d.error) : real.rename(a, b);
}
int wRenameat2(int ad, const char* a, int bd, const char* b, unsigned f) {
  const Decision d = begin(kRenameat2, [&] { return atPath(ad, a) + " " + atPath(bd, b); });
  return d.error ? failWith<int>(d.error) : real.renameat2(ad, a, bd, b, f);
}
int wUnlink(const char* p) {
  const Decision d = begin(kUnlink, [&] { return std::string(p); });
  return d.error ? failWith<int>(d.error) : real.unlink(p);
}
int wUnlinkat(int dir, const char* p, int f) {
  const Decision d = begin(kUnlinkat, [&] { return atPath(dir, p); });
  return d.error ? failWith<int>(d.error) : real.unlinkat(dir, p, f);
}
int wMkdir(const char* p, mode_t m) {
  const Decision d = begin(kMkdir, [&] { return std::string(p); });
  return d.error ? failWith<int>(d.error) : real.mkdir(p, m);
}
int wRmdir(const char* p) {
  const Decision d = begin(kRmdir, [&] { return std::string(p); });
  return d.error ? failWith<int>(d.error) : real.rmdir(p);
}
int wFlock(int fd, int op) {
  const Decision d = begin(kFlock, [&] {
    // LOCK_EX | LOCK_NB is logged as "ex nb"; an operation with neither LOCK_UN nor LOCK_EX counts
    // as "sh".
    std::string how = (op & LOCK_UN) ? "un" : (op & LOCK_EX) ? "ex" : "sh";
    if (op & LOCK_NB) how += " nb";
    return fdPath(fd) + " " + how;
  });
  return d.error ? failWith<int>(d.error) : real.flock(fd, op);
}
int wFchmod(int fd, mode_t m) {
  const Decision d = begin(kFchmod, [&] { return fdPath(fd); });
  return d.error ? failWith<int>(d.error) : real.fchmod(fd, m);
}
int wFchown(int fd, uid_t u, gid_t g) {
  const Decision d = begin(kFchown, [&] { return fdPath(fd); });
  return d.error ? failWith<int>(d.error) : real.fchown(fd, u, g);
}
int wFutimens(int fd, const struct timespec t[2]) {
  const Decision d = begin(kFutimens, [&] { return fdPath(fd); });
  return d.error ? failWith<int>(d.error) : real.futimens(fd, t);
}

// Constant-initialised, so it is complete when fromStart copies it into io::sys before main.
constexpr io::Syscalls wrappers = {
    wOpen,    wOpenat,   wOpenat2,   wClose,      wRead,   wWrite,    wPread,
    wPwrite,  wFsync,    wFdatasync, wFtruncate,  wFstat,  wStat,     wLstat,
    wFstatat, wAccess,   wFaccessat, wReadlinkat, wRename, wRenameat, wRenameat2,
    wUnlink,  wUnlinkat, wMkdir,     wRmdir,      wFlock,  wFchmod,   wFchown,
    wFutimens,
};

// Test copies of the programs set themselves up from their environment before main.
bool fromEnvironment() {
  const char* text = std::getenv("TARVIMOX_FAULT");
  const char* log = std::getenv("TARVIMOX_FAULT_LOG");
  // With neither variable set the system's table stays in place. A log path alone counts and logs
  // without a plan.
  if ((text == nullptr || *text == '\0') && (log == nullptr || *log == '\0')) return false;
  // Fails only for a non-empty plan, so text is not null in the message below.
  if (tarvimox_faults(text, log) != 0) {
    std::fprintf(stderr, "TARVIMOX_FAULT: not a fault plan: %s\n", text);
    std::_Exit(125);
  }
  return true;
}

// Objects in one file are initialised in order of definition, so this stays below state, logMutex
// and wrappers, which install and the wrappers use.
[[maybe_unused]] const bool fromStart = fromEnvironment();

}  // namespace

// plan is written only on success. "eio@fsync#2" gives name "fsync" and at 2; "kill@7" gives at 7
// and no name.
bool parse(const std::string& text, Plan& plan) {
  const std::size_t at = text.find('@');
  if (at == std::string::npos) return false;
  const std::string action = text.substr(0, at), where = text.substr(at + 1);
  Plan p;
  if (action == "eio") p.action = Action::eio;
  else if (action == "enospc") p.action = Action::enospc;
  else if (action == "eintr") p.action = Action::eintr;
  else if (action == "enosys") p.action = Action::enosys;
  else if (action == "eperm") p.action = Action::eperm;
  else if (action == "eagain") p.action = Action::eagain;
  else if (action == "short") p.action = Action::cut;
  else if (action == "kill") p.action = Action::kill;
  else return false;
  // The first character must be a digit because strtol would accept spaces and signs. Zero is
  // refused, as counts start at 1, and so is "12x", by the check on end.
  auto number = [](const std::string& s, long& n) {
    char* end = nullptr;
    n = s.empty() || s[0] < '0' || s[0] > '9' ? 0 : std::strtol(s.c_str(), &end, 10);
    return n > 0 && end != nullptr && *end == '\0';
  };
  if (where == "*") {
    p.every = true;
  } else if (number(where, p.at)) {
  } else {
    const std::size_t hash = where.find('#');
    p.name = where.substr(0, hash);
    if (hash == std::string::npos) {
      p.every = true;
    } else if (!number(where.substr(hash + 1), p.at)) {
      return false;
    }
    // An unknown name must not get past here: install would leave its entry at -1, and the plan
    // would apply to all entries.
    bool known = false;
    for (const char* n : names) known = known || p.name == n;
    if (!known) return false;
  }
  plan = p;
  return true;
}

// On failure plans keeps those read before the bad one. An empty piece has no '@' and is refused,
// so "eio@3," fails, and so does an empty text.
bool parseAll(const std::string& text, std::vector<Plan>& plans) {
  plans.clear();
  for (std::size_t at = 0;;) {
    const std::size_t comma = text.find(',', at);
    Plan p;
    if (!parse(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at), p)) return false;
    plans.push_back(p);
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

void install(const Plan* plan, const std::string& logPath) {
  install(plan != nullptr ? std::vector<Plan>{*plan} : std::vector<Plan>(), logPath);
}

void install(const std::vector<Plan>& plans, const std::string& logPath) {
  io::sys = io::systemCalls;  // counting off while the state is set
  state.plans.clear();
  for (const Plan& p : plans) {
    Armed a{p, -1};
    // Resolved once here, so that matching compares numbers and not strings at each call.
    for (int e = 0; e < kEntries; ++e)
      if (!p.name.empty() && p.name == names[e]) a.entry = e;
    state.plans.push_back(a);
  }
  state.count = 0;
  for (auto& c : state.perEntry) c = 0;
  for (auto& i : state.interrupted) i = false;
  if (state.logFd >= 0) ::close(state.logFd);
  // Appending keeps the lines of earlier installs and of other processes on the same path. If the
  // open fails, logFd is -1 and calls are counted without a log.
  state.logFd = logPath.empty()
                    ? -1
                    : ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // Comes last, so that no wrapper runs on half-set state.
  io::sys = wrappers;
}

void uninstall() {
  // The table goes back first, so that new calls no longer reach the plans and the log being
  // dropped.
  io::sys = io::systemCalls;
  state.plans.clear();
  if (state.logFd >= 0) ::close(state.logFd);
  state.logFd = -1;
}

// uninstall leaves the counters alone, so the total can still be read after it.
long calls() { return state.count; }

}  // namespace faults

// A plan that does not parse returns before install, so whatever was in place stays. Default
// visibility keeps the symbol findable by ctypes in a library built with hidden symbols.
extern "C" __attribute__((visibility("default"))) int tarvimox_faults(const char* plan,
                                                                     const char* logPath) {
  std::vector<faults::Plan> plans;
  if (plan != nullptr && *plan != '\0' && !faults::parseAll(plan, plans)) return -1;
  faults::install(plans, logPath ? logPath : "");
  return 0;
}
