#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

long nowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The child's environment as "NAME=value" strings: ours without NO_COLOR, changed as
// options.env says.
std::vector<std::string> childEnvironment(const ProcessOptions& o) {
  const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> removed = {"NO_COLOR"};
  for (const std::string& e : o.env) removed.push_back(nameOf(e));
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::find(removed.begin(), removed.end(), nameOf(*e)) == removed.end()) env.push_back(*e);
  }
  for (const std::string& e : o.env) {
    if (e.find('=') != std::string::npos) env.push_back(e);
  }
  return env;
}

// argv and envp for execve, pointing into strings that outlive the child's start.
struct ExecArgs {
  std::vector<char*> argv, envp;
  ExecArgs(const std::string& program, const std::vector<std::string>& args, std::vector<std::string>& env) {
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

// In the child between fork and exec: only async-signal-safe calls. inFd -1 means /dev/null.
[[noreturn]] void execChild(const char* program, const ExecArgs& x, const ProcessOptions& o, int inFd,
                            int outFd, int errFd) {
  const int in = inFd >= 0 ? inFd : ::open("/dev/null", O_RDONLY);
  if (in < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 ||
      ::dup2(errFd, STDERR_FILENO) < 0)
    ::_exit(126);
  if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(126);
  if (o.fileSizeLimit >= 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // an ignored disposition survives exec
    const rlimit lim{static_cast<rlim_t>(o.fileSizeLimit), static_cast<rlim_t>(o.fileSizeLimit)};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(126);
  }
  if (o.addressSpaceLimit >= 0) {
    const rlimit lim{static_cast<rlim_t>(o.addressSpaceLimit),
                     static_cast<rlim_t>(o.addressSpaceLimit)};
    if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(126);
  }
  if (o.uid >= 0) {
    const auto id = static_cast<uid_t>(o.uid);
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(126);
  }
  ::execve(program, x.argv.data(), x.envp.data());
  ::_exit(127);
}

// How a child ended: its wait status, and whether it was killed for running out of time.
struct Ending {
  int waitStatus = 0;
  bool timedOut = false;
};

// Reads fds[i] (-1: none) into *sinks[i] until every one is closed, so that neither side can
// block the other, then reaps pid. At deadline (-1: never) pid gets SIGKILL; timeout says
// whether that is the end of its time or a planned kill. Kills are timed finely: poll in steps
// of at most 1 ms, then spin out the last one.
Ending drain(pid_t pid, const int (&fd)[2], std::string* const (&sinks)[2], long deadline,
             bool timeout) {
  Ending e;
  bool killed = deadline < 0;
  const auto killNow = [&] {
    ::kill(pid, SIGKILL);
    killed = true;
    e.timedOut = timeout;
  };
  pollfd fds[2] = {{fd[0], POLLIN, 0}, {fd[1], POLLIN, 0}};
  int open = (fd[0] >= 0) + (fd[1] >= 0);
  std::vector<char> buf(65536);
  while (open > 0) {
    int wait = -1;
    if (!killed) {
      const long left = deadline - nowUs();
      if (left <= 0)
        killNow();
      else
        wait = static_cast<int>(std::min((left + 999) / 1000, 1'000'000L));
    }
    if (!killed && wait <= 1) {
      while (nowUs() < deadline) {
      }
      killNow();
      wait = -1;
    }
    if (::poll(fds, 2, wait) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = ::read(fds[i].fd, buf.data(), buf.size());
      if (got > 0) {
        sinks[i]->append(buf.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {  // a terminal's end reads as EIO
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  while (::waitpid(pid, &e.waitStatus, 0) < 0)
    if (errno != EINTR) fail("waitpid");
  return e;
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& o) {
  // Built before the fork: the child may not allocate.
  std::vector<std::string> env = childEnvironment(o);
  const ExecArgs x(program, args, env);

  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) fail("pipe");
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    fail("pipe");
  }
  const long start = nowUs();
  // vfork: the child only makes system calls before exec, and a copy of the address space
  // (large in a sanitizer build) would cost more than the run itself.
  const pid_t pid = ::vfork();
  if (pid == 0) execChild(program.c_str(), x, o, -1, out[1], err[1]);
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) {
    ::close(out[0]);
    ::close(err[0]);
    fail("fork");
  }

  // The earlier of the planned kill and the time-out, -1 for neither.
  const bool byKill = o.killAfterUs >= 0 && (o.timeoutUs < 0 || o.killAfterUs <= o.timeoutUs);
  const long deadline = byKill ? start + o.killAfterUs : o.timeoutUs >= 0 ? start + o.timeoutUs : -1;
  ProcessResult r;
  const Ending e = drain(pid, {out[0], err[0]}, {&r.out, &r.err}, deadline, !byKill);
  r.elapsedUs = nowUs() - start;
  r.timedOut = e.timedOut;
  if (WIFEXITED(e.waitStatus))
    r.status = WEXITSTATUS(e.waitStatus);
  else if (WIFSIGNALED(e.waitStatus))
    r.signal = WTERMSIG(e.waitStatus);
  return r;
}

TerminalResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                             bool errToTerminal, const ProcessOptions& o) {
  std::vector<std::string> env = childEnvironment(o);
  const ExecArgs x(program, args, env);
  // posix_openpt and ptsname rather than openpty, whose newer ioctl valgrind does not know.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) fail("posix_openpt");
  char slaveName[64];
  if (::ptsname_r(master, slaveName, sizeof slaveName) != 0) fail("ptsname");
  const int slave = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) fail("open terminal");
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  ::ioctl(slave, TIOCSWINSZ, &size);
  int err[2] = {-1, -1};
  if (!errToTerminal && ::pipe2(err, O_CLOEXEC) != 0) fail("pipe");
  const long start = nowUs();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A session of its own with the terminal as its controlling terminal, as a shell gives.
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) < 0) ::_exit(126);
    execChild(program.c_str(), x, o, slave, slave, errToTerminal ? slave : err[1]);
  }
  ::close(slave);
  if (err[1] >= 0) ::close(err[1]);
  if (pid < 0) fail("fork");

  TerminalResult r;
  // The terminal side reads until the child and everything it started have closed it.
  const Ending e = drain(pid, {master, err[0]}, {&r.screen, &r.err},
                         o.timeoutUs >= 0 ? start + o.timeoutUs : -1, true);
  r.timedOut = e.timedOut;
  if (WIFEXITED(e.waitStatus)) r.status = WEXITSTATUS(e.waitStatus);
  return r;
}

std::vector<std::string> screenLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t col = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      lines.push_back(line);
      line.clear();
      col = 0;
    } else if (c == '\x1b' && bytes.compare(i, 3, "\x1b[K") == 0) {
      line.resize(std::min(line.size(), col));
      i += 2;
    } else {
      if (col < line.size()) {
        line[col] = c;
      } else {
        line.resize(col, ' ');
        line += c;
      }
      ++col;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}
