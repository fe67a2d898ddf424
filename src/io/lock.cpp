/*
 * Builds bounded waiting, opening and probing on flock calls that do not block. lock hands tryLock
 * to retryWhileLocked, which polls it until a deadline. The descriptor from openLockFile is what a
 * caller locks and may stamp with markTaken, and probeLock reads that stamp back as the
 * modification time.
 */
#include "lock.h"

#include "beneath.h"
#include "durable.h"
#include "fd.h"
#include "retry.h"
#include "syscalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace io {

int tryLock(int fd) {
  const int e = errorOf([&] { return sys.flock(fd, LOCK_EX | LOCK_NB); });
  return e == ENOLCK || e == EOPNOTSUPP ? 0 : e;
}

namespace {

// Monotonic, so setting the system clock neither shortens nor prolongs a wait.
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
    // Tried before the deadline is looked at, so a timeout of 0 still gets one attempt.
    e = attempt();
    if (e != EWOULDBLOCK) break;
    if (first && onWait) onWait();
    const long left = timeoutMs - (nowMs() - start);
    if (left <= 0) {
      e = ETIMEDOUT;
      break;
    }
    // Cut to the time left: a timeout of 10 pauses about 1, 2, 4 and 3 ms, then tries a last time.
    const long ms = std::min(pauseMs, left);
    timespec pause{ms / 1000, (ms % 1000) * 1000000};
    // nanosleep writes the unslept rest back into pause, so a signal does not shorten it.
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

// A failure changes nothing: closing the file lets the lock go all the same.
void unlock(int fd) { (void)errorOf([&] { return sys.flock(fd, LOCK_UN); }); }

int openLockFile(const std::string& path, UniqueFd& fd, bool beneath) {
  const std::string root = directoryOf(path);
  const std::string rel = partBeneath(path, root);
  auto openAs = [&](int flags) {
    return beneath ? openBeneath(root, rel, flags, 0666, fd) : openFile(path, flags, 0666, fd);
  };
  const int e = openAs(O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // When the second open fails too, the first refusal is the one reported.
  if (e == EACCES || e == EROFS || e == EPERM)
    return openAs(O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK) == 0 ? 0 : e;
  return e;
}

// Only a hint for readers: a stamp that fails leaves the lock held all the same.
void markTaken(int fd) { (void)errorOf([&] { return sys.futimens(fd, nullptr); }); }

int probeLock(const std::string& path, bool& held, double& takenSec) {
  held = false;
  takenSec = 0;
  UniqueFd fd;
  if (const int e = openFile(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0, fd)) return e;
  // Shared, so two probes at once do not take each other for a holder; a tryLock at this moment
  // still gets EWOULDBLOCK.
  int e = errorOf([&] { return sys.flock(fd.get(), LOCK_SH | LOCK_NB); });
  if (e == 0 || e == EWOULDBLOCK) {
    held = e == EWOULDBLOCK;
    struct stat st;
    e = statFd(fd.get(), st);
    if (e == 0) takenSec = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
  }
  if (e == ENOLCK || e == EOPNOTSUPP) e = 0;  // no locks on this file system: none held
  return e;  // closing fd lets the shared lock go
}

}  // namespace io
