// The durable floor of a converter run: the I/O that no converter which keeps its files safe
// can leave out, with no parsing at all.
//
//   durable_floor LATEST_CSV LONG_CSV DATA_SET CHANNELS SAMPLES SLOT
//
// 1. appends LATEST_CSV to LONG_CSV (created when missing) through a page-aligned 1 MiB
//    buffer, then fdatasync;
// 2. writes SAMPLES four-byte words at slot SLOT into each data file DATA_SET.1 ..
//    DATA_SET.CHANNELS (positioned writes from a page-aligned buffer), then fdatasync of each;
// 3. replaces the header DATA_SET.ddf atomically: its bytes written to a file beside it,
//    fsync, rename over it, fsync of the folder.
// Exit status 0, or 1 with the failed step on standard error.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "floor.h"

namespace {

using floorio::die;
using floorio::writeAll;

constexpr size_t chunk = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    fprintf(stderr, "usage: durable_floor LATEST_CSV LONG_CSV DATA_SET CHANNELS SAMPLES SLOT\n");
    return 2;
  }
  const std::string latest = argv[1], archive = argv[2], set = argv[3];
  const int channels = atoi(argv[4]);
  const long long samples = atoll(argv[5]), slot = atoll(argv[6]);
  void* mem = nullptr;
  if (posix_memalign(&mem, 4096, chunk) != 0) die("posix_memalign");
  char* buf = static_cast<char*>(mem);

  // 1. The archive.
  const int in = open(latest.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) die(latest);
  const int out = open(archive.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (out < 0) die(archive);
  for (;;) {
    const ssize_t n = read(in, buf, chunk);
    if (n < 0) die(latest);
    if (n == 0) break;
    writeAll(out, buf, static_cast<size_t>(n), archive);
  }
  if (fdatasync(out) != 0) die(archive);
  close(in);
  close(out);

  // 2. The data files: the sample bytes at their slot, then synced.
  memset(buf, 0x42, chunk);
  for (int k = 1; k <= channels; ++k) {
    const std::string file = set + "." + std::to_string(k);
    const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) die(file);
    long long left = samples * 4;
    off_t at = static_cast<off_t>(slot * 4);
    while (left > 0) {
      const size_t n = left < static_cast<long long>(chunk) ? static_cast<size_t>(left) : chunk;
      const ssize_t w = pwrite(fd, buf, n, at);
      if (w <= 0) die(file);
      at += w;
      left -= w;
    }
    if (fdatasync(fd) != 0) die(file);
    close(fd);
  }

  // 3. The header, replaced whole.
  const std::string header = set + ".ddf";
  floorio::replaceHeader(header, header, buf, chunk);
  free(mem);
  return 0;
}
