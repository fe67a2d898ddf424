#include "locks.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iostream>

#include "lock.h"

namespace {

long nowMs() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void pauseMs(long ms) {
  timespec p{ms / 1000, (ms % 1000) * 1000000};
  while (::nanosleep(&p, &p) != 0 && errno == EINTR) {
  }
}

}  // namespace

void LockWait::giveUp(const std::string& path) {
  timedOut_ = true;
  std::cerr << "Gave up waiting for " << path << ": another run still holds its lock after ";
  if (limitMs_ % 60000 == 0)
    std::cerr << limitMs_ / 60000 << " minutes\n";
  else
    std::cerr << limitMs_ << " ms\n";
}

bool LockWait::waitFor(const std::string& path) {
  std::cerr << "Waiting for " << path << ": another run holds its lock\n";
  if (waitedMs_ >= limitMs_) {
    giveUp(path);
    return false;
  }
  return true;
}

bool LockWait::lockFile(int fd, const std::string& path) {
  if (io::tryLock(fd) != EWOULDBLOCK) return true;
  if (!waitFor(path)) return false;
  const long start = nowMs();
  const int e = io::lock(fd, limitMs_ - waitedMs_);
  waitedMs_ += nowMs() - start;
  if (e == ETIMEDOUT) {
    giveUp(path);
    return false;
  }
  return true;
}

bool LockWait::openDataSet(ddf& set, const std::string& name) {
  bool noted = false;
  long pause = 1;
  for (;;) {
    if (set.open(name)) return true;
    if (set.Status() != 30 || set.SysError() != EWOULDBLOCK) return false;
    const std::string lock = ddf::lockPath(set.File());
    if (!noted && !waitFor(lock)) return false;
    noted = true;
    if (waitedMs_ >= limitMs_) {
      giveUp(lock);
      return false;
    }
    const long ms = std::min(pause, limitMs_ - waitedMs_);
    pauseMs(ms);
    waitedMs_ += ms;
    pause = std::min(pause * 2, 50L);
  }
}
