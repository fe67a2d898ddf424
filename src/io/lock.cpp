#include "lock.h"

#include <fcntl.h>
#include <sys/file.h>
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

int lock(int fd, long timeoutMs) {
  timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  long pauseUs = 1000;
  for (;;) {
    const int e = tryLock(fd);
    if (e != EWOULDBLOCK) return e;
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long waitedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waitedMs >= timeoutMs) return ETIMEDOUT;
    const long leftUs = (timeoutMs - waitedMs) * 1000;
    const long us = std::min(pauseUs, leftUs);
    timespec pause{us / 1000000, (us % 1000000) * 1000};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    pauseUs = std::min(pauseUs * 2, 50000L);
  }
}

void unlock(int fd) { (void)::flock(fd, LOCK_UN); }

int openLockFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    const int first = errno;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) errno = first;
  }
  return fd;
}

}  // namespace io
