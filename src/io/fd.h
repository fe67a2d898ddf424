// File descriptors: one closed when it goes out of scope, and the reads and writes every file
// of the system goes through, each retried when a signal interrupts it (EINTR).
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace io {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  ~UniqueFd();
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Takes fd instead of the one held, which is closed.
  void reset(int fd);
  // Closes now and reports the result, with errno set on failure: close can carry a late
  // write error (NFS, quota).
  bool close();

 private:
  int fd_;
};

// Writes all of [p, p + n), retrying short writes and EINTR; false with errno set on failure
// (EIO for a write that wrote nothing).
bool writeAll(int fd, const void* p, std::size_t n);
// The same at byte offset of the file (pwrite): the file position is not used or moved.
bool writeAllAt(int fd, const void* p, std::size_t n, off_t offset);

// One read of up to n bytes, from the file position or (readSomeAt) at byte offset: the bytes
// read, 0 at the end of the file, -1 with errno set on failure; EINTR is retried.
ssize_t readSome(int fd, void* p, std::size_t n);
ssize_t readSomeAt(int fd, void* p, std::size_t n, off_t offset);
// Reads n bytes at byte offset, fewer only where the file ends: the bytes read, or -1 with
// errno set on failure.
ssize_t readAt(int fd, void* p, std::size_t n, off_t offset);

}  // namespace io
