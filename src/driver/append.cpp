#include "append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "io/aligned.h"
#include "io/durable.h"
#include "io/fd.h"

namespace {

constexpr std::size_t chunk = 1 << 20;

// Copies the rest of in to out (opened with O_APPEND). last is the last byte copied, or -1
// when nothing was.
AppendResult copyLoop(int in, int out, int& last) {
  const io::AlignedBytes buf = io::alignedBytes(chunk);
  for (;;) {
    const ssize_t n = io::readSome(in, buf.get(), chunk);
    if (n < 0) return {AppendResult::read_failed, errno};
    if (n == 0) return {AppendResult::ok, 0};
    if (!io::writeAll(out, buf.get(), static_cast<std::size_t>(n)))
      return {AppendResult::write_failed, errno};
    last = buf[static_cast<std::size_t>(n) - 1];
  }
}

// Takes back a failed append. Should even that fail, the message still names the append.
void cutBack(int fd, off_t length) {
  while (::ftruncate(fd, length) != 0 && errno == EINTR) {
  }
}

}  // namespace

AppendResult Archive::open(const std::string& path) {
  // Read too, to see how the archive ends; O_NONBLOCK so that a FIFO cannot hold the run.
  const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  fd_ = io::UniqueFd(::open(path.c_str(), O_RDWR | flags, 0666));
  readable_ = fd_.ok();
  if (!fd_.ok() && errno == EACCES) fd_ = io::UniqueFd(::open(path.c_str(), O_WRONLY | flags, 0666));
  if (!fd_.ok()) return {AppendResult::target_open_failed, errno};
  // Opened without blocking; written as usual (a FIFO with a reader takes its time).
  const int fl = ::fcntl(fd_.get(), F_GETFL);
  if (fl >= 0) (void)::fcntl(fd_.get(), F_SETFL, fl & ~O_NONBLOCK);
  struct stat st;
  regular_ = ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode);
  return {AppendResult::ok, 0};
}

AppendResult Archive::append(const std::string& source) {
  // O_NONBLOCK: a FIFO without a writer must not hold the open up; it is refused below.
  const io::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!in.ok()) return {AppendResult::source_open_failed, errno};
  struct stat si, so;
  if (::fstat(in.get(), &si) != 0) return {AppendResult::read_failed, errno};
  if (!S_ISREG(si.st_mode)) return {AppendResult::not_regular, 0};
  if (::fstat(fd_.get(), &so) != 0) return {AppendResult::write_failed, errno};
  if (io::sameFile(si, so)) return {AppendResult::same_file, 0};

  AppendResult r{AppendResult::ok, 0};
  char end = '\n';
  if (regular_ && so.st_size > 0 && ::pread(fd_.get(), &end, 1, so.st_size - 1) == 1 &&
      end != '\n' && !io::writeAll(fd_.get(), "\n", 1))
    r = {AppendResult::write_failed, errno};
  int last = -1;
  const std::int64_t base = so.st_size + (end != '\n' ? 1 : 0);
  if (r.status == AppendResult::ok) r = copyLoop(in.get(), fd_.get(), last);
  if (r.status == AppendResult::ok && last >= 0 && last != '\n' &&
      !io::writeAll(fd_.get(), "\n", 1))
    r = {AppendResult::write_failed, errno};
  if (r.status != AppendResult::ok) {
    if (regular_) cutBack(fd_.get(), so.st_size);
    return r;
  }
  struct stat after;
  if (regular_ && ::fstat(fd_.get(), &after) == 0) {
    copyBase_ = base;
    copyEnd_ = after.st_size;  // the lock keeps other runs out: the rest is this copy
    endAdded_ = last >= 0 && last != '\n';
  }
  if (regular_) {
    // The disk works while the samples are read and placed; sync() waits for it.
    syncFrom_ = so.st_size;
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, 64 << 10);
    syncing_ = ::pthread_create(&syncer_, &attr, syncBehind, this) == 0;
    ::pthread_attr_destroy(&attr);
  }
  return r;
}

void* Archive::syncBehind(void* arg) {
  Archive& a = *static_cast<Archive*>(arg);
#ifdef SYNC_FILE_RANGE_WRITE
  // The appended range first, without waiting for the rest of the file's pages.
  (void)::sync_file_range(a.fd_.get(), a.syncFrom_, 0, SYNC_FILE_RANGE_WRITE);
#endif
  a.syncError_ = ::fdatasync(a.fd_.get()) == 0 ? 0 : errno;
  return nullptr;
}

int Archive::waitForSync() {
  if (!syncing_) return -1;
  ::pthread_join(syncer_, nullptr);
  syncing_ = false;
  return syncError_;
}

Archive::~Archive() { waitForSync(); }

bool Archive::copy(std::int64_t& base, std::int64_t& size) const {
  if (!readable_ || !regular_ || copyBase_ < 0 || copyEnd_ < copyBase_) return false;
  base = copyBase_;
  size = copyEnd_ - copyBase_;
  return true;
}

AppendResult Archive::sync() {
  int e = waitForSync();
  if (e < 0) e = regular_ && ::fdatasync(fd_.get()) != 0 ? errno : 0;  // no sync was started
  if (e != 0) return {AppendResult::write_failed, e};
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
    case AppendResult::not_regular:
      return "append of " + source + " to " + target + " refused: " + source +
             " is not a regular file";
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
