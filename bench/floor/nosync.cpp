// Preloaded (LD_PRELOAD) into a program to time it without waiting for the disk: every call
// that would wait for data to reach the disk returns at once with success. For benchmarks
// only: a program run so keeps nothing safe.
#include <fcntl.h>
#include <unistd.h>

extern "C" {
int fsync(int) { return 0; }
int fdatasync(int) { return 0; }
int syncfs(int) { return 0; }
void sync() {}
int sync_file_range(int, off_t, off_t, unsigned int) { return 0; }
}
