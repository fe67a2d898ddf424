// What the hardening tests share: running the real tarvimox binary under a fault (a file-size
// limit, a kill at a chosen moment), scratch folders, whole-file reads and writes, and the
// files of a small data set written byte for byte by the test itself.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hardening {

struct RunOptions {
  // RLIMIT_FSIZE for the converter, in bytes (-1: none). SIGXFSZ is ignored in the child, so a
  // write past the limit fails with EFBIG instead of killing the process.
  long fileSizeLimit = -1;
  // SIGKILL this many microseconds after the start (-1: never).
  long killAfterUs = -1;
};

struct RunResult {
  int status = -1;      // exit status, -1 when the process ended on a signal
  int signal = 0;       // the signal that ended it, 0 for a normal exit
  std::string out;      // standard output
  std::string err;      // standard error
  long elapsedUs = 0;   // wall time from start to end
};

// Runs tarvimox with the five (or any number of) arguments. Standard input is /dev/null;
// standard output and error are read through pipes (a file-size limit does not bind them).
// A run that takes more than a minute is killed, and its result says SIGALRM.
RunResult runTarvimox(const std::vector<std::string>& args, const RunOptions& options = {});

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool exists(const std::string& path);
bool isDirectory(const std::string& path);
std::string readFile(const std::string& path);  // empty when missing
void writeFile(const std::string& path, const std::string& bytes);
void makeDir(const std::string& path);
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> listDir(const std::string& path);
// Every regular file under a folder (relative path -> bytes).
std::map<std::string, std::string> snapshot(const std::string& dir);

// A folder in which no entry can be created, removed or renamed, for root too: mode 0555 for
// an ordinary user, the immutable attribute for root. False when neither can be had (the test
// then skips). undo() gives the folder back.
bool makeUnwritable(const std::string& dir);
void undoUnwritable(const std::string& dir);

// Logger CSV lines: count samples one step of stepMs milliseconds apart from the given time
// stamp text (2025-03-05T14:07:09.250 style, whole milliseconds), channels values each.
// Value of sample i on channel k: (i % 1000) * 0.01 + k.
std::string csvLines(int year, int month, int day, int hour, int minute, int second, long count,
                     int channels, long stepMs = 1000);

// One channel of a small data set for dataSetHeader.
struct Channel {
  int number;
  const char* code;  // "u2", "u3", "u4" or "f4"
  int length;        // window length in samples, offset 0
};

// The header text of data set NAME (file part fileName) as the library writes it: start
// date text (form 6), one-second sampling, the given channels, data files NAME.1 ... .
std::string dataSetHeader(const std::string& fileName, const std::string& dateText,
                          const std::vector<Channel>& channels, const std::string& comment = "");

// Equal bytes; on a difference, the sizes and the first differing offset, not the bytes.
bool sameBytes(const std::string& got, const std::string& want, std::string* why);

// Bytes per sample and undefined word of a code, as stored.
int codeWidth(const std::string& code);
std::string undefinedSamples(const std::string& code, long count);

}  // namespace hardening

// EXPECT_BYTES(path, bytes): the file holds exactly these bytes.
#define EXPECT_BYTES(path, bytes)                                                 \
  do {                                                                            \
    std::string why_;                                                             \
    EXPECT_TRUE(::hardening::sameBytes(::hardening::readFile(path), bytes, &why_)) \
        << (path) << ": " << why_;                                                \
  } while (0)
