#include "append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "fileio.h"

namespace {

constexpr std::size_t chunk = 1 << 20;

// Copies the rest of in to out: at *at when at is given (a regular file), else wherever out
// writes (a device or a pipe).
AppendResult copyLoop(int in, int out, off_t* at) {
  const std::unique_ptr<char[]> buf(new char[chunk]);
  for (;;) {
    const ssize_t n = ::read(in, buf.get(), chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {AppendResult::read_failed, errno};
    }
    if (n == 0) return {AppendResult::ok, 0};
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = at ? ::pwrite(out, buf.get() + done, static_cast<std::size_t>(n - done), *at)
                           : ::write(out, buf.get() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return {AppendResult::write_failed, errno};
      }
      done += w;
      if (at) *at += w;
    }
  }
}

// Copies the regular file in, of size bytes, to the regular file out from *at on. The kernel
// copies while it can; whatever copy_file_range refuses or stops short of is left to the
// plain loop, which also tells a failed read from a failed write.
AppendResult copyRegular(int in, off_t size, int out, off_t* at) {
  for (off_t copied = 0; copied < size;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, at, chunk, 0);
    if (n > 0) {
      copied += n;
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return copyLoop(in, out, at);  // reads nothing more when the kernel copied it all
}

// A failed copy takes back what it wrote. Should even that fail, the message still names
// the failed append.
void cutBack(int fd, off_t length) {
  while (::ftruncate(fd, length) != 0 && errno == EINTR) {
  }
}

}  // namespace

AppendResult appendFile(const std::string& source, const std::string& target) {
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!out.ok()) return {AppendResult::target_open_failed, errno};
  const UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.ok()) return {AppendResult::source_open_failed, errno};
  struct stat si, so;
  if (::fstat(in.get(), &si) != 0) return {AppendResult::read_failed, errno};
  if (::fstat(out.get(), &so) != 0) return {AppendResult::write_failed, errno};
  if (si.st_dev == so.st_dev && si.st_ino == so.st_ino) return {AppendResult::same_file, 0};

  AppendResult r;
  if (!S_ISREG(so.st_mode)) {
    r = copyLoop(in.get(), out.get(), nullptr);
  } else {
    off_t at = so.st_size;
    r = S_ISREG(si.st_mode) ? copyRegular(in.get(), si.st_size, out.get(), &at)
                            : copyLoop(in.get(), out.get(), &at);
    if (r.status != AppendResult::ok) cutBack(out.get(), so.st_size);
  }
  if (r.status == AppendResult::ok && !out.close())
    r = {AppendResult::write_failed, errno};  // late errors (NFS, quota)
  return r;
}

std::string describe(const AppendResult& r, const std::string& source, const std::string& target) {
  std::string why;
  switch (r.status) {
    case AppendResult::ok:
      return "append of " + source + " to " + target + " done";
    case AppendResult::target_open_failed:
      why = "cannot open " + target;
      break;
    case AppendResult::source_open_failed:
      why = "cannot open " + source;
      break;
    case AppendResult::same_file:
      return "append of " + source + " to " + target + " refused: both name the same file";
    case AppendResult::read_failed:
      why = "cannot read " + source;
      break;
    case AppendResult::write_failed:
      why = "cannot write " + target;
      break;
  }
  return "append of " + source + " to " + target + " failed: " + why + ": " +
         std::strerror(r.error);
}
