// Waiting for the locks of a run. A run holds the lock of the archive and of each data set it
// opens for its whole life, taken in one order (archive first, then the data sets in year
// order), so overlapping runs on the same files take turns and none waits for another that
// waits for it. A run that has to wait says so once per file on standard error; after 10
// minutes of waiting in all it gives up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ddf/ddf.h"

class LockWait {
 public:
  static constexpr long tenMinutes = 10 * 60 * 1000;
  // limitMs: the longest wait of the whole run, in milliseconds.
  explicit LockWait(long limitMs = tenMinutes) : limitMs_(limitMs) {}

  // Takes the lock of the open file fd (the file at path), waiting while another run holds
  // it: 0, ETIMEDOUT after its message when the wait ran out, or the errno of a lock that
  // failed otherwise (a file system without locks counts as locked, io::tryLock).
  int lockFile(int fd, const std::string& path);
  // Opens data set name for update, waiting while another program holds its lock. False when
  // the open failed (status and cause in set) or, after its message, when the wait ran out;
  // timedOut() tells which.
  bool openDataSet(ddf& set, const std::string& name);
  // Makes data set name with ddf::createFilled (never over an existing one), waiting the same
  // way; on success it is open for update with its lock held, as after openDataSet. False as
  // openDataSet; an existing data set gives status 16 with SysError() EEXIST.
  bool createDataSet(ddf& set, const std::string& name, const iddf& header,
                     const std::vector<ddf_channel>& channels);
  bool timedOut() const { return timedOut_; }

 private:
  // Retries attempt while it gives EWOULDBLOCK, within what is left of the run's wait; says
  // so once, naming path(). attempt's last result: ETIMEDOUT after the give-up message when
  // the time ran out.
  int wait(const std::function<int()>& attempt, const std::function<std::string()>& path);

  void giveUp(const std::string& path);

  long limitMs_;
  long waitedMs_ = 0;
  bool timedOut_ = false;
};
