// The system calls on files, one entry each in a table that every file operation of the
// library and the programs goes through. The table holds the system's own functions; a test
// copy of a program may put its own in their place (the fault injector of the hardening
// tests fails the Nth call, cuts a count short or kills the process there). Nothing in the
// programs or the library changes it.
//
// Each entry keeps its system call's own convention (-1 with errno set, or the count); the
// functions of io built on them return 0 or the errno of the failure instead, and retry what
// a signal interrupted.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>

struct open_how;

namespace io {

struct Syscalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*openat)(int dir, const char* path, int flags, mode_t mode);
  // openat2(2) as the kernel has it: -1 with ENOSYS where it does not.
  int (*openat2)(int dir, const char* path, open_how* how, std::size_t size);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* p, std::size_t n);
  ssize_t (*write)(int fd, const void* p, std::size_t n);
  ssize_t (*pread)(int fd, void* p, std::size_t n, off_t offset);
  ssize_t (*pwrite)(int fd, const void* p, std::size_t n, off_t offset);
  int (*fsync)(int fd);
  int (*fdatasync)(int fd);
  int (*ftruncate)(int fd, off_t length);
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  int (*fstatat)(int dir, const char* path, struct stat* st, int flags);
  int (*access)(const char* path, int mode);
  int (*faccessat)(int dir, const char* path, int mode, int flags);
  ssize_t (*readlinkat)(int dir, const char* path, char* buf, std::size_t n);
  int (*rename)(const char* from, const char* to);
  int (*renameat)(int fromDir, const char* from, int toDir, const char* to);
  int (*renameat2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
  int (*unlink)(const char* path);
  int (*unlinkat)(int dir, const char* path, int flags);
  int (*mkdir)(const char* path, mode_t mode);
  int (*rmdir)(const char* path);
  int (*flock)(int fd, int operation);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*futimens)(int fd, const struct timespec times[2]);
};

// The table in use. Set up before any code runs (constant initialisation), so a fault
// injector's own start-up code may change it.
extern Syscalls sys;
// The system's own functions, the table as it starts.
extern const Syscalls systemCalls;

}  // namespace io
