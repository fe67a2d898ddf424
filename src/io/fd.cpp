/*
 * Turns raw system calls made through sys into error codes and keeps descriptors owned. The open
 * functions pass a new descriptor to reset, which closes whatever the caller's UniqueFd held
 * before; a failed open leaves that one untouched. Single reads and writes go through retried, and
 * the loops above them gather short transfers into whole ones.
 */
#include "fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "retry.h"
#include "syscalls.h"

namespace io {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  // Without this check a move onto itself would close the descriptor and leave -1 held.
  if (this != &o) {
    if (fd_ >= 0) (void)closeFd(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) (void)closeFd(fd_);
}

void UniqueFd::reset(int fd) {
  // Resetting to the number already held must not close it, or a dead descriptor would be kept.
  if (fd_ >= 0 && fd_ != fd) (void)closeFd(fd_);
  fd_ = fd;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int UniqueFd::close() {
  // Given up first, so the destructor finds -1 and cannot close a number that another open may
  // have received since.
  const int fd = release();
  return fd < 0 ? 0 : closeFd(fd);
}

int closeFd(int fd) {
  if (sys.close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

int openFile(const std::string& path, int flags, mode_t mode, UniqueFd& fd) {
  const int got = retried([&] { return sys.open(path.c_str(), flags, mode); });
  if (got < 0) return errno;
  fd.reset(got);
  return 0;
}

int openAt(int dir, const std::string& path, int flags, mode_t mode, UniqueFd& fd) {
  const int got = retried([&] { return sys.openat(dir, path.c_str(), flags, mode); });
  if (got < 0) return errno;
  fd.reset(got);
  return 0;
}

namespace {

// The write loop of writeAll (offset < 0) and writeAllAt.
int writeLoop(int fd, const void* data, std::size_t n, off_t offset) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = retried([&] { return offset < 0 ? sys.write(fd, p, n) : sys.pwrite(fd, p, n, offset); });
    if (w < 0) return errno;
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<std::size_t>(w);
    // A negative offset must stay as it is: after a short write of 10 bytes, -1 would become 9 and
    // the next round would turn to pwrite.
    if (offset >= 0) offset += w;
  }
  return 0;
}

}  // namespace

int writeAll(int fd, const void* p, std::size_t n) { return writeLoop(fd, p, n, -1); }

int writeAllAt(int fd, const void* p, std::size_t n, off_t offset) {
  return offset < 0 ? EINVAL : writeLoop(fd, p, n, offset);
}

int readSome(int fd, void* p, std::size_t n, std::size_t& got) {
  const ssize_t r = retried([&] { return sys.read(fd, p, n); });
  if (r < 0) return errno;
  got = static_cast<std::size_t>(r);
  return 0;
}

int readSomeAt(int fd, void* p, std::size_t n, off_t offset, std::size_t& got) {
  const ssize_t r = retried([&] { return sys.pread(fd, p, n, offset); });
  if (r < 0) return errno;
  got = static_cast<std::size_t>(r);
  return 0;
}

int readAt(int fd, void* data, std::size_t n, off_t offset, std::size_t& got) {
  char* p = static_cast<char*>(data);
  got = 0;
  // With n 100 and 60 bytes read, the next round asks for 40 at offset + 60.
  while (got < n) {
    std::size_t r;
    if (const int e = readSomeAt(fd, p + got, n - got, offset + static_cast<off_t>(got), r)) return e;
    if (r == 0) break;  // end of file
    got += r;
  }
  return 0;
}

int readToEnd(int fd, std::string& bytes) {
  char buf[16384];
  for (;;) {
    std::size_t n;
    // Bytes appended before a failure stay in the string.
    if (const int e = readSome(fd, buf, sizeof buf, n)) return e;
    if (n == 0) return 0;
    bytes.append(buf, n);
  }
}

int syncFile(int fd) {
  return errorOf([&] { return sys.fsync(fd); });
}

int syncData(int fd) {
  return errorOf([&] { return sys.fdatasync(fd); });
}

int truncateFile(int fd, off_t length) {
  return errorOf([&] { return sys.ftruncate(fd, length); });
}

int statFd(int fd, struct stat& st) {
  return errorOf([&] { return sys.fstat(fd, &st); });
}

}  // namespace io
