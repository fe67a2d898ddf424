#include "beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "paths.h"
#include "retry.h"
#include "syscalls.h"

namespace io {

namespace {

// The walk, for kernels without openat2: the path is taken one component at a time, each
// opened with O_NOFOLLOW relative to a folder already held, so nothing can be swapped in
// between. A link met on the way is read and its text put in front of what is left, as the
// kernel resolves it; ".." goes back to the folder held before, and above root is refused.
// The folders held are the stack of the way down, root at the bottom.
int walkBeneath(int rootFd, const std::string& rel, int flags, mode_t mode, UniqueFd& out) {
  if (rel.empty()) return ENOENT;
  std::vector<UniqueFd> down;  // the folders below root on the way, the last one current
  const auto current = [&] { return down.empty() ? rootFd : down.back().get(); };
  std::string left = rel;  // what is still to resolve
  int links = 0;
  for (;;) {
    if (!left.empty() && left[0] == '/') return EXDEV;  // an absolute path or an absolute link
    const std::size_t slash = left.find('/');
    const std::string part = left.substr(0, slash);
    left = slash == std::string::npos ? std::string() : left.substr(slash + 1);
    const bool last = left.find_first_not_of('/') == std::string::npos;
    if (part.empty() || part == ".") {
      if (!last) continue;
    } else if (part == "..") {
      if (down.empty()) return EXDEV;
      down.pop_back();
      if (!last) continue;
    }
    int e;
    if (last) {
      const char* name = part.empty() || part == ".." ? "." : part.c_str();
      UniqueFd fd;
      e = openAt(current(), name, flags | O_NOFOLLOW, mode, fd);
      // O_PATH | O_NOFOLLOW opens a link itself instead of failing.
      struct stat st;
      if (e == 0 && (flags & O_PATH) && statFd(fd.get(), st) == 0 && S_ISLNK(st.st_mode)) e = ELOOP;
      if (e == 0) out = std::move(fd);
      if (e != ELOOP) return e;
    } else {
      UniqueFd fd;
      e = openAt(current(), part, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0, fd);
      if (e == 0) {
        down.push_back(std::move(fd));
        continue;
      }
      if (e != ENOTDIR) return e;
    }
    // A link (or no folder at all): read it and resolve its text from the current folder.
    std::string target;
    e = readLinkAt(current(), part, target);
    if (e == EINVAL) return last ? ELOOP : ENOTDIR;  // not a link after all
    if (e != 0) return e;
    if (++links > 40) return ELOOP;
    left = target + (last ? "" : "/" + left);
  }
}

}  // namespace

int openBeneath(const std::string& root, const std::string& rel, int flags, mode_t mode,
                UniqueFd& fd, bool kernelFirst) {
  UniqueFd rootFd;
  if (const int e = openFile(root.empty() ? "." : root, O_PATH | O_DIRECTORY | O_CLOEXEC, 0, rootFd))
    return e;
  if (kernelFirst) {
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH;
    const int got = retried([&] { return sys.openat2(rootFd.get(), rel.c_str(), &how, sizeof how); });
    if (got >= 0) {
      fd.reset(got);
      return 0;
    }
    // No openat2 here (an old kernel, or a filter that forbids it): walk instead.
    if (errno != ENOSYS && errno != EPERM) return errno;
  }
  return walkBeneath(rootFd.get(), rel, flags, mode, fd);
}

std::string partBeneath(const std::string& path, const std::string& root) {
  if (root == ".") return path.empty() || path[0] == '/' ? std::string() : path;
  const std::string prefix = root == "/" ? root : root + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0
             ? path.substr(prefix.size())
             : std::string();
}

}  // namespace io
