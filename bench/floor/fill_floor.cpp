// The floor of making a yearly data set (ddf create, ddf next-year): the I/O that no program
// which puts a new data set safely on disk can leave out.
//
//   fill_floor DATA_SET CHANNELS SAMPLES CODE HEADER
//
// 1. writes SAMPLES undefined words of CODE (f4, u2, u3 or u4) into each new data file
//    DATA_SET.1 .. DATA_SET.CHANNELS from a page-aligned 1 MiB buffer, starting each file's
//    write-back as its last byte is written;
// 2. fdatasync of each data file;
// 3. puts the bytes of HEADER in place as DATA_SET.ddf: written to a file beside it, fsync,
//    rename, fsync of the folder.
// Exit status 0, or 1 with the failed step on standard error.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "floor.h"

namespace {

using floorio::die;
using floorio::writeAll;

constexpr size_t chunk = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: fill_floor DATA_SET CHANNELS SAMPLES CODE HEADER\n");
    return 2;
  }
  const std::string set = argv[1], code = argv[4], headerSource = argv[5];
  const int channels = atoi(argv[2]);
  const long long samples = atoll(argv[3]);
  const int width = code == "u2" ? 2 : code == "u3" ? 3 : 4;
  const unsigned word = code == "f4" ? 0x7f167699u : 0xffffffffu;  // 2e38f, or all ones
  void* mem = nullptr;
  if (posix_memalign(&mem, 4096, chunk) != 0) die("posix_memalign");
  char* buf = static_cast<char*>(mem);
  const size_t block = chunk / width * width;
  for (size_t i = 0; i < block; ++i) buf[i] = static_cast<char>(word >> (8 * (i % width)));

  // 1. The data files, written whole.
  std::vector<int> fds;
  for (int k = 1; k <= channels; ++k) {
    const std::string file = set + "." + std::to_string(k);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) die(file);
    for (long long left = samples * width; left > 0;) {
      const size_t n = left < static_cast<long long>(block) ? static_cast<size_t>(left) : block;
      writeAll(fd, buf, n, file);
      left -= static_cast<long long>(n);
    }
    (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    fds.push_back(fd);
  }
  // 2. Synced.
  for (int k = 0; k < channels; ++k) {
    if (fdatasync(fds[k]) != 0) die(set + "." + std::to_string(k + 1));
    close(fds[k]);
  }

  // 3. The header, put in place whole.
  floorio::replaceHeader(headerSource, set + ".ddf", buf, chunk);
  free(mem);
  return 0;
}
