// The header object: opening by name or from text, defaults, taking over a template, the
// channel list and the questions about the data set.
#include "iddf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <streambuf>

#include "chan.h"
#include "io/durable.h"
#include "io/fd.h"
#include "io/paths.h"
#include "codes.h"
#include "dt/text_chars.h"

// The index is the form that wrs takes. Both ids have eight characters, the number load reads
// before it compares.
const std::string iddf::ddf_type_id[2] = {"#ddfTXT0", "#ddfBZ20"};
const std::string iddf::ext = ".ddf";
const std::string iddf::lockExt = ".lock";
const iddf::TextKey iddf::textKey[textKeys] = {
    {"site", "site", "--site", "Site"},
    {"latitude", "latitude", "--latitude", "Latitude"},
    {"longitude", "longitude", "--longitude", "Longitude"},
    {"height", "height", "--height", "Height"},
    {"comment*", "comment", "--comment", "Comment"},
};
// Kept in the order of textKey, so that one index k picks a key and its member; a new text key
// needs a row in both.
std::string iddf::*const iddf::textField[textKeys] = {&iddf::site, &iddf::latitude,
                                                      &iddf::longitude, &iddf::height,
                                                      &iddf::comment};

iddf::iddf()
    : status(ddf_status::closed), mode(ddf_mode::read), oserr(0), length(0), version(100), sampling(0L) {}

iddf::iddf(const std::string& name) : iddf() { open(name); }

iddf::~iddf() { close(); }

// The errno and its file are cleared too, so a failure of an earlier open is not reported for this
// one.
void iddf::startOpen(const std::string& name) {
  if (status != ddf_status::closed) close();
  forgetHeader();
  ddffile(name);
  oserr = 0;
  errFile.clear();
  mode = 0;
}

bool iddf::open(const std::string& name) {
  startOpen(name);
  // When the link cannot be followed, load is skipped and the status resolveHeader set stands. The
  // 5 is the status for a header that begins with the second type id.
  if (resolveHeader()) load(5);
  return status == 0;
}

// No file is opened here, so no identity is noted and MadeAnew finds no change for such a header.
// The text ends at its first NUL.
bool iddf::open(const std::string& name, const char* text) {
  startOpen(name);
  std::istringstream is(text ? std::string(text) : std::string());
  if (!text || !is) {
    status = ddf_status::headerMissing;
  } else {
    load(is, 5);
  }
  return status == 0;
}

namespace {

// The bytes of an open file as an input stream, read in large blocks.
class FdReader : public std::streambuf {
 public:
  explicit FdReader(int fd) : fd(fd) {}
  int error = 0;  // the errno of a read that failed, which ended the stream

 protected:
  int_type underflow() override {
    std::size_t n = 0;
    error = io::readSome(fd, buf, sizeof buf, n);
    // A failed read and the end of the file look alike to the stream; only the error field tells
    // them apart, and load looks at it after parsing.
    if (error != 0 || n == 0) return traits_type::eof();
    setg(buf, buf, buf + n);
    // Converted as an unsigned value, so that a byte 0xFF is not taken for the end of the file.
    return traits_type::to_int_type(buf[0]);
  }

 private:
  int fd;
  char buf[65536];
};

}  // namespace

void iddf::load(int bzStatus) {
  const std::string header = file + ext;
  // Only a regular file is a header: a FIFO or a device would hold the open up, so it is
  // opened without blocking and looked at first. The file read is the one whose identity is
  // noted.
  io::UniqueFd fd;
  struct stat st;
  int e = io::openFile(header, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0, fd);
  if (e == 0) e = io::statFd(fd.get(), st);
  if (e != 0) {
    fail(ddf_status::headerMissing, e, header);
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    status = ddf_status::headerMissing;
    return;
  }
  FdReader reader(fd.get());
  std::istream is(&reader);
  load(is, bzStatus);
  // Overrides the status the parse gave: a header cut off by a failed read would otherwise be
  // reported as short or malformed.
  if (reader.error != 0) {
    fail(ddf_status::headerMissing, reader.error, header);
    return;
  }
  if (mode != ddf_mode::read) return;  // a writer holds the lock: nobody makes it anew
  // The file stays open while the header is held: its inode cannot be given to a new header
  // meanwhile, so another inode at the header's place is another file.
  headerFd = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
  identified = headerFd >= 0;  // without it, no identity to trust (out of descriptors)
  headerDev = st.st_dev;
  headerIno = st.st_ino;
  if (identified)
    for (chan* c : chans) c->watch(this);
}

void iddf::fail(int code, int error, const std::string& path) {
  status = code;
  oserr = error;
  errFile = path;
}

