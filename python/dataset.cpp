// Opening, creating, reading, writing and closing a data set for the Python module.
#include "dataset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "ddf/explain.h"
#include "ddf/pick.h"
#include "ddf/undef.h"
#include "ddf/yearly_sets.h"
#include "io/fd.h"
#include "io/paths.h"

namespace pyddf {

namespace {

const DT::date unixEpoch = [] {
  DT::Fields f;
  f.day = 1, f.month = 1, f.year = 1970;
  return DT::date(f);
}();

std::string quoted(const std::string& s) { return "'" + s + "'"; }

[[noreturn]] void fail(int status, const std::string& what, int sysError = 0,
                       const std::string& file = std::string()) {
  throw Failure{status,
                what + ": " + ddf_status::text(status) + " (status " + std::to_string(status) + ")",
                sysError, file};
}

// Why the header file path cannot be read, as errno, where the reader found no system error
// (a header that is no regular file): the file is looked at again. 0 when it now reads.
int headerErrno(const std::string& path) {
  struct stat st;
  if (const int e = io::statPath(path, st)) return e;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return 0;
  io::UniqueFd fd;
  return io::openFile(path, O_RDONLY | O_CLOEXEC, 0, fd);
}

// The data set name that a header file name stands for: without a final ".ddf" in any case.
std::string setName(const std::string& name) {
  iddf h;
  h.ddffile(name);
  return h.File();
}

// "channel 2 of 'X_2025' (X_2025.2)", for messages.
std::string channelName(int number, const std::string& file, const chan& c) {
  return "channel " + std::to_string(number) + " of " + quoted(file) + " (" + c.Path() + ")";
}

}  // namespace

long unixUs(const DT::date& d) {
  return d.good() ? static_cast<long>(d - unixEpoch) : undefinedUs;
}

DT::date fromUnixUs(long us) {
  if (us == undefinedUs) return DT::date();
  return unixEpoch + us;
}

std::unique_ptr<Dataset> Dataset::open(const std::string& name, bool update) {
  std::unique_ptr<Dataset> d(new Dataset);
  d->writable = update;
  bool ok;
  if (update) {
    // The ddf object holds the data set's lock from its open to its end: close(), failed or
    // not, and the destructor let it go.
    d->rw.reset(new ddf);
    ok = d->rw->open(name);
    d->file = d->rw->File();
  } else {
    d->ro.reset(new iddf);
    ok = d->ro->open(name);
    d->file = d->ro->File();
  }
  if (!ok) {
    const int status = update ? d->rw->Status() : d->ro->Status();
    std::string what = "cannot open data set " + quoted(d->file);
    if (update && status == ddf_status::unfinishedCreate)  // names what is in the way
      what += " (" + ddf_explain::openFailure(d->file, status, d->rw->SysError(), d->rw->SysErrorFile()) + ")";
    int sysError = update ? d->rw->SysError() : d->ro->SysError();
    std::string errFile = update ? d->rw->SysErrorFile() : d->ro->SysErrorFile();
    if (sysError == 0 && status == ddf_status::headerMissing) {
      errFile = d->file + iddf::ext;
      sysError = headerErrno(errFile);
    }
    fail(status, what, sysError, errFile);
  }
  return d;
}

std::unique_ptr<Dataset> Dataset::create(const std::string& name, long startUs, long samplingUs,
                                         long long length, const std::vector<ChannelSpec>& chans,
                                         const HeaderValues& header, bool overwrite,
                                         bool anyRange) {
  const std::string file = setName(name);
  const DT::date start = fromUnixUs(startUs);
  if (!start.good()) {
    throw std::invalid_argument("start lies outside the dates a data set can hold");
  }
  if (samplingUs <= 0) throw std::invalid_argument("sampling must be longer than zero");
  if (chans.empty()) throw std::invalid_argument("a data set needs at least one channel");
  int width = 1;
  for (std::size_t i = 0; i < chans.size(); ++i) {
    const ChannelSpec& c = chans[i];
    if (!ddf_code::sampled(c.code)) throw std::invalid_argument("code must be f4, u2, u3 or u4");
    width = std::max(width, chan::lSize[c.code]);
    for (std::size_t j = 0; j < i; ++j) {
      if (chans[j].number == c.number) {
        throw std::invalid_argument("channel " + std::to_string(c.number) + " is given twice");
      }
    }
  }
  const long long maxLength = INT_MAX / width;
  if (length < 1 || length > maxLength) {
    throw std::invalid_argument("length must lie in 1 .. " + std::to_string(maxLength) +
                                " (a data file holds at most 2147483647 bytes)");
  }
  if (!iddf::slotsHaveDates(start, DT::time(samplingUs), length)) {
    throw std::invalid_argument(
        "the last slot lies after the last date a data set can hold (24.03.4083)");
  }
  // A name of year Y whose slots all lie outside that year: a slip that would have every
  // converter run of year Y store nothing.
  int year = 0;
  const std::string outside =
      ddf_yearly::rangeOutsideYear(file, start, DT::time(samplingUs), length, year);
  if (!anyRange && !outside.empty()) {
    throw std::invalid_argument("the name '" + file + "' is of the year " + std::to_string(year) +
                                ", but " + outside + ": give year=" + std::to_string(year) +
                                ", or any_range=True to make it as it is");
  }

  iddf values;
  values.init();
  values.setDate(start);
  values.setSampling(DT::time(samplingUs));
  values.setLength(static_cast<int>(length));
  values.setVersion(header.version);
  for (int k = 0; k < iddf::textKeys; ++k) values.setText(k, header.texts[k]);
  std::vector<ddf_channel> shape;
  for (const ChannelSpec& s : chans) {
    ddf_channel c;
    c.number = s.number;
    c.code = s.code;
    c.name = s.name;
    c.unit = s.unit;
    c.scale = s.scale;
    c.sensitivity = s.sensitivity;
    c.base = s.base;
    shape.push_back(c);
  }

  // Made whole under the data set's lock, and left open for update with the lock held; a
  // failed create leaves nothing of the new data set, and an old one as it was.
  std::unique_ptr<Dataset> d(new Dataset);
  d->writable = true;
  d->rw.reset(new ddf);
  if (!d->rw->createFilled(file, values, shape, overwrite)) {
    const ddf& r = *d->rw;
    if (!r.Existing().empty()) {
      std::string names;
      for (const std::string& f : r.Existing()) names += (names.empty() ? "" : ", ") + quoted(f);
      if (r.Existing().front() != r.File() + iddf::ext)  // no header: no data set
        throw Failure{ddf_status::createFailed,
                      "data set " + quoted(file) + " has no header, but files it would make exist: " +
                          names + " (overwrite=True replaces them)",
                      EEXIST, r.Existing().front()};
      throw Failure{ddf_status::createFailed,
                    "data set " + quoted(file) + " exists already: " + names +
                        " (overwrite=True replaces it)",
                    EEXIST, r.Existing().front()};
    }
    if (r.Status() == ddf_status::createFailed && r.SysError() == EILSEQ)
      throw std::invalid_argument("the name " + quoted(file) +
                                  " cannot be read back from a header (a NUL byte, a blank at "
                                  "either end, two blanks in a row, a tab or a line end)");
    std::string what = "cannot create data set " + quoted(file);
    if (r.Status() == ddf_status::unfinishedCreate)
      what += " (" + ddf_explain::openFailure(file, r.Status(), r.SysError(), r.SysErrorFile()) + ")";
    else if (r.SysError() != 0)
      what += " (" + r.SysErrorFile() + ": " + std::strerror(r.SysError()) + ")";
    fail(r.Status(), what, r.SysError(), r.SysErrorFile());
  }
  d->file = d->rw->File();
  return d;
}

Dataset::~Dataset() = default;

iddf& Dataset::held() {
  iddf* h = writable ? static_cast<iddf*>(rw.get()) : ro.get();
  if (h == nullptr) throw Failure{ddf_status::closed, "data set " + quoted(file) + " is closed"};
  return *h;
}

chan& Dataset::find(int number) {
  iddf& h = held();
  const int i = h.lchan(number);
  if (i < 0) {
    throw Failure{ddf_status::noChannel, "data set " + quoted(file) + " has no channel " + std::to_string(number)};
  }
  return *h.Chan(i);
}

bool Dataset::closed() {
  std::lock_guard<std::mutex> lock(mu);
  return (writable ? static_cast<iddf*>(rw.get()) : ro.get()) == nullptr;
}

long Dataset::startUs() {
  std::lock_guard<std::mutex> lock(mu);
  return unixUs(held().Date());
}

long Dataset::samplingUs() {
  std::lock_guard<std::mutex> lock(mu);
  return static_cast<long>(held().Sampling());
}

long Dataset::endUs() {
  std::lock_guard<std::mutex> lock(mu);
  return unixUs(held().EDate());
}

namespace {

// The slots of a data set: a header whose channels all end before slot 0 has a negative
// length, which is no slots at all.
int slotCount(const iddf& h) { return std::max(0, h.Length()); }

}  // namespace

int Dataset::length() {
  std::lock_guard<std::mutex> lock(mu);
  return slotCount(held());
}

HeaderValues Dataset::header() {
  std::lock_guard<std::mutex> lock(mu);
  const iddf& h = held();
  HeaderValues v;
  v.version = h.Version();
  for (int k = 0; k < iddf::textKeys; ++k) v.texts[k] = h.Text(k);
  return v;
}

std::vector<ChannelInfo> Dataset::channels() {
  std::lock_guard<std::mutex> lock(mu);
  const iddf& h = held();
  std::vector<ChannelInfo> out;
  for (const int i : ddf_pick::shown(h)) {  // a hidden section is never read through its number
    const chan& c = *h.Chan(i);
    out.push_back({c.Channel(), c.Name(), c.Unit(), chan::codeName(c.Code()), c.Offset(),
                   c.Samples(), c.Scale(), c.Sensitivity(), c.Base(), static_cast<long>(c.Delay()),
                   c.Path()});
  }
  return out;
}

int Dataset::pick(const std::string& word) {
  std::lock_guard<std::mutex> lock(mu);
  const iddf& h = held();
  const int i = ddf_pick::channelIndex(h, word);
  return i < 0 ? i : h.Chan(i)->Channel();
}

long long Dataset::slotAtOrAfter(long us) {
  std::lock_guard<std::mutex> lock(mu);
  const iddf& h = held();
  if (us == undefinedUs) throw std::invalid_argument("NaT names no slot");
  const DT::date d = fromUnixUs(us);
  if (!d.good()) throw std::invalid_argument("the date lies outside the dates a data set can hold");
  return h.SlotAtOrAfter(d);
}

void Dataset::slotsHolding(const long* us, long n, long long* out) {
  std::lock_guard<std::mutex> lock(mu);
  const iddf& h = held();
  for (long i = 0; i < n; ++i) {
    if (us[i] == undefinedUs) throw std::invalid_argument("NaT names no slot");
    const DT::date d = fromUnixUs(us[i]);
    if (!d.good()) {
      throw std::invalid_argument("a date lies outside the dates a data set can hold");
    }
    out[i] = h.SlotAtOrBefore(d);
  }
}

void Dataset::failedRead(int status, int number, const chan& c) {
  std::string what = "cannot read " + channelName(number, file, c);
  if (status != ddf_status::remade) fail(status, what, c.SysError(), c.Path());
  // What changed, and the way out: a handle reads the data set it opened.
  throw Failure{status, what + ": " + ddf_status::text(status) + " (status " + std::to_string(status) +
                            "): " + held().Remade() + "; open it again"};
}

chan& Dataset::readable(int number, int lo, int hi) {
  chan& c = find(number);
  if (lo < 0 || hi < lo || hi > slotCount(held())) {
    throw std::invalid_argument("slots outside the data set");
  }
  return c;
}

namespace {

// NaN for every value the library holds undefined: the undefined word, and a decoded value
// at or above the bound once the factors are applied (as ddf dump leaves it empty).
void undefinedAsNaN(double* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (!UNDEF::isValid(v[i])) v[i] = std::numeric_limits<double>::quiet_NaN();
  }
}

// Whether a defined sample of c can decode to a value at or above the undefined bound, which
// then reads as undefined too. Without such factors the pass over the decoded values that
// looks for them is left out: with the factors 1, 1, 0 an "f4" number below the bound stays
// as it is, and a word of at most 32 bits moves at most 2^32 times the factors from the base.
bool mayDecodeToUndefined(const chan& c) {
  const double scale = c.Scale(), sensitivity = c.Sensitivity(), base = c.Base();
  if (c.Code() == ddf_code::f4) return !(scale == 1 && sensitivity == 1 && base == 0);
  const double reach = 4294967296.0 * std::fabs(scale) * std::fabs(sensitivity) + std::fabs(base);
  return !(reach < 1e37);  // far below the bound, rounding included; NaN factors too
}

}  // namespace

