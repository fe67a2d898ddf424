// Temporary directories and whole-file helpers for tests that run the programs on real files.
#pragma once

#include <map>
#include <string>
#include <vector>

// A fresh directory under the system's temporary directory, removed with everything in it at
// the end, also where a test left folders read-only or immutable.
class TempDir {
 public:
  TempDir();  // throws std::runtime_error when no directory can be made
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const;
  // dirContents of the whole directory.
  std::map<std::string, std::string> contents() const;

 private:
  std::string path_;
};

bool exists(const std::string& path);       // any entry, a dangling link too
bool isDirectory(const std::string& path);  // a directory or a link to one
std::string readFile(const std::string& path);  // every byte; empty when missing
// Writes the file whole, replacing what was there; throws std::runtime_error on failure.
void writeFile(const std::string& path, const std::string& bytes);
void makeDir(const std::string& path);  // mode 0755; throws std::runtime_error on failure
// Names in a directory, sorted, without "." and ".."; empty when it cannot be read.
std::vector<std::string> listDir(const std::string& path);
// Every entry below a directory by relative path: files map to their bytes, directories (name
// with a trailing '/') to "", so leftovers of any kind show up. Empty files named "*.lock"
// are left out: the writers of a data set make its lock file and never remove it, and the
// library's own tests check it where it matters.
std::map<std::string, std::string> dirContents(const std::string& dir);

// Sets or clears the immutable attribute of a directory (no entry can be created, removed or
// renamed in it, by root too). False when the file system or the caller's rights refuse.
bool setImmutable(const std::string& dir, bool on);
