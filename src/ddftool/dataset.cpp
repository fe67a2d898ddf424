// Header opening, slot arithmetic, dump texts and the buffered output file.
#include "dataset.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "commands.h"
#include "ddf/explain.h"
#include "ddf/pick.h"
#include "io/paths.h"
#include "progress.h"
#include "ddf/yearly_sets.h"

namespace ddftool {

// On failure both texts are built from the state h keeps after the failed open, so the messages
// show h.File() rather than the name passed in. On success err and cause stay untouched.
bool openHeader(const std::string& name, iddf& h, std::string& err, std::string* cause) {
  if (h.open(name)) return true;
  err = "cannot read data set " + quoted(h.File()) + ": " + ddf_status::text(h.Status()) +
        " (status " + std::to_string(h.Status()) + ")";
  if (cause != nullptr) {
    *cause = ddf_explain::openFailure(h.File(), h.Status(), h.SysError(), h.SysErrorFile());
    // A base name given where a data set goes: name its yearly data sets.
    const std::vector<ddf_yearly::Year> years = ddf_yearly::years(h.File());
    // The hint needs both conditions: yearly sets found beside a header that failed in another way
    // would not explain that failure.
    if (h.Status() == ddf_status::headerMissing && !years.empty()) {
      *cause += "; " + quoted(h.File()) + " is the base of the data sets ";
      for (std::size_t i = 0; i < years.size(); ++i) *cause += (i ? ", " : "") + years[i].name;
    }
  }
  return false;
}

bool hasSlots(const iddf& h, std::string& err, std::string& cause) {
  if (h.Channels() == 0) {
    err = "data set " + quoted(h.File()) + " has no channels";
    cause = "its header has no [channel] section";
  } else if (h.Length() <= 0) {
    err = "data set " + quoted(h.File()) + " holds no samples";
    cause = "its length is " + std::to_string(h.Length()) +
            ": every channel's window (offset + length) ends at or before its start";
  } else {
    return true;
  }
  return false;
}

bool openPicked(const char* sub, const std::string& name, const Args& a, iddf& h,
                std::vector<chan*>& picked, int& status) {
  std::string err, cause;
  if (!openHeader(name, h, err, &cause) || !hasSlots(h, err, cause)) {
    // A data set that cannot be opened or has no slots ends with exitFail, while a bad --channel
    // below is a command line error and ends with exitUsage.
    status = complain(sub, err, exitFail, cause);
    return false;
  }
  if (!pickChannels(h, a, picked, err, &cause)) {
    status = complain(sub, err, exitUsage, cause);
    return false;
  }
  return true;
}

bool selectSlots(const iddf& h, const Args& a, long long& lo, long long& hi, std::string& err) {
  lo = 0;
  hi = h.LastSlot();  // slots past the last date cannot be named (a huge sampling interval)
  DT::date from, to;
  if (a.has("--from")) {
    if (!readDate(a.get("--from"), from, err)) {
      err = "--from: " + err;
      return false;
    }
    // The bounds only ever narrow: with last slot 99, a --from at slot 40 and a --to at slot 250
    // give 40 .. 99.
    lo = std::max(lo, h.SlotAtOrAfter(from));
  }
  if (a.has("--to")) {
    if (!readDate(a.get("--to"), to, err)) {
      err = "--to: " + err;
      return false;
    }
    hi = std::min(hi, h.SlotAtOrBefore(to));
  }
  // Also catches two dates that fall between neighbouring slots: between slots 7 and 8, lo becomes
  // 8 and hi 7.
  if (lo > hi) {
    err = "no sample slot of " + quoted(h.File()) + " lies in the range asked for (" +
          h.Date().getstr(3) + " .. " + h.EDate().getstr(3) + ")";
    return false;
  }
  return true;
}

bool pickChannels(iddf& h, const Args& a, std::vector<chan*>& picked, std::string& err,
                  std::string* cause) {
  picked.clear();
  if (!a.has("--channel")) {
    for (const int i : ddf_pick::shown(h)) picked.push_back(h.Chan(i));
    if (picked.empty()) err = "data set " + quoted(h.File()) + " has no channels";
    return !picked.empty();
  }
  std::vector<int> seen;
  for (const std::string& value : a.all("--channel")) {
    // A name with a comma in it is taken whole; otherwise a list.
    const bool whole = ddf_pick::channelIndex(h, value) >= 0;
    for (const std::string& word : whole ? std::vector<std::string>{value} : splitCommas(value)) {
      const int i = ddf_pick::channelIndex(h, word);
      // A name shared by several channels gets its own message, since only a number can settle
      // which one is meant.
      if (i == ddf_pick::shared) {
        err = "--channel: several channels of " + quoted(h.File()) + " are named " + quoted(word) +
              ": give the number";
        return false;
      }
      if (i < 0) {
        std::string names;
        for (const int k : ddf_pick::shown(h))
          names += (names.empty() ? "" : ", ") + std::to_string(h.Chan(k)->Channel()) +
                   (h.Chan(k)->Name().empty() ? "" : " " + h.Chan(k)->Name());
        err = word.empty() ? "--channel: an empty channel in " + quoted(value)
                           : "data set " + quoted(h.File()) + " has no channel " + word;
        if (cause != nullptr && !word.empty()) *cause = "its channels: " + names;
        return false;
      }
      // Compares indices, not words, and seen spans all --channel values, so a channel given once
      // by number and once by name is still a duplicate.
      if (std::find(seen.begin(), seen.end(), i) != seen.end()) {
        err = "--channel: channel " + word + " is listed twice";
        return false;
      }
      seen.push_back(i);
      picked.push_back(h.Chan(i));
    }
  }
  return true;
}

std::string readProblem(const iddf& h, int status) {
  std::string why = ddf_status::text(status);
  if (status == ddf_status::remade) why += ": " + h.Remade() + "; run it again";
  return why;
}

// Slot i lies at start + i * step in microseconds, so whole milliseconds in both make every stamp
// whole. A step of 250000 from such a start gives 3, a step of 500 gives 6.
int stampDecimals(const iddf& h) {
  const long ms = 1000;
  const long start = h.Date().Value();
  return (static_cast<long>(h.Sampling()) % ms == 0 && start % ms == 0) ? 3 : 6;
}

ValueWriter::ValueWriter(const chan& c, bool exact)
    : single(c.Code() == ddf_code::f4), decimals(0), form(shortest) {
  if (exact) {
    // Only without factors is the decoded value the stored single itself, so that narrowing it
    // back loses nothing; with factors the double has to be written.
    const bool stored = single && c.Scale() == 1 && c.Sensitivity() == 1 && c.Base() == 0;
    form = stored ? exactSingle : exactDouble;
  }
  const double k = std::fabs(c.Scale() * c.Sensitivity());
  // A factor of 0.25 gives ceil(0.602) + 1 = 2 decimals; one of 100 gives -1, clamped to 0. A zero
  // or non-finite factor has no usable logarithm and leaves decimals at 0.
  if (!single && k > 0 && std::isfinite(k)) {
    // One decimal more than the step between two words needs.
    decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(k))) + 1, 0, 15);
  }
}

