// Advisory locks, flock-style: held by an open file, dropped by the kernel when the holder
// closes it or dies, so a killed program never leaves a lock behind. Programs that share files
// agree on what they lock; nothing stops a program that takes no lock.
#pragma once

#include <functional>
#include <string>

#include "fd.h"

namespace io {

// Takes the exclusive lock of the open file fd without waiting: 0 when it is held now,
// EWOULDBLOCK when another open file holds it, else the errno of the failure. A file system
// that has no such locks (ENOLCK, EOPNOTSUPP) counts as locked: there is nothing to wait for.
int tryLock(int fd);

// Calls attempt until it gives something other than EWOULDBLOCK, pausing between the tries
// (1 ms at first, doubling up to 50 ms), for at most timeoutMs milliseconds. onWait, when
// given, is called once, at the first EWOULDBLOCK. Returns attempt's last result, or
// ETIMEDOUT; *waitedMs, when given, is the time spent in milliseconds. For any lock that is
// tried without waiting: a file's, or a data set's taken by its open.
int retryWhileLocked(long timeoutMs, const std::function<int()>& attempt,
                     const std::function<void()>& onWait = {}, long* waitedMs = nullptr);

// As tryLock, but waits up to timeoutMs milliseconds for the lock: 0, ETIMEDOUT when it is
// still held by another, or an errno.
int lock(int fd, long timeoutMs);

// Releases the lock; closing the file does the same.
void unlock(int fd);

// Opens the lock file at path, creating it (0666 less the umask) when it is missing; one that
// exists but may not be written is opened for reading, which locks just as well. The file is
// never removed: a lock file that is removed and made again while held would let two holders
// in. beneath: the file must stay beneath the folder that holds path (openBeneath), so a
// lock file that is a link out of it, or a dangling one, is refused with EXDEV and nothing is
// made. 0 with fd holding the open file, or the errno.
int openLockFile(const std::string& path, UniqueFd& fd, bool beneath = false);

// Stamps the lock file fd, just locked, with the time now (its modification time), so that a
// reader can tell how long the lock has been held. The file's bytes stay as they are; a lock
// file opened for reading only may keep its old time.
void markTaken(int fd);

// Whether another open file holds the exclusive lock of the lock file at path, asked without
// waiting and without making or changing the file: a shared lock is tried and let go at once.
// 0 with held set and takenSec the file's modification time (seconds since 1970: when its
// holder took it, see markTaken); ENOENT when there is no lock file; else the errno.
int probeLock(const std::string& path, bool& held, double& takenSec);

}  // namespace io
