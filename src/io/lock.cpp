#include "lock.h"

#include "beneath.h"
#include "durable.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace io {

int tryLock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOLCK || errno == EOPNOTSUPP) return 0;
    return errno;
  }
  return 0;
}

namespace {

long nowMs() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

int retryWhileLocked(long timeoutMs, const std::function<int()>& attempt,
                     const std::function<void()>& onWait, long* waitedMs) {
  const long start = nowMs();
  long pauseMs = 1;
  int e;
  for (bool first = true;; first = false) {
    e = attempt();
    if (e != EWOULDBLOCK) break;
    if (first && onWait) onWait();
    const long left = timeoutMs - (nowMs() - start);
    if (left <= 0) {
      e = ETIMEDOUT;
      break;
    }
    const long ms = std::min(pauseMs, left);
    timespec pause{ms / 1000, (ms % 1000) * 1000000};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    pauseMs = std::min(pauseMs * 2, 50L);
  }
  if (waitedMs) *waitedMs = nowMs() - start;
  return e;
}

int lock(int fd, long timeoutMs) {
  return retryWhileLocked(timeoutMs, [fd] { return tryLock(fd); });
}

void unlock(int fd) { (void)::flock(fd, LOCK_UN); }

int openLockFile(const std::string& path, bool beneath) {
  const std::string root = directoryOf(path);
  const std::string rel = partBeneath(path, root);
  auto openAs = [&](int flags) {
    return beneath ? openBeneath(root, rel, flags, 0666) : ::open(path.c_str(), flags, 0666);
  };
  int fd = openAs(O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    const int first = errno;
    fd = openAs(O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) errno = first;
  }
  return fd;
}

void markTaken(int fd) { (void)::futimens(fd, nullptr); }

int probeLock(const std::string& path, bool& held, double& takenSec) {
  held = false;
  takenSec = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno;
  int e = 0;
  while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    e = errno;
    break;
  }
  struct stat st;
  if (e == 0 || e == EWOULDBLOCK) {
    held = e == EWOULDBLOCK;
    e = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (e == 0) takenSec = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
  }
  if (e == ENOLCK || e == EOPNOTSUPP) e = 0;  // no locks on this file system: none held
  ::close(fd);  // lets the shared lock go
  return e;
}

}  // namespace io