// Needs 32 writable bytes at out, adds no terminating zero and returns the length. The exact forms
// return before the zero handling, so they keep the sign of a negative zero.
int ValueWriter::put(char* out, double v) const {
  char* const end = out + 32;
  if (form == exactDouble)
    return static_cast<int>(std::to_chars(out, end, v, std::chars_format::general, 17).ptr - out);
  if (form == exactSingle)
    return static_cast<int>(
        std::to_chars(out, end, static_cast<float>(v), std::chars_format::general, 9).ptr - out);
  if (v == 0) v = 0;  // no "-0"
  std::to_chars_result r;
  // A double beyond the range of a float must not be cast to one; it falls through to nine
  // significant digits.
  if (single && std::fabs(v) <= FLT_MAX) {
    r = std::to_chars(out, end, static_cast<float>(v));
  } else if (single || std::fabs(v) >= 1e15) {
    r = std::to_chars(out, end, v, std::chars_format::general, 9);
  } else {
    // Below 1e15 the longest text is a sign, 15 digits, the point and 15 decimals, which is
    // exactly the 32 characters available.
    r = std::to_chars(out, end, v, std::chars_format::fixed, decimals);
    // Without decimals there is no point to stop at, and trimming would turn "100" into "1". With
    // them "2.500" becomes "2.5", and "3.000" becomes "3." and then "3".
    if (decimals > 0) {
      while (r.ptr[-1] == '0') --r.ptr;
      if (r.ptr[-1] == '.') --r.ptr;
      if (r.ptr - out == 2 && out[0] == '-' && out[1] == '0') {  // "-0.0001" cut to "-0"
        out[0] = '0';
        r.ptr = out + 1;
      }
    }
  }
  return static_cast<int>(r.ptr - out);
}

std::string ValueWriter::text(double v) const {
  char buf[32];
  return std::string(buf, static_cast<std::size_t>(put(buf, v)));
}

OutBuf::OutBuf(std::FILE* f) : f(f), buf(new char[size]) {}

// The result is lost here, so a caller that must report a write error calls flush() itself first,
// as runDump does.
OutBuf::~OutBuf() { flush(); }

void OutBuf::put(const char* s, std::size_t n) {
  while (n > 0) {
    // reserve can offer at most one whole buffer, so longer text goes through in pieces of up to
    // size bytes.
    const std::size_t k = std::min(n, size);
    std::memcpy(reserve(k), s, k);
    commit(k);
    s += k;
    n -= k;
  }
}

bool OutBuf::flush() {
  // The progress display is cleared before output reaches f, and only when there are bytes to
  // write.
  if (len > 0) clearProgress(f);
  if (len > 0 && ok) ok = std::fwrite(buf.get(), 1, len, f) == len;
  // Emptied even after a failed write, so that reserve has room again; ok stays false and later
  // bytes are dropped.
  len = 0;
  // Pushes out the stream's own buffer too, so an error that appears only there is still reported.
  if (ok) ok = std::fflush(f) == 0;
  return ok;
}

}  // namespace ddftool