// On a match, init carries on from the ninth byte. A text of seven bytes gives headerShort,
// whatever it holds.
void iddf::load(std::istream& is, int bzStatus) {
  char id[8];
  is.read(id, sizeof id);
  if (is.gcount() < static_cast<std::streamsize>(sizeof id)) {
    status = ddf_status::headerShort;
    return;
  }
  const std::string typeId(id, sizeof id);
  if (typeId == ddf_type_id[1]) {
    status = bzStatus;
  } else if (typeId != ddf_type_id[0]) {
    status = ddf_status::notDdf;
  } else {
    init(is);
  }
}

void iddf::close() {
  clear_chans();
  forgetHeader();
}

// May be called repeatedly: the descriptor is set to -1 once closed. Clearing change lets the next
// header held be judged afresh.
void iddf::forgetHeader() {
  if (headerFd >= 0) (void)io::closeFd(headerFd);
  headerFd = -1;
  identified = false;
  change.clear();
}

// Leaves the status alone, unlike clear_chans, so a failure path can drop the channels and still
// report why it failed.
void iddf::deleteChans() {
  for (auto it = chans.rbegin(); it != chans.rend(); ++it) delete *it;
  chans.clear();
}

void iddf::clear_chans() {
  deleteChans();
  status = ddf_status::closed;
}

// The values a header keeps when it lacks the key, since the reader fills these same members
// afterwards. Times count microseconds, so the default sampling is one second.
void iddf::init() {
  status = ddf_status::reading;
  length = 0;
  version = 100;
  for (int k = 0; k < textKeys; ++k) setText(k, std::string());
  date.set(std::string("1 jan 2000 0:0:0"));
  sampling = DT::time(1000000L);
}

void iddf::init(const std::string& name, const iddf& src, bool copyChans) {
  length = src.length;
  version = src.version;
  date = src.date;
  sampling = src.sampling;
  for (int k = 0; k < textKeys; ++k) setText(k, src.Text(k));
  file = name;
  // Copies are appended to the channels already held. Copying from itself is excluded because the
  // list would grow while it is being walked.
  if (copyChans && &src != this) {
    for (const chan* c : src.chans) chans.push_back(new chan(file, *c, mode, -1));
  }
  status = ddf_status::good;
}

// The extension is matched in either case: "A.DDF" gives "A". A name that is just ".ddf" is not
// longer than the extension and stays whole.
void iddf::ddffile(const std::string& name) {
  bool hasExt = name.size() > ext.size();
  for (std::size_t i = 0; hasExt && i < ext.size(); ++i) {
    hasExt = chars::toLower(static_cast<unsigned char>(name[name.size() - ext.size() + i])) == ext[i];
  }
  file = hasExt ? name.substr(0, name.size() - ext.size()) : name;
}

bool iddf::resolveHeader() {
  struct stat st;
  const std::string header = file + ext;
  int e = io::lstatPath(header, st);
  std::string target;
  if (e == 0 && S_ISLNK(st.st_mode)) e = io::followLinks(header, target);
  if (e == ENOENT || (e == 0 && !S_ISLNK(st.st_mode))) return true;  // a missing header is load's
  if (e != 0) {
    fail(ddf_status::headerMissing, e, header);
    return false;
  }
  // The data set takes the name of the link's target, so a link to "d/b.ddf" makes file "d/b", and
  // the lock and header names follow from it. A target without the extension keeps the link's
  // name.
  if (target.size() > ext.size() && target.compare(target.size() - ext.size(), ext.size(), ext) == 0)
    file = target.substr(0, target.size() - ext.size());
  return true;
}

std::vector<std::string> iddf::files() const {
  std::vector<std::string> all{file + ext, file + lockExt};
  for (const chan* c : chans) all.push_back(c->Path());
  return all;
}

int iddf::lchan(int channel) const {
  // Searched from the end: where two channels share a number, the later one is found.
  for (int i = Channels() - 1; i >= 0; --i) {
    if (chans[static_cast<std::size_t>(i)]->Channel() == channel) return i;
  }
  return -1;
}

DT::date iddf::SlotDate(long long index) const {
  long span;
  if (__builtin_mul_overflow(static_cast<long>(index), static_cast<long>(sampling), &span)) {
    return DT::date();
  }
  return date + span;
}

// Dates of the whole range are within about 1.3e17 us, so the difference fits a long.
long long iddf::SlotAtOrAfter(const DT::date& d) const {
  // Rounded up: with a sampling of 10, a date 25 after the start gives slot 3, where
  // SlotAtOrBefore gives 2. The sampling must not be zero.
  return DT::ceilDiv(static_cast<long>(d - date), static_cast<long>(sampling));
}

long long iddf::SlotAtOrBefore(const DT::date& d) const {
  return DT::floorDiv(static_cast<long>(d - date), static_cast<long>(sampling));
}

