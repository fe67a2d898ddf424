/*
 * Gives tests a temporary directory and whole-file reads, writes and listings. TempDir creates its
 * directory in the constructor and hands it to removeTree at the end, which walks it with listDir
 * and setImmutable; contents takes a snapshot through dirContents. Failures to create or write
 * throw with the text of errno, while lookups return false or empty values and removal ignores
 * errors.
 */
#include "support/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// lstat keeps a link to a directory from counting as one, so the recursive walks stay inside the
// tree and cannot loop.
bool isRealDirectory(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Links are removed, not followed. A folder is made writable first, so that what a test did
// to it cannot keep its entries in place.
void removeTree(const std::string& path) {
  if (isRealDirectory(path)) {
    // Comes before the chmod, which an immutable directory would refuse.
    setImmutable(path, false);
    ::chmod(path.c_str(), 0700);
    for (const auto& name : listDir(path)) removeTree(path + "/" + name);
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

}  // namespace

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tarvimox-test-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, so path_ is taken from it afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) fail("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() { removeTree(path_); }

void TempDir::write(const std::string& name, const std::string& bytes) const {
  writeFile(*this / name, bytes);
}

std::map<std::string, std::string> TempDir::contents() const { return dirContents(path_); }

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Small writes may still sit in the buffer; without the flush a full disk would show up only in
  // the destructor, unseen. A failed open ends here too.
  if (!out.flush()) fail("write " + path);
}

void makeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) fail("mkdir " + path);
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  // readdir promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> dirContents(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& name : listDir(dir)) {
    const std::string p = dir + "/" + name;
    if (isRealDirectory(p)) {
      // The directory gets its own entry, so an empty one shows: a/b yields "a/" and "a/b".
      entries[name + "/"] = "";
      for (const auto& [sub, bytes] : dirContents(p)) entries[name + "/" + sub] = bytes;
    } else {
      const std::string bytes = readFile(p);
      // A lock file with bytes in it is kept, and so is one named just ".lock".
      if (bytes.empty() && name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0)
        continue;  // a data set's lock file
      entries[name] = bytes;
    }
  }
  return entries;
}

bool setImmutable(const std::string& dir, bool on) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    const int want = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    // No set call when nothing changes, so clearing a flag that is not set succeeds without
    // special rights.
    ok = want == flags || ::ioctl(fd, FS_IOC_SETFLAGS, &want) == 0;
  }
  ::close(fd);
  return ok;
}
