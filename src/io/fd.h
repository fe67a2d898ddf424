// File descriptors: one closed when it goes out of scope, and the calls on descriptors that
// every file of the system goes through (syscalls.h).
//
// The return rule of all of io: a function that can fail returns 0 or the errno of the
// failure (a positive number); what it yields, a descriptor or a count, comes back through a
// reference argument. errno itself is not part of the answer. A call that a signal interrupts
// (EINTR) is made again, close alone excepted (the descriptor is gone either way).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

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
  // Gives the descriptor up to the caller, who closes it (closeFd); -1 is held afterwards.
  int release();
  // Closes now: 0 or the errno, since close can carry a late write error (NFS, quota).
  int close();

 private:
  int fd_;
};

// Closes a descriptor not held by a UniqueFd: 0 or the errno (an interrupted close counts as
// done: Linux has let the descriptor go).
int closeFd(int fd);

// open(2) of path (openAt: relative to the folder dir); on success fd holds the descriptor.
int openFile(const std::string& path, int flags, mode_t mode, UniqueFd& fd);
int openAt(int dir, const std::string& path, int flags, mode_t mode, UniqueFd& fd);

// Writes all of [p, p + n), retrying short writes (EIO for a write that wrote nothing).
int writeAll(int fd, const void* p, std::size_t n);
// The same at byte offset of the file (pwrite): the file position is not used or moved.
int writeAllAt(int fd, const void* p, std::size_t n, off_t offset);

// One read of up to n bytes, from the file position or (readSomeAt) at byte offset: got is
// the count read, 0 at the end of the file.
int readSome(int fd, void* p, std::size_t n, std::size_t& got);
int readSomeAt(int fd, void* p, std::size_t n, off_t offset, std::size_t& got);
// Reads n bytes at byte offset, fewer only where the file ends: got is the count read.
int readAt(int fd, void* p, std::size_t n, off_t offset, std::size_t& got);
// Reads from the file position to the end of the file, appending to bytes.
int readToEnd(int fd, std::string& bytes);

// fsync(2) and fdatasync(2).
int syncFile(int fd);
int syncData(int fd);
// ftruncate(2): the file cut (or grown with zeros) to length bytes.
int truncateFile(int fd, off_t length);
// fstat(2).
int statFd(int fd, struct stat& st);

}  // namespace io