namespace {

// Slots lo .. hi - 1 as T (double or float) into out, NaN where undefined, through
// read(n, values, index), which decodes n doubles and gives 0 or the failure: at once for
// double, a block at a time for float (no float64 copy of the whole range is made).
template <class T, class Read>
int decodeSlots(long long lo, long long hi, T* out, bool mask, const Read& read) {
  if constexpr (std::is_same_v<T, double>) {
    const int n = static_cast<int>(hi - lo);
    const int r = read(n, out, lo);
    if (r == 0 && mask) undefinedAsNaN(out, n);
    return r;
  } else {
    constexpr int block = 1 << 14;
    std::vector<double> buf(block);
    for (long long at = lo; at < hi; at += block) {  // in 64 bits: at + block may pass INT_MAX
      const int n = static_cast<int>(std::min<long long>(block, hi - at));
      if (const int r = read(n, buf.data(), at)) return r;
      if (mask) undefinedAsNaN(buf.data(), n);
      for (int i = 0; i < n; ++i) out[at - lo + i] = static_cast<float>(buf[i]);
    }
    return 0;
  }
}

// Runs work(a, b) over shares of 0 .. n of at least perThread items each, on up to four
// threads, this one among them; the shares no thread could be had for, this one does too.
template <class Work>
void inShares(long n, long perThread, const Work& work) {
  const long threads = std::min<long>({4, std::max(1U, std::thread::hardware_concurrency()),
                                       (n + perThread - 1) / perThread});
  if (threads <= 1) return work(0, n);
  const long share = (n + threads - 1) / threads;
  std::vector<std::thread> helpers;
  long k = 1;
  try {
    for (; k < threads; ++k) helpers.emplace_back(work, k * share, std::min(n, (k + 1) * share));
  } catch (const std::system_error&) {
    // No thread to be had: this one does the shares not handed out.
  }
  work(0, share);
  if (k * share < n) work(k * share, n);
  for (std::thread& t : helpers) t.join();
}

}  // namespace

