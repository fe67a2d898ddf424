// Header text reader. The input is the whole header file (type id included), read as the header
// of the data set /nonexistent-fuzz/set, so that no data file can ever be touched.
// Properties, for every input:
// - reading ends in one of the reader's statuses and never opens a file;
// - a header that reads with status 0, written and read again, reads with status 0 to the same
//   values (doubles as their 6-digit text, which is what the writer keeps), and writing that
//   again gives the same bytes: the writer's output is a fixed point of read-then-write.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "check.h"
#include "ddf/ddf.h"

namespace {

const std::string setName = "/nonexistent-fuzz/set";

std::string g6(double v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

// The header text that the container writes for header h (read-only: nothing on disk).
std::string written(const std::string& text) {
  ddf d;
  d.iddf::open(setName, text.c_str());
  std::ostringstream os;
  if (d.Status() == 0) d.wrs(os, 0);
  d.iddf::close();  // status 1: the destructor writes nothing
  return os.str();
}

void sameValues(const iddf& a, const iddf& b) {
  FUZZ_CHECK(a.Version() == b.Version());
  FUZZ_CHECK(static_cast<long>(a.Date() - b.Date()) == 0);
  FUZZ_CHECK(static_cast<long>(a.Sampling()) == static_cast<long>(b.Sampling()));
  FUZZ_CHECK(a.Length() == b.Length());
  FUZZ_CHECK(a.Site() == b.Site() && a.Latitude() == b.Latitude());
  FUZZ_CHECK(a.Longitude() == b.Longitude() && a.Height() == b.Height());
  FUZZ_CHECK(a.Comment() == b.Comment());
  FUZZ_CHECK(a.Channels() == b.Channels());
  for (int i = 0; i < a.Channels(); ++i) {
    const chan& x = *a.Chan(i);
    const chan& y = *b.Chan(i);
    FUZZ_CHECK(x.Channel() == y.Channel() && x.Code() == y.Code());
    FUZZ_CHECK(x.Offset() == y.Offset() && x.Samples() == y.Samples());
    FUZZ_CHECK(x.Name() == y.Name() && x.Unit() == y.Unit() && x.Comment() == y.Comment());
    FUZZ_CHECK(static_cast<long>(x.Delay()) == static_cast<long>(y.Delay()));
    FUZZ_CHECK(x.Path() == y.Path());
    FUZZ_CHECK(g6(x.Scale()) == g6(y.Scale()) && g6(x.Sensitivity()) == g6(y.Sensitivity()));
    FUZZ_CHECK(g6(x.Base()) == g6(y.Base()) && g6(x.Rotation()) == g6(y.Rotation()));
    FUZZ_CHECK(x.Status() == -8 && y.Status() == -8);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  iddf h;
  const bool ok = h.open(setName, text.c_str());
  const int s = h.Status();
  FUZZ_CHECK(ok == (s == 0));
  FUZZ_CHECK(s == 0 || s == 4 || s == 5 || s == 6 || s == 18 || s == 19 || s == 20 || s == 32);
  FUZZ_CHECK(h.File() == setName);
  // The questions a caller asks of a header, whatever its state.
  (void)h.EDate();
  for (int i = 0; i < h.Channels(); ++i) {
    FUZZ_CHECK(h.lchan(h.Chan(i)->Channel()) >= i);
    (void)h.Chan(i)->Length();
  }
  if (!ok) return 0;

  // The header's length is the largest end of its channels, negative when every channel ends
  // before slot 0, and 0 without channels.
  int longest = h.Channels() > 0 ? h.Chan(0)->Length() : 0;
  for (int i = 0; i < h.Channels(); ++i)
    if (h.Chan(i)->Length() > longest) longest = h.Chan(i)->Length();
  FUZZ_CHECK(h.Length() == longest);
  FUZZ_CHECK(static_cast<long>(h.Sampling()) > 0 && h.Date().good());
  // The slot arithmetic on whatever the header gives (a length near the int limits, huge or
  // tiny intervals, channel offsets at the edges), under the sanitizers: every slot up to
  // LastSlot() has a date, the one after it (within the length) has none, and a slot and its
  // date map back to each other.
  const long long last = h.LastSlot();
  FUZZ_CHECK(last <= static_cast<long long>(h.Length()) - 1);
  if (last >= 0) {
    FUZZ_CHECK(h.SlotDate(last).good());
    FUZZ_CHECK(h.SlotAtOrBefore(h.SlotDate(last)) == last);
    FUZZ_CHECK(h.Slot(h.SlotDate(last)) == last);
    FUZZ_CHECK(h.Slot(h.Date()) == 0);
    if (last < static_cast<long long>(h.Length()) - 1) FUZZ_CHECK(!h.SlotDate(last + 1).good());
  }
  // Every slot of a header that reads has a date.
  if (h.Length() > 0) {
    FUZZ_CHECK(h.EDate().good());
    FUZZ_CHECK(last == static_cast<long long>(h.Length()) - 1);
  }

  const std::string once = written(text);
  FUZZ_CHECK(!once.empty());
  iddf again;
  FUZZ_CHECK(again.open(setName, once.c_str()));
  sameValues(h, again);
  FUZZ_CHECK(written(once) == once);
  return 0;
}
