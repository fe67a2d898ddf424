/*
 * Sends every lock attempt through one retry helper that charges the time waited to a single
 * budget. For data sets a busy lock becomes EWOULDBLOCK, which keeps the retry going, and any
 * other outcome becomes 0, which ends it. The real result travels in a captured flag.
 */
#include "locks.h"

#include <cerrno>
#include <iostream>

#include "io/lock.h"

void LockWait::giveUp(const std::string& path) {
  timedOut_ = true;
  std::cerr << "Gave up waiting for " << path << ": another run still holds its lock after ";
  // A limit of 600000 prints as 10 minutes, one of 90000 as 90000 ms.
  if (limitMs_ % 60000 == 0)
    std::cerr << limitMs_ / 60000 << " minutes\n";
  else
    std::cerr << limitMs_ << " ms\n";
}

int LockWait::wait(const std::function<int()>& attempt, const std::function<std::string()>& path) {
  long waited = 0;
  // After 9 minutes spent on earlier files, a ten-minute limit leaves 1 minute here.
  const int e = io::retryWhileLocked(
      limitMs_ - waitedMs_, attempt,
      [&path] { std::cerr << "Waiting for " << path() << ": another run holds its lock\n"; },
      &waited);
  waitedMs_ += waited;
  if (e == ETIMEDOUT) giveUp(path());
  return e;
}

int LockWait::lockFile(int fd, const std::string& path) {
  return wait([fd] { return io::tryLock(fd); }, [&path] { return path; });
}

bool LockWait::openDataSet(ddf& set, const std::string& name) {
  bool opened = false;
  const bool inTime = ETIMEDOUT != wait(
      [&] {
        opened = set.open(name);
        return !opened && set.lockBusy() ? EWOULDBLOCK : 0;
      },
      [&set] { return ddf::lockPath(set.File()); });
  // An open that failed for another reason also ends in time, so both flags count.
  return inTime && opened;
}

bool LockWait::createDataSet(ddf& set, const std::string& name, const iddf& header,
                             const std::vector<ddf_channel>& channels) {
  bool made = false;
  const bool inTime = ETIMEDOUT != wait(
      [&] {
        made = set.createFilled(name, header, channels, false);
        return !made && set.lockBusy() ? EWOULDBLOCK : 0;
      },
      [&name] { return ddf::lockPath(name); });
  return inTime && made;
}