template <class T>
void Dataset::readValues(int number, int lo, int hi, T* out) {
  std::lock_guard<std::mutex> lock(mu);
  chan& c = readable(number, lo, hi);
  const bool mask = mayDecodeToUndefined(c);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto here = [&c, nan](int n, double* v, long long at) {
    const int status = c.read(n, v, static_cast<int>(at), nan);
    return status > 0 ? status : 0;
  };
  // The first block here: it opens the data file, or tells why it cannot, as every read does.
  const long long first = std::min(hi - lo, 1 << 14);
  int status = decodeSlots(lo, lo + first, out, mask, here);
  if (status == 0 && lo + first < hi) {
    // The rest in shares on threads, each decoding straight into its part of out, so that the
    // pages of a new array are first touched there too. A share that fails is read again
    // here, which keeps the failure in the channel and gives its status as every read does.
    const auto shared = [&c, nan](int n, double* v, long long at) {
      return c.readOpen(n, v, static_cast<int>(at), nan);
    };
    std::mutex failedMutex;
    std::vector<std::pair<long, long>> failed;
    inShares(hi - lo - first, 1L << 22, [&](long a, long b) {
      bool ok = false;
      try {
        ok = decodeSlots(lo + first + a, lo + first + b, out + first + a, mask, shared) == 0;
      } catch (const std::bad_alloc&) {
        // read again here, where running short of memory is told
      }
      if (ok) return;
      std::lock_guard<std::mutex> held(failedMutex);
      failed.emplace_back(a, b);
    });
    std::sort(failed.begin(), failed.end());
    for (const auto& [a, b] : failed) {
      status = decodeSlots(lo + first + a, lo + first + b, out + first + a, mask, here);
      if (status != 0) break;
    }
  }
  if (status > 0) failedRead(status, number, c);
}

