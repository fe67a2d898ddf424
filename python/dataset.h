// One data set as the Python module sees it: opened read-only (the header object, channels in
// read mode) or for update (the container), with times as microseconds since 1970-01-01 and
// every failure thrown as a Failure with the library's status code. Python types stay out of
// here; the bindings (module.cpp) convert.
//
// One data set may be used from several Python threads: reads and writes run without the
// interpreter lock, so every operation holds the data set's own mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ddf/ddf.h"

namespace pyddf {

// A failure of the library or of the data set: raised in Python as ddf.DdfError.
struct Failure {
  Failure(int status, std::string message, int sysError = 0, std::string file = std::string())
      : status(status), message(std::move(message)), sysError(sysError), file(std::move(file)) {}
  int status;
  std::string message;
  int sysError;      // the errno of the system call behind it; 0 when none gave one
  std::string file;  // the file that call was about; empty when none
};

// A date, as microseconds since 1970-01-01 00:00:00 (the clock of numpy's datetime64[us]).
// undefinedUs for a date outside the range the library can hold.
constexpr long undefinedUs = -9223372036854775807L - 1;  // numpy's NaT
long unixUs(const DT::date& d);
// The library's date of a unix time; undefined outside its range.
DT::date fromUnixUs(long us);

// out[i] = first + i * step for i in 0 .. n - 1 (times of n slots), a long axis written by a
// few threads.
void fillSteps(long first, long step, long n, long* out);

// The descriptive values of the [info] section.
struct HeaderValues {
  int version = 100;
  std::string texts[iddf::textKeys];  // iddf::textKey's values, in its order
};

// One channel as its header section describes it.
struct ChannelInfo {
  int number;
  std::string name, unit, code;
  int offset, length;
  double scale, sensitivity, base;
  long delayUs;
  std::string file;  // path of the data file
};

// A channel of a data set to be created.
struct ChannelSpec {
  int number;
  std::string name, unit;
  int code;  // index into chan::cod, 0 to 3
  double scale = 1, sensitivity = 1, base = 0;
};

class Dataset {
 public:
  // Opens data set name (with or without ".ddf"): read-only, or for update.
  static std::unique_ptr<Dataset> open(const std::string& name, bool update);
  // Makes a data set whose channels hold undefined samples over all length slots, writes its
  // header, and opens it for update. An existing one is replaced only when overwrite is true.
  static std::unique_ptr<Dataset> create(const std::string& name, long startUs, long samplingUs,
                                         long long length, const std::vector<ChannelSpec>& chans,
                                         const HeaderValues& header, bool overwrite,
                                         bool anyRange = false);
  // Update: the header is written back as on close, failures unreported.
  ~Dataset();
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;

  const std::string& name() const { return file; }
  bool update() const { return writable; }
  bool closed();
  long startUs();
  long samplingUs();
  long endUs();  // the last slot
  int length();
  HeaderValues header();
  // The channels in header order, a section hidden by a later one of its number left out
  // (ddf_pick::hidden): what a lookup by number finds.
  std::vector<ChannelInfo> channels();
  // The number of the channel a person names by word (a number, else a name: ddf_pick, as
  // ddf dump --channel takes it); ddf_pick::none or ddf_pick::shared otherwise.
  int pick(const std::string& word);
  // The first slot at or after the unix time us; may lie outside 0 .. length.
  long long slotAtOrAfter(long us);
  // The slots that hold the n unix times us (floor((t - start) / sampling), the converter's
  // placement of a sample) into out; they may lie outside 0 .. length - 1.
  void slotsHolding(const long* us, long n, long long* out);

  // Slots lo .. hi - 1 (0 <= lo <= hi <= length) of the channel with that number into out,
  // NaN where undefined.
  void read(int number, int lo, int hi, double* out);
  // The same as single-precision numbers, decoded block by block: no float64 copy of the
  // whole range is made.
  void read(int number, int lo, int hi, float* out);
  // The stored words of slots lo .. hi - 1 (0 <= lo <= hi <= length) of the channel with that
  // number into out: the unsigned codes' words, the bit pattern of an "f4" number; the code's
  // undefined word outside the channel's window.
  void readWords(int number, int lo, int hi, std::uint32_t* out);
  // The times of slots lo .. hi - 1 into out, undefinedUs beyond the date range.
  void times(int lo, int hi, long* out);
  // n values into the channel with that number from slot lo on (lo + n <= length); NaN and
  // values at or above the undefined threshold store the undefined word.
  void write(int number, int lo, int n, const double* values);
  // Update: syncs the data files and replaces the header atomically. Closing a closed data set
  // does nothing. Fails when the header cannot be written back; the data set is closed all
  // the same.
  void close();

 private:
  Dataset() = default;
  // Throws when closed; the header object otherwise.
  iddf& held();
  // The channel with that number; throws status 2 when there is none.
  chan& find(int number);
  // find, for a read of the slots lo .. hi - 1; throws when they lie outside the data set.
  chan& readable(int number, int lo, int hi);
  // Throws the failure of a read of channel c with that status; for a data set made anew
  // since it was opened (remade), the message says what changed.
  [[noreturn]] void failedRead(int status, int number, const chan& c);
  // read for double and float: a long range decoded on several threads.
  template <class T>
  void readValues(int number, int lo, int hi, T* out);

  std::mutex mu;
  std::string file;
  bool writable = false;
  std::unique_ptr<iddf> ro;  // read-only
  std::unique_ptr<ddf> rw;   // update
};

}  // namespace pyddf
