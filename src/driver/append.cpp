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
// when nothing was; copied counts the bytes.
AppendResult copyLoop(int in, int out, int& last, std::int64_t& copied) {
  const io::AlignedBytes buf = io::alignedBytes(chunk);
  for (;;) {
    std::size_t n;
    if (const int e = io::readSome(in, buf.get(), chunk, n)) return {AppendResult::read_failed, e};
    if (n == 0) return {AppendResult::ok, 0};
    if (const int e = io::writeAll(out, buf.get(), n)) return {AppendResult::write_failed, e};
    last = buf[n - 1];
    copied += static_cast<std::int64_t>(n);
  }
}

// Takes back a failed append. Should even that fail, the message still names the append.
void cutBack(int fd, off_t length) { (void)io::truncateFile(fd, length); }

}  // namespace

AppendResult Archive::open(const std::string& path) {
  // Read too, to see how the archive ends; O_NONBLOCK so that a FIFO cannot hold the run.
  const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int e = io::openFile(path, O_RDWR | flags, 0666, fd_);
  readable_ = e == 0;
  if (e == EACCES) e = io::openFile(path, O_WRONLY | flags, 0666, fd_);
  if (e != 0) return {AppendResult::target_open_failed, e};
  // Opened without blocking; written as usual (a FIFO with a reader takes its time).
  const int fl = ::fcntl(fd_.get(), F_GETFL);
  if (fl >= 0) (void)::fcntl(fd_.get(), F_SETFL, fl & ~O_NONBLOCK);
  struct stat st;
  if (const int s = io::statFd(fd_.get(), st)) return {AppendResult::target_open_failed, s};
  regular_ = S_ISREG(st.st_mode);
  device_ = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
  return {AppendResult::ok, 0};
}

AppendResult Archive::append(const std::string& source) {
  // O_NONBLOCK: a FIFO without a writer must not hold the open up; it is refused below.
  io::UniqueFd in;
  if (const int e = io::openFile(source, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0, in))
    return {AppendResult::source_open_failed, e};
  struct stat si, so;
  if (const int e = io::statFd(in.get(), si)) return {AppendResult::read_failed, e};
  if (!S_ISREG(si.st_mode)) return {AppendResult::not_regular, 0};
  if (const int e = io::statFd(fd_.get(), so)) return {AppendResult::write_failed, e};
  if (io::sameFile(si, so)) return {AppendResult::same_file, 0};

  AppendResult r{AppendResult::ok, 0};
  char end = '\n';
  // An archive that is only written (no read permission) cannot tell how it ends.
  std::size_t got = 0;
  if (regular_ && readable_ && so.st_size > 0)
    if (const int e = io::readSomeAt(fd_.get(), &end, 1, so.st_size - 1, got))
      return {AppendResult::target_read_failed, e};
  if (got == 1 && end != '\n')
    if (const int e = io::writeAll(fd_.get(), "\n", 1)) r = {AppendResult::write_failed, e};
  int last = -1;
  const std::int64_t base = so.st_size + (got == 1 && end != '\n' ? 1 : 0);
  std::int64_t copied = 0;
  if (r.status == AppendResult::ok) r = copyLoop(in.get(), fd_.get(), last, copied);
  if (r.status == AppendResult::ok && last >= 0 && last != '\n') {
    if (const int e = io::writeAll(fd_.get(), "\n", 1)) r = {AppendResult::write_failed, e};
    ++copied;
  }
  if (r.status != AppendResult::ok) {
    if (regular_) cutBack(fd_.get(), so.st_size);
    return r;
  }
  if (regular_) {
    copyBase_ = base;
    copyEnd_ = base + copied;  // the lock keeps other runs out: what follows base is this copy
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
  a.syncError_ = io::syncData(a.fd_.get());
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
  if (e < 0) e = regular_ ? io::syncData(fd_.get()) : 0;  // no sync was started
  if (e != 0) return {AppendResult::write_failed, e};
  return {AppendResult::ok, 0};
}

std::string describe(const AppendResult& r, const std::string& source, const std::string& target) {
  const std::string what = "append of " + source + " to " + target;
  const auto failed = [&](const char* verb, const std::string& file) {
    return what + " failed: cannot " + verb + " " + file + ": " + std::strerror(r.error);
  };
  switch (r.status) {
    case AppendResult::ok: return what + " done";
    case AppendResult::same_file: return what + " refused: both name the same file";
    case AppendResult::not_regular: return what + " refused: " + source + " is not a regular file";
    case AppendResult::target_open_failed: return failed("open", target);
    case AppendResult::source_open_failed: return failed("open", source);
    case AppendResult::read_failed: return failed("read", source);
    case AppendResult::write_failed: return failed("write", target);
    case AppendResult::target_read_failed: return failed("read", target);
    case AppendResult::lock_failed: return failed("lock", target);
  }
  return what + " failed: " + std::strerror(r.error);
}