void Dataset::read(int number, int lo, int hi, double* out) { readValues(number, lo, hi, out); }

void Dataset::read(int number, int lo, int hi, float* out) { readValues(number, lo, hi, out); }

void Dataset::readWords(int number, int lo, int hi, std::uint32_t* out) {
  std::lock_guard<std::mutex> lock(mu);
  chan& c = readable(number, lo, hi);
  const int status = c.readw(hi - lo, out, lo);
  if (status > 0) {
    fail(status, "cannot read " + channelName(number, file, c), c.SysError(), c.Path());
  }
}

void fillSteps(long first, long step, long n, long* out) {
  // A year of 1 s slots is 250 MB of times: written by one thread, the page faults and the
  // memory's write speed make it a third of a whole read of the year's values. A few threads
  // share the faults and the writing.
  inShares(n, 1L << 22, [=](long a, long b) {
    for (long i = a; i < b; ++i) out[i] = first + i * step;
  });
}

void Dataset::times(int lo, int hi, long* out) {
  std::lock_guard<std::mutex> lock(mu);
  const iddf& h = held();
  if (lo < 0 || hi < lo) throw std::invalid_argument("slots outside the data set");
  if (hi == lo) return;
  const long step = static_cast<long>(h.Sampling());
  const long first = unixUs(h.SlotDate(lo));
  if (first != undefinedUs && unixUs(h.SlotDate(hi - 1)) != undefinedUs) {
    fillSteps(first, step, hi - lo, out);
    return;
  }
  for (int i = lo; i < hi; ++i) out[i - lo] = unixUs(h.SlotDate(i));  // a header past the range
}