bool iddf::slotsHaveDates(const DT::date& start, const DT::time& sampling, long long length) {
  long last;
  // The tests run in this order because last is set only by the multiplication. Length 5 and
  // sampling 10 give last = 40, which must fit between the start and the last date; subtracting
  // the start avoids a sum that could overflow.
  return start.good() && static_cast<long>(sampling) > 0 && length >= 1 &&
         !__builtin_mul_overflow(static_cast<long>(length - 1), static_cast<long>(sampling), &last) &&
         last <= DT::last_date - start.Value();
}

long long iddf::LastSlot() const {
  const long long last = static_cast<long long>(length) - 1;
  // Without a usable sampling or start there is nothing to divide by or count from, so the length
  // alone decides; length 0 gives -1.
  if (static_cast<long>(sampling) <= 0 || !date.good()) return last;
  return std::min(last, SlotAtOrBefore(DT::date(DT::last_date)));
}

DT::date iddf::EDate() const {
  // (length - 1) * sampling in 64 bits; a product that does not fit gives an undefined date.
  long span = 0;
  if (__builtin_mul_overflow(static_cast<long>(length) - 1, static_cast<long>(sampling), &span)) {
    return DT::date();
  }
  return date + span;
}

// The first change found is kept and later ones do not replace it. An empty finding leaves the
// question open for the next call.
bool iddf::seen(std::string now) const {
  if (change.empty()) change = std::move(now);
  return !change.empty();
}

// Once a change is known, the disk is not looked at again until forgetHeader.
bool iddf::MadeAnew() const { return !change.empty() || seen(changeSince(nullptr, false)); }

bool iddf::MadeAnew(const chan& c, bool fileGone) const {
  return !change.empty() || seen(changeSince(&c, fileGone));
}

namespace {

std::string factorText(const chan& c) {
  std::ostringstream os;
  os << "scale " << c.Scale() << ", sensitivity " << c.Sensitivity() << ", base " << c.Base();
  return os.str();
}

// What differs between two channels of one number in what places and decodes their samples.
std::string channelChange(const chan& was, const chan& now) {
  const std::string at = "channel " + std::to_string(was.Channel()) + ": ";
  if (was.Code() != now.Code())
    return at + "code " + chan::codeName(was.Code()) + " is now " + chan::codeName(now.Code());
  if (was.Scale() != now.Scale() || was.Sensitivity() != now.Sensitivity() || was.Base() != now.Base())
    return at + "factors " + factorText(was) + " are now " + factorText(now);
  if (was.Offset() != now.Offset())
    return at + "offset " + std::to_string(was.Offset()) + " is now " + std::to_string(now.Offset());
  if (was.Path() != now.Path()) return at + "data file " + was.Path() + " is now " + now.Path();
  return std::string();
}

}  // namespace

std::string iddf::changeSince(const chan* only, bool fileGone) const {
  struct stat st;
  // A header that cannot be looked at is not counted as a change.
  if (!identified || io::statPath(file + ext, st) != 0) return std::string();
  // The same device and inode mean the same file, so the usual case costs one stat and no parsing.
  if (static_cast<unsigned long long>(st.st_dev) == headerDev &&
      static_cast<unsigned long long>(st.st_ino) == headerIno)
    return std::string();
  iddf now;
  if (!now.open(file + ext)) return std::string("its header no longer reads: ") + ddf_status::text(now.Status());
  if (now.date != date) return "its start " + date.getstr(6) + " is now " + now.date.getstr(6);
  if (static_cast<long>(now.sampling) != static_cast<long>(sampling))
    return "its sampling " + sampling.get() + " is now " + now.sampling.get();
  // Asked about one channel, the number of the others does not matter.
  if (only == nullptr && now.Channels() != Channels())
    return std::to_string(Channels()) + " channels are now " + std::to_string(now.Channels());
  for (int i = 0; i < Channels(); ++i) {
    const chan& was = *chans[static_cast<std::size_t>(i)];
    if (only != nullptr && only != &was) continue;
    // The whole set is compared by position, one channel by its number. If channels 1, 2 became 2,
    // 1, the first way reports channel 1 as gone, while the second still finds it.
    const int j = only != nullptr ? now.lchan(was.Channel()) : i;
    if (j < 0 || now.Chan(j)->Channel() != was.Channel())
      return "channel " + std::to_string(was.Channel()) + " is gone";
    const std::string differs = channelChange(was, *now.Chan(j));
    if (!differs.empty()) return differs;
  }
  if (fileGone && only != nullptr)
    return "channel " + std::to_string(only->Channel()) + ": data file " + only->Path() + " is gone";
  // A new header that differs only in, say, its length or texts ends here as unchanged.
  return std::string();
}
