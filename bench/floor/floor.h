// What the floor programs share: a failed step ends the program, whole writes, and the
// atomic replace of a header (written beside, fsync, rename, fsync of the folder).
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace floorio {

[[noreturn]] inline void die(const std::string& what) {
  perror(what.c_str());
  exit(1);
}

inline void writeAll(int fd, const char* p, size_t n, const std::string& what) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w <= 0) die(what);
    p += w;
    n -= static_cast<size_t>(w);
  }
}

inline std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Puts the bytes of the file source in place as header, through buf (room bytes).
inline void replaceHeader(const std::string& source, const std::string& header, char* buf, size_t room) {
  const std::string tmp = folderOf(header) + "/.floor.ddf.tmp";
  const int h = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (h < 0) die(source);
  const ssize_t hn = read(h, buf, room);
  if (hn < 0) die(source);
  close(h);
  const int t = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (t < 0) die(tmp);
  writeAll(t, buf, static_cast<size_t>(hn), tmp);
  if (fsync(t) != 0) die(tmp);
  close(t);
  if (rename(tmp.c_str(), header.c_str()) != 0) die(header);
  const int dir = open(folderOf(header).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0) die(folderOf(header));
  close(dir);
}

}  // namespace floorio
