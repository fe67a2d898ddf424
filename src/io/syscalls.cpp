#include "syscalls.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace io {

namespace {

// open and openat take their mode through "...": each gets a plain function of its own.
int openFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int openFileAt(int dir, const char* path, int flags, mode_t mode) {
  return ::openat(dir, path, flags, mode);
}

int openFileAt2(int dir, const char* path, open_how* how, std::size_t size) {
  return static_cast<int>(::syscall(SYS_openat2, dir, path, how, size));
}

int statFile(const char* path, struct stat* st) { return ::stat(path, st); }
int lstatFile(const char* path, struct stat* st) { return ::lstat(path, st); }
int statFd(int fd, struct stat* st) { return ::fstat(fd, st); }
int statAt(int dir, const char* path, struct stat* st, int flags) { return ::fstatat(dir, path, st, flags); }

}  // namespace

// constexpr: both tables are filled in before any code runs.
constexpr Syscalls systemCalls = {
    openFile,    openFileAt, openFileAt2, ::close,    ::read,     ::write,      ::pread,
    ::pwrite,    ::fsync,    ::fdatasync, ::ftruncate, statFd,    statFile,     lstatFile,
    statAt,      ::access,   ::faccessat, ::readlinkat, ::rename, ::renameat,   ::renameat2,
    ::unlink,    ::unlinkat, ::mkdir,     ::rmdir,    ::flock,    ::fchmod,     ::fchown,
    ::futimens,
};

Syscalls sys = systemCalls;

}  // namespace io
