#include "common_errors.h"

namespace {

// Position just after the last '/' or '\', past a drive prefix "X:"; 0 when there is none.
std::size_t fileStart(const std::string& p) {
  std::size_t pos = (p.size() > 1 && p[1] == ':') ? 2 : 0;
  for (std::size_t i = pos; i < p.size(); ++i) {
    if (p[i] == '/' || p[i] == '\\') pos = i + 1;
  }
  return pos;
}

}  // namespace

namespace common_errors {

std::string strfile(const std::string& path) {
  const std::size_t pos = fileStart(path);
  return pos >= path.size() ? std::string() : path.substr(pos);
}

std::string strpath(const std::string& path) {
  const std::size_t pos = fileStart(path);
  return pos == 0 ? std::string() : path.substr(0, pos);
}

}  // namespace common_errors
