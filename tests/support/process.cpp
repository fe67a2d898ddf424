#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(const char* program, char* const* argv, const ProcessOptions& o,
                            int outFd, int errFd) {
  const int in = ::open("/dev/null", O_RDONLY);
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
    const rlimit lim{static_cast<rlim_t>(o.addressSpaceLimit), static_cast<rlim_t>(o.addressSpaceLimit)};
    if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(126);
  }
  ::execv(program, argv);
  ::_exit(127);
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& o) {
  // Built before the fork: the child may not allocate.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) fail("pipe");
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    fail("pipe");
  }
  const long start = nowUs();
  const pid_t pid = ::fork();
  if (pid == 0) execChild(program.c_str(), argv.data(), o, out[1], err[1]);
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
  bool killed = deadline < 0;
  ProcessResult r;
  const auto killNow = [&] {
    ::kill(pid, SIGKILL);
    killed = true;
    r.timedOut = !byKill;
  };

  // Both pipes are read until both are closed, so neither side can block the other.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  std::vector<char> buf(65536);
  while (open > 0) {
    int timeout = -1;
    if (!killed) {
      const long left = deadline - nowUs();
      if (left <= 0)
        killNow();
      else
        timeout = static_cast<int>(std::min((left + 999) / 1000, 1'000'000L));
    }
    // Fine timing for kills: poll in steps of at most 1 ms, then spin out the last one.
    if (!killed && timeout <= 1) {
      while (nowUs() < deadline) {
      }
      killNow();
      timeout = -1;
    }
    if (::poll(fds, 2, timeout) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = ::read(fds[i].fd, buf.data(), buf.size());
      if (got > 0) {
        sinks[i]->append(buf.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int ws = 0;
  while (::waitpid(pid, &ws, 0) < 0)
    if (errno != EINTR) fail("waitpid");
  r.elapsedUs = nowUs() - start;
  if (WIFEXITED(ws))
    r.status = WEXITSTATUS(ws);
  else if (WIFSIGNALED(ws))
    r.signal = WTERMSIG(ws);
  return r;
}
