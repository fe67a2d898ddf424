#include "fd.h"

#include <unistd.h>

#include <cerrno>

namespace io {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

bool UniqueFd::close() {
  const int fd = fd_;
  fd_ = -1;
  return fd < 0 || ::close(fd) == 0;
}

namespace {

// The write loop of writeAll (offset < 0) and writeAllAt.
bool writeLoop(int fd, const void* data, std::size_t n, off_t offset) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = offset < 0 ? ::write(fd, p, n) : ::pwrite(fd, p, n, offset);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) {
      errno = EIO;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    if (offset >= 0) offset += w;
  }
  return true;
}

}  // namespace

bool writeAll(int fd, const void* p, std::size_t n) { return writeLoop(fd, p, n, -1); }

bool writeAllAt(int fd, const void* p, std::size_t n, off_t offset) {
  if (offset < 0) {
    errno = EINVAL;
    return false;
  }
  return writeLoop(fd, p, n, offset);
}

ssize_t readSome(int fd, void* p, std::size_t n) {
  for (;;) {
    const ssize_t r = ::read(fd, p, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

ssize_t readSomeAt(int fd, void* p, std::size_t n, off_t offset) {
  for (;;) {
    const ssize_t r = ::pread(fd, p, n, offset);
    if (r >= 0 || errno != EINTR) return r;
  }
}

ssize_t readAt(int fd, void* data, std::size_t n, off_t offset) {
  char* p = static_cast<char*>(data);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = readSomeAt(fd, p + got, n - got, offset + static_cast<off_t>(got));
    if (r < 0) return -1;
    if (r == 0) break;  // end of file
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace io
