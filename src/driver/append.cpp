#include "append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "fileio.h"

AppendResult appendFile(const std::string& source, const std::string& target) {
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!out.ok()) return {AppendResult::target_open_failed, errno};
  const UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.ok()) return {AppendResult::source_open_failed, errno};
  struct stat si, so;
  if (::fstat(in.get(), &si) != 0) return {AppendResult::read_failed, errno};
  if (::fstat(out.get(), &so) != 0) return {AppendResult::write_failed, errno};
  if (si.st_dev == so.st_dev && si.st_ino == so.st_ino) return {AppendResult::same_file, 0};

  // A plain loop: copy_file_range and sendfile refuse a target opened for appending.
  constexpr std::size_t size = 1 << 20;
  const std::unique_ptr<char[]> buf(new char[size]);
  for (;;) {
    const ssize_t n = ::read(in.get(), buf.get(), size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {AppendResult::read_failed, errno};
    }
    if (n == 0) break;
    if (!writeAll(out.get(), buf.get(), static_cast<std::size_t>(n)))
      return {AppendResult::write_failed, errno};
  }
  if (!out.close()) return {AppendResult::write_failed, errno};  // late errors (NFS, quota)
  return {AppendResult::ok, 0};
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
