// Reading side of `ddf`: opening a data set's header, the slots that --from and --to select,
// the time stamp and value texts of the dump, and a buffered output file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "ddf.h"

namespace ddftool {

// Reads the header of data set name (with or without ".ddf"); its channels are in read mode.
// On failure err names the data set and the reason, cause (when given) the file and the
// system's reason, and the fix where one is known.
bool openHeader(const std::string& name, iddf& h, std::string& err, std::string* cause = nullptr);

// The slots lo .. hi (both included) that --from and --to select, clamped to the data set.
// Fails on a bad date and on a selection that holds no slot.
bool selectSlots(const iddf& h, const Args& a, long long& lo, long long& hi, std::string& err);

// The channels that --channel names (in its order; the option may be given again, each value
// a channel or a comma-separated list of them, by number or name, see ddf_pick), or every
// channel in header order. Fails on a channel the data set lacks or one named twice.
// cause, when given, lists the data set's channels after a channel it lacks.
bool pickChannels(iddf& h, const Args& a, std::vector<chan*>& picked, std::string& err,
                  std::string* cause = nullptr);

// Decimals of the second that a time stamp needs to tell the slots apart: 3 when the start
// and the sampling interval are whole milliseconds, else 6.
int stampDecimals(const iddf& h);

// Writes decoded sample values as short decimal text: "f4" as the shortest text that reads
// back to the same single-precision number, the unsigned codes with enough decimals to tell
// two neighbouring stored words apart (trailing zeros dropped). At most 32 characters.
class ValueWriter {
 public:
  explicit ValueWriter(const chan& c);
  int put(char* out, double v) const;
  std::string text(double v) const;

 private:
  bool single;
  int decimals;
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
