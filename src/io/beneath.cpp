#include "beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "durable.h"
#include "fd.h"

namespace io {

namespace {

// The walk: each folder component opened with O_NOFOLLOW, the last one too.
int walkBeneath(int rootFd, const std::string& rel, int flags, mode_t mode) {
  if (rel.empty() || rel[0] == '/') {
    errno = rel.empty() ? ENOENT : EXDEV;
    return -1;
  }
  UniqueFd owned;
  int at = rootFd;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = rel.find('/', start);
    const std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos
                                                                          : slash - start);
    if (part == "..") {
      errno = EXDEV;
      return -1;
    }
    if (slash == std::string::npos) {
      const int fd = ::openat(at, part.empty() ? "." : part.c_str(), flags | O_NOFOLLOW, mode);
      if (fd < 0 && errno == ELOOP) errno = EXDEV;  // a link as the file itself
      struct stat st;
      if (fd >= 0 && (flags & O_PATH) && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
        ::close(fd);  // O_PATH | O_NOFOLLOW opens the link itself
        errno = EXDEV;
        return -1;
      }
      return fd;
    }
    if (!part.empty() && part != ".") {
      const int next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) {
        // O_PATH | O_NOFOLLOW opens a link itself, which is then no folder.
        const int e = errno;
        struct stat st;
        errno = (e == ENOTDIR && ::fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISLNK(st.st_mode))
                    ? EXDEV
                    : e;
        return -1;
      }
      owned.reset(next);
      at = next;
    }
    start = slash + 1;
  }
}

}  // namespace

int openBeneath(const std::string& root, const std::string& rel, int flags, mode_t mode,
                bool kernelFirst) {
  const UniqueFd rootFd(::open(root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!rootFd.ok()) return -1;
  if (kernelFirst) {
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, rootFd.get(), rel.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // No openat2 here (an old kernel, or a filter that forbids it): walk instead.
    if (errno != ENOSYS && errno != EPERM) return -1;
  }
  return walkBeneath(rootFd.get(), rel, flags, mode);
}

std::string partBeneath(const std::string& path, const std::string& root) {
  if (root == ".") return path.empty() || path[0] == '/' ? std::string() : path;
  const std::string prefix = root == "/" ? root : root + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0
             ? path.substr(prefix.size())
             : std::string();
}

}  // namespace io
