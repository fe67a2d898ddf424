// Status texts and slot arithmetic (see stopgap.h).
#include "stopgap.h"

namespace pyddf {

std::string statusText(int status) {
  switch (status) {
    case 0: return "good";
    case 1: return "closed";
    case 2: return "no channel with that number";
    case 3: return "header file missing or unreadable";
    case 4: return "header file shorter than the type id";
    case 5:
    case 7: return "header form #ddfBZ20 is not read";
    case 6: return "not a DDF header";
    case 9: return "a data file could not be opened";
    case 10: return "a data file was opened twice";
    case 11: return "a channel has no sample form";
    case 14: return "writing a data file failed";
    case 15: return "header not complete";
    case 16: return "header file could not be created";
    case 17: return "header file could not be written";
    case 18: return "bad header text";
    case 19: return "header belongs to another data set (its file value differs)";
    case 20: return "sampling interval is zero";
    case 21: return "bad channel section";
    case 22: return "unknown sample code";
    case 25: return "the channel is open for reading only";
    case 26: return "reading a data file failed";
    // The sign matters to the channel code: chan::write and chan::rewrite return at once on a
    // positive status but go on from a negative one.
    case -8: return "data file not opened yet";
    case -13: return "samples before the channel's offset were left out";
    case -23: return "a channel with that number exists already";
    case -24: return "no channel with that number";
    // A code without a text of its own keeps its number, so 12 gives "status 12".
    default: return "status " + std::to_string(status);
  }
}

DT::date slotDate(const iddf& h, long long index) {
  long span;
  // The product is checked before it is used, since signed overflow is undefined in C++; a span
  // that does not fit a long gives the default date instead.
  if (__builtin_mul_overflow(static_cast<long>(index), static_cast<long>(h.Sampling()), &span)) {
    return DT::date();
  }
  return h.Date() + span;
}

long long slotAtOrAfter(const iddf& h, const DT::date& d) {
  // Dates of the whole range lie within about 1.3e17 us of each other: the difference fits.
  const long us = static_cast<long>(d - h.Date());
  const long step = static_cast<long>(h.Sampling());
  // Integer division cuts toward zero, so only a positive remainder needs one more slot. With a
  // step of 10, 25 gives 3, 20 gives 2, and -25 gives -2, which is already the ceiling.
  return us / step + ((us % step != 0 && us > 0) ? 1 : 0);
}

}  // namespace pyddf