void Dataset::write(int number, int lo, int n, const double* values) {
  std::lock_guard<std::mutex> lock(mu);
  chan& c = find(number);
  if (!writable) {
    throw Failure{ddf_status::readOnly, "data set " + quoted(file) +
                          " is open read-only (open it with mode=\"r+\" to write)"};
  }
  if (lo < 0 || n < 0 || static_cast<long long>(lo) + n > slotCount(*rw)) {
    throw std::invalid_argument("slots outside the data set");
  }
  if (n == 0) return;
  // The library would leave such values out with a note; here nothing is lost unsaid.
  if (lo < c.Offset()) {
    throw std::invalid_argument(channelName(number, file, c) + " holds the slots from " +
                                std::to_string(c.Offset()) + " on, not " + std::to_string(lo));
  }
  const int status = rw->rewrite(number, n, values, lo);
  if (status > 0) {
    fail(status, "cannot write " + channelName(number, file, c), c.SysError(), c.Path());
  }
}

void Dataset::close() {
  std::lock_guard<std::mutex> lock(mu);
  if (!writable) {
    ro.reset();
    return;
  }
  if (!rw) return;
  const bool ok = rw->close();
  const int status = rw->Status(), sysError = rw->SysError();
  const std::string errFile = rw->SysErrorFile();
  rw.reset();
  if (!ok) {
    fail(status, "data set " + quoted(file) +
                     " was not written back; its header on disk stays as it was",
         sysError, errFile);
  }
}

}  // namespace pyddf
