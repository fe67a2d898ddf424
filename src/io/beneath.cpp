#include "beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "durable.h"
#include "fd.h"

namespace io {

namespace {

// The walk, for kernels without openat2: the path is taken one component at a time, each
// opened with O_NOFOLLOW relative to a folder already held, so nothing can be swapped in
// between. A link met on the way is read and its text put in front of what is left, as the
// kernel resolves it; ".." goes back to the folder held before, and above root is refused.
// The folders held are the stack of the way down, root at the bottom.
int walkBeneath(int rootFd, const std::string& rel, int flags, mode_t mode) {
  if (rel.empty()) {
    errno = ENOENT;
    return -1;
  }
  std::vector<UniqueFd> down;  // the folders below root on the way, the last one current
  const auto current = [&] { return down.empty() ? rootFd : down.back().get(); };
  std::string left = rel;  // what is still to resolve
  int links = 0;
  for (;;) {
    if (!left.empty() && left[0] == '/') {
      errno = EXDEV;  // an absolute path or an absolute link
      return -1;
    }
    const std::size_t slash = left.find('/');
    const std::string part = left.substr(0, slash);
    left = slash == std::string::npos ? std::string() : left.substr(slash + 1);
    const bool last = left.find_first_not_of('/') == std::string::npos;
    if (part.empty() || part == ".") {
      if (!last) continue;
    } else if (part == "..") {
      if (down.empty()) {
        errno = EXDEV;
        return -1;
      }
      down.pop_back();
      if (!last) continue;
    }
    int fd;
    if (last) {
      const char* name = part.empty() || part == ".." ? "." : part.c_str();
      fd = ::openat(current(), name, flags | O_NOFOLLOW, mode);
      // O_PATH | O_NOFOLLOW opens a link itself instead of failing.
      struct stat st;
      if (fd >= 0 && (flags & O_PATH) && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
        ::close(fd);
        fd = -1;
        errno = ELOOP;
      }
      if (fd >= 0 || errno != ELOOP) return fd;
    } else {
      fd = ::openat(current(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        down.emplace_back(fd);
        continue;
      }
      if (errno != ENOTDIR) return -1;
    }
    // A link (or no folder at all): read it and resolve its text from the current folder.
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(current(), part.c_str(), target, sizeof target);
    if (n < 0) {
      if (errno == EINVAL) errno = last ? ELOOP : ENOTDIR;  // not a link after all
      return -1;
    }
    if (static_cast<std::size_t>(n) >= sizeof target || ++links > 40) {
      errno = ELOOP;
      return -1;
    }
    left = std::string(target, static_cast<std::size_t>(n)) + (last ? "" : "/" + left);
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
