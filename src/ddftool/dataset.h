// Reading side of `ddf`: opening a data set's header, the slots that --from and --to select,
// the time stamp and value texts of the dump, and a buffered output file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "ddf/ddf.h"

namespace ddftool {

// Reads the header of data set name (with or without ".ddf"); its channels are in read mode.
// On failure err names the data set and the reason, cause (when given) the file and the
// system's reason, and the fix where one is known.
bool openHeader(const std::string& name, iddf& h, std::string& err, std::string* cause = nullptr);

// False with a message and its cause when data set h has no slot to read: no channels, or a
// length (the largest end of its channels' windows) of 0 or less. A fault of the data set,
// not of the command line.
bool hasSlots(const iddf& h, std::string& err, std::string& cause);

// What dump and plot read first: the header of data set name (openHeader), which must have
// slots (hasSlots), and the channels that --channel names (pickChannels). False after the
// message ("ddf SUB: ..."), with the exit status.
bool openPicked(const char* sub, const std::string& name, const Args& a, iddf& h,
                std::vector<chan*>& picked, int& status);

// The slots lo .. hi (both included) that --from and --to select, clamped to the data set.
// Fails on a bad date and on a selection that holds no slot.
bool selectSlots(const iddf& h, const Args& a, long long& lo, long long& hi, std::string& err);

// The channels that --channel names (in its order; the option may be given again, each value
// a channel or a comma-separated list of them, by number or name, see ddf_pick), or every
// channel in header order. Fails on a channel the data set lacks or one named twice.
// cause, when given, lists the data set's channels after a channel it lacks.
bool pickChannels(iddf& h, const Args& a, std::vector<chan*>& picked, std::string& err,
                  std::string* cause = nullptr);

// Why a read of a channel of h failed with status: the status text, and for a data set made
// anew since h was read (remade) what changed.
std::string readProblem(const iddf& h, int status);

// Decimals of the second that a time stamp needs to tell the slots apart: 3 when the start
// and the sampling interval are whole milliseconds, else 6.
int stampDecimals(const iddf& h);

// Writes decoded sample values as short decimal text: "f4" as the shortest text that reads
// back to the same single-precision number, the unsigned codes with enough decimals to tell
// two neighbouring stored words apart (trailing zeros dropped). Exact, every value as text
// that reads back to it bit for bit: "%.17g" of the double, and "%.9g" of the single where the
// channel is "f4" with factors that leave its stored number as it is (scale 1, sensitivity
// 1, base 0). At most 32 characters.
class ValueWriter {
 public:
  explicit ValueWriter(const chan& c, bool exact = false);
  int put(char* out, double v) const;
  std::string text(double v) const;

 private:
  enum Form { shortest, exactDouble, exactSingle };
  bool single;
  int decimals;
  Form form;
};

// A file written through a large buffer: one system call per buffer, not per value.
class OutBuf {
 public:
  explicit OutBuf(std::FILE* f);
  ~OutBuf();
  OutBuf(const OutBuf&) = delete;
  OutBuf& operator=(const OutBuf&) = delete;

  // Room for at least n more bytes at cur(); n at most room().
  char* reserve(std::size_t n) {
    if (size - len < n) flush();
    return buf.get() + len;
  }
  void commit(std::size_t n) { len += n; }
  void put(const char* s, std::size_t n);
  void put(const std::string& s) { put(s.data(), s.size()); }
  void put(char c) { *reserve(1) = c, commit(1); }
  // Writes out the buffer; false once any write has failed.
  bool flush();

 private:
  static constexpr std::size_t size = 1 << 20;
  std::FILE* f;
  std::unique_ptr<char[]> buf;
  std::size_t len = 0;
  bool ok = true;
};

}  // namespace ddftool
