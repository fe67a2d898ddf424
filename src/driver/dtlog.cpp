#include "dtlog.h"

#include "durable.h"

int writeDtLog(const std::string& path, const std::string& dateText) {
  const std::string line = dateText + '\n';
  return io::replaceFile(path, line.data(), line.size());
}
