// File descriptors: one closed when it goes out of scope, and whole writes.
#pragma once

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

// Writes all of [p, p + n), retrying short writes and EINTR; false with errno set on failure.
bool writeAll(int fd, const void* p, std::size_t n);

}  // namespace io
