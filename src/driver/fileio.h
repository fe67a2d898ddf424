// Small helpers over POSIX file descriptors.
#pragma once

#include <cstddef>

// A file descriptor closed when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Takes fd instead of the one held, which is closed.
  void reset(int fd);
  // Closes now and reports the result, with errno set on failure: close can carry a late
  // write error.
  bool close();

 private:
  int fd_;
};

// Writes all of [p, p + n), retrying short writes and EINTR; false with errno set on failure.
bool writeAll(int fd, const char* p, std::size_t n);
