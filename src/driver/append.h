// The long CSV archive: opened once per run for appending, locked for the whole run (unless
// it is a device), then given the latest CSV file and made durable.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "io/fd.h"

struct AppendResult {
  enum Status {
    ok,
    target_open_failed,  // the long file could not be opened or created for appending
    source_open_failed,  // the latest file could not be opened
    same_file,           // both paths name one file: the copy would read what it writes
    not_regular,         // the latest file is no regular file (a FIFO, a device, a folder):
                         // it could block the run or never end; nothing is appended
    read_failed,         // the latest file could not be read
    write_failed,        // the long file could not be written
    target_read_failed,  // the end of the long file could not be read or told
    lock_failed,         // the long file could not be locked (not for another run's lock)
  } status;
  int error;  // errno of the failed call, 0 for ok and same_file
};

class Archive {
 public:
  Archive() = default;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  // Waits for a sync still under way.
  ~Archive();
  // Opens path for appending (O_APPEND), creating it when missing. Paths are used as given.
  AppendResult open(const std::string& path);
  // The open file, for its lock; -1 when open failed.
  int fd() const { return fd_.get(); }
  // Whether the run locks the archive: a regular file, whose copy of the latest file the lock
  // keeps still, or a FIFO, whose reader then gets each run's bytes in one piece. A device
  // (/dev/null for an operator who keeps no archive) holds nothing to keep still, and anyone
  // may open it and hold its lock: it is not locked.
  bool lockable() const { return !device_; }

  // Appends the bytes of source, followed by one '\n' when they do not end in one (a latest
  // file without its last line end would otherwise have the next run's first line glued to
  // its last), and preceded by one when the archive is not empty and does not end in one (a
  // kill during an earlier append leaves such an end). When the copy fails midway, a regular archive is cut back to the length it had
  // when this append began, so it never ends in a piece of the latest file. Call it with the
  // archive's lock held where it is lockable: other runs then neither add to the file nor cut
  // it meanwhile.
  // After an append that succeeded, a thread of its own writes the appended bytes back and
  // syncs the archive while the run goes on.
  AppendResult append(const std::string& source);
  // What was appended, on disk: waits for the sync that append started (or syncs now).
  AppendResult sync();
  // Where the latest file's copy lies in the archive after an append that succeeded: its
  // bytes [base, base + size), with the line end added after them, if any. False when there is
  // none, or the archive cannot be read (opened for writing only, not a regular file).
  bool copy(std::int64_t& base, std::int64_t& size) const;
  // Whether the copy's last byte is the line end added after a latest file without one.
  bool endAdded() const { return endAdded_; }

 private:
  io::UniqueFd fd_;
  bool regular_ = false;
  bool device_ = false;
  bool readable_ = false;
  std::int64_t copyBase_ = -1, copyEnd_ = -1;
  bool endAdded_ = false;
  pthread_t syncer_{};
  bool syncing_ = false;
  int syncError_ = 0;  // errno of the sync behind syncer_, 0 when it succeeded
  std::int64_t syncFrom_ = 0;
  static void* syncBehind(void* archive);
  int waitForSync();
};

// One line naming the failed append with both paths and the reason.
std::string describe(const AppendResult& r, const std::string& source, const std::string& target);
