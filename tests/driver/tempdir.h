// A temporary directory for one test, removed with everything in it afterwards.
#pragma once

#include <map>
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const;
  // Every entry below the directory: files map to their bytes, directories (name with a
  // trailing '/') to "", so leftovers of any kind show up.
  std::map<std::string, std::string> contents() const;

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
