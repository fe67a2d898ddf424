// Channel data file: sample codes, value conversion, gap filling, the write cursor and the
// channel's own write buffer over a POSIX file descriptor.
#include "chan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstring>
#include <limits>
#include <new>

#include "io/aligned.h"
#include "io/beneath.h"
#include "chan_encode.h"
#include "codes.h"
#include "common_errors.h"
#include "io/durable.h"
#include "io/fd.h"
#include "iddf.h"
#include "io/paths.h"
#include "undef.h"

const char* const chan::cod[5] = {"u2", "u3", "u4", "f4", "txt"};
const int chan::lSize[4] = {2, 3, 4, 4};
const double chan::wBase[4] = {32767.5, 8388607.5, 2147483647.5, 0.0};
const double chan::rBase[4] = {32767.0, 8388607.0, 2147483647.0, 0.0};
const std::uint32_t chan::tValid[3] = {65535u, 16777215u, 4294967295u};
const int chan::opm[3] = {O_RDONLY, O_RDWR, O_RDWR | O_CREAT | O_TRUNC};

namespace {

// Largest byte position a data file may reach: positions are 32-bit signed in the format.
constexpr long long maxFileBytes = INT_MAX;

std::uint32_t floatBits(float f) {
  std::uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

bool goodCode(int code) { return code >= ddf_code::u2 && code <= ddf_code::f4; }

// n words of width bytes, each the low bytes of word, low byte first: one written, then
// copied onto the rest in doubling steps.
void putWords(unsigned char* p, long long n, std::uint32_t word, int width) {
  if (n <= 0) return;
  for (int b = 0; b < width; ++b) p[b] = static_cast<unsigned char>(word >> (8 * b));
  const std::size_t all = static_cast<std::size_t>(n * width);
  for (std::size_t have = static_cast<std::size_t>(width); have < all; have *= 2)
    std::memcpy(p + have, p, std::min(have, all - have));
}

}  // namespace

std::uint32_t chan::undefWord(int code) {
  return code == ddf_code::f4 ? floatBits(UNDEF::Undef) : tValid[code];
}

chan::chan(const std::string& setName, int channel_, int code_, int offset_, int mode_)
    : fd(-1), mode(mode_), bufLen(0), bufPos(0), wfail(false), oserr(0) {
  init();
  offset = offset_;
  channel = channel_;
  code = code_;
  path = setName + "." + std::to_string(channel);
  dir = common_errors::strpath(setName);
  status = ddf_status::notOpened;
}

chan::chan(const std::string& setName, const chan& src, int mode_, int channel_)
    : fd(-1), mode(mode_), bufLen(0), bufPos(0), wfail(false), oserr(0) {
  init();
  code = src.code;
  scale = src.scale;
  sensitivity = src.sensitivity;
  base = src.base;
  delay = src.delay;
  rotation = src.rotation;
  name = src.name;
  unit = src.unit;
  comment = src.comment;
  channel = channel_ < 0 ? src.channel : channel_;
  path = setName + "." + std::to_string(channel);
  dir = common_errors::strpath(setName);
  status = ddf_status::notOpened;
}

chan::chan(std::istream& is, const std::string& dir_, int mode_)
    : fd(-1), mode(mode_), bufLen(0), bufPos(0), wfail(false), oserr(0) {
  init(is, dir_);
}

chan::~chan() { closefile(); }

void chan::BufferDelete::operator()(unsigned char* p) const { io::AlignedDelete()(p); }

void chan::init() {
  closefile();
  path.clear();
  code = -1;
  offset = 0;
  length = 0;
  scale = 1.0;
  sensitivity = 1.0;
  base = 0.0;
  delay = DT::time();
  channel = -1;
  name.clear();
  unit.clear();
  rotation = 0.0;
  comment.clear();
  status = ddf_status::reading;
  rpos = 0;
  wpos = 0;
  wfail = false;
  oserr = 0;
}

int chan::Length() const {
  const long long end = static_cast<long long>(offset) + length;
  return static_cast<int>(std::clamp<long long>(end, INT_MIN, INT_MAX));
}

const char* chan::codeName(int c) { return (c >= 0 && c < ddf_code::count) ? cod[c] : "***"; }

int chan::codeOf(const std::string& name) {
  for (int c = 0; c < ddf_code::count; ++c) {
    if (name == cod[c]) return c;
  }
  return -1;
}

// ---- data file ----

// A data file opened for writing stays beneath the header's folder, links included: a header
// may name its files, not lead writes out of its folder. Reading follows links freely.
int chan::openFile(int flags) {
  io::UniqueFd f;
  int e;
  if (mode == ddf_mode::read) {
    e = io::openFile(path, flags, 0666, f);
  } else {
    const std::string root = io::directoryOf(dir + ".");  // dir ends where the folder does
    const std::string rel = io::partBeneath(path, root);
    e = rel.empty() ? EXDEV : io::openBeneath(root, rel, flags, 0666, f);
  }
  fd = f.release();
  return e;
}

int chan::open() {
  if (status != ddf_status::notOpened) {
    status = ddf_status::openTwice;
    return status;
  }
  // O_NONBLOCK: a FIFO or a device must not hold the open up; it is refused below.
  int e = EINVAL;
  if (mode >= 0 && mode <= 2) {
    e = openFile(opm[mode] | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (e == ENOENT && mode == 1) {
      mode = 2;
      e = openFile(opm[2] | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
  }
  // A reader without the lock: the file found (or missing) may be a new data set's, made
  // since the header was read.
  if (header != nullptr && (e == 0 || e == ENOENT) && header->MadeAnew(*this, e == ENOENT)) {
    if (fd >= 0) (void)io::closeFd(fd);
    fd = -1;
    oserr = 0;
    status = ddf_status::remade;
    return status;
  }
  if (e != 0) {
    oserr = e;
    status = e == EXDEV ? ddf_status::pathRefused : ddf_status::dataOpenFailed;
    return status;
  }
  if (!regularFile()) return status;
  status = ddf_status::good;
  rpos = wpos = 0;
  bufLen = 0;
  bufPos = 0;
  wfail = false;
  unsynced = mode != 0;  // opened to be written: synced at least once
  if (mode != 0) {
    buf.reset(io::alignedBytesOrNull(bufSize).release());
    if (!buf) {
      oserr = ENOMEM;
      status = ddf_status::writeFailed;
    } else if (!fillWindow()) {
      status = ddf_status::writeFailed;
    }
  }
  return status;
}

// Only a regular file holds samples: anything else (a FIFO, a device, a folder opened for
// reading) is closed again at once with notRegular.
bool chan::regularFile() {
  struct stat st;
  const int e = io::statFd(fd, st);
  if (e != 0 || !S_ISREG(st.st_mode)) {
    oserr = e;
    (void)io::closeFd(fd);
    fd = -1;
    status = e != 0 ? ddf_status::dataOpenFailed : ddf_status::notRegular;
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

int chan::fileSize(long long& size) const {
  struct stat st;
  const int e = fd >= 0 ? io::statFd(fd, st) : io::statPath(path, st);
  if (e == 0) size = st.st_size;
  return e;
}

// A file shorter than its window (created, or cut short) is filled up with undefined
// words, so that no stored sample reads as a value that was never written.
bool chan::fillWindow() {
  if (!goodCode(code) || length <= 0) return true;
  struct stat st;
  if (const int e = io::statFd(fd, st)) {
    oserr = e;
    return false;
  }
  const int width = lSize[code];
  const long long want = std::min(static_cast<long long>(length) * width, maxFileBytes);
  long long at = st.st_size;
  if (at >= want) return true;
  const std::uint32_t u = undefWord(code);
  seekw(at);
  // A cut sample at the end is completed byte by byte, then whole words follow.
  for (; at % width != 0 && at < want; ++at) putw(u >> (8 * (at % width)), 1);
  putUndefined((want - at) / width);
  return flushbuf();
}

int chan::errase(int newOffset) {
  if (mode == 0) {
    status = ddf_status::readOnly;
    return status;
  }
  offset = newOffset;
  length = 0;
  rpos = wpos = 0;
  bufLen = 0;  // the file is emptied: pending bytes are void
  closefile();
  wfail = false;
  mode = 2;
  if (const int e = openFile(opm[2] | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {
    oserr = e;
    status = e == EXDEV ? ddf_status::pathRefused : ddf_status::dataOpenFailed;
  } else if (regularFile()) {
    status = ddf_status::good;
    unsynced = true;  // emptied
    buf.reset(io::alignedBytesOrNull(bufSize).release());
    if (!buf) {
      oserr = ENOMEM;
      status = ddf_status::writeFailed;
    }
    bufPos = 0;
  }
  return status;
}

int chan::sync() {
  if (fd < 0) return ddf_status::good;
  const bool flushed = flushbuf();
  // The samples' bytes and the size that reads them: no other metadata. Nothing written since
  // the last sync: nothing to wait for.
  const int e = flushed && mode != 0 && unsynced ? io::syncData(fd) : 0;
  if (flushed && e == 0) unsynced = false;
  if (!flushed || e != 0) {
    if (!wfail) oserr = e;
    wfail = true;
    status = ddf_status::writeFailed;
    return status;
  }
  return ddf_status::good;
}

int chan::startSync() {
  if (fd < 0) return ddf_status::good;
  if (!flushbuf()) {
    status = ddf_status::writeFailed;
    return status;
  }
#ifdef SYNC_FILE_RANGE_WRITE
  // Only a hint: sync() still waits for every byte. Nothing written since the last sync:
  // nothing to start.
  if (mode != 0 && unsynced) (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  return ddf_status::good;
}

void chan::abandon() {
  bufLen = 0;
  closefile();
}

void chan::closefile() {
  if (fd >= 0) {
    flushbuf();
    // Data that had to be kept was synced (sync) before: a late error of the close tells
    // nothing more.
    (void)io::closeFd(fd);
    fd = -1;
  }
  bufLen = 0;
  bufPos = 0;
  buf.reset();
  undefBlock.reset();
}

// ---- write buffer ----

// Moves the buffered write position to byte pos; costs a flush only when pos is not where
// the buffered bytes end.
bool chan::seekw(long long pos) {
  if (pos != bufPos + bufLen) {
    if (!flushbuf()) return false;
    bufPos = pos;
  }
  return true;
}

// Appends the low width bytes of word, low byte first.
inline void chan::putw(std::uint32_t word, int width) {
  if (bufLen + width > bufSize && !flushbuf()) return;
  unsigned char* p = buf.get() + bufLen;
  for (int i = 0; i < width; ++i) p[i] = static_cast<unsigned char>(word >> (8 * i));
  bufLen += width;
}

// Appends n undefined words. A long run is written straight from a block of them, 1 MiB a
// call, kept while the file is open; what is left goes through the buffer.
void chan::putUndefined(long long n) {
  const int width = lSize[code];
  const std::uint32_t u = undefWord(code);
  const long long perBlock = undefBlockBytes / width;
  if (n >= perBlock && flushbuf()) {
    if (!undefBlock) {
      undefBlock.reset(io::alignedBytesOrNull(static_cast<std::size_t>(perBlock * width)).release());
      if (undefBlock) putWords(undefBlock.get(), perBlock, u, width);
    }
    for (; undefBlock && n >= perBlock && !wfail; n -= perBlock)
      writeOut(undefBlock.get(), static_cast<std::size_t>(perBlock * width));
  }
  for (; n > 0 && !wfail; --n) putw(u, width);
}

// Writes the buffered bytes at bufPos. A failure is kept in wfail; the bytes are dropped.
bool chan::flushbuf() {
  if (bufLen == 0 || fd < 0) return !wfail;
  writeOut(buf.get(), static_cast<std::size_t>(bufLen));
  bufLen = 0;
  return !wfail;
}

// Writes n bytes at bufPos and moves bufPos past them; nothing more after a failure.
void chan::writeOut(const unsigned char* p, std::size_t n) {
  unsynced = true;
  if (!wfail) {
    if (const int e = io::writeAllAt(fd, p, n, static_cast<off_t>(bufPos))) {
      oserr = e;
      wfail = true;
    }
  }
  bufPos += static_cast<long long>(n);
}

// Checks the code and the byte range of n samples at wpos and positions the buffer there.
// Sets noSampleForm for a code without sample form, writeFailed when the range leaves the file's byte range or
// the channel cannot write (read mode, an earlier failure).
bool chan::startw(int n) {
  if (!goodCode(code)) {
    status = ddf_status::noSampleForm;
    return false;
  }
  const int width = lSize[code];
  const long long first = (static_cast<long long>(wpos) - offset) * width;
  const long long end = first + static_cast<long long>(n) * width;
  if (mode == 0 || !buf || wfail || first < 0 || end > maxFileBytes || !seekw(first)) {
    wfail = wfail || mode == 0 || !buf;
    status = ddf_status::writeFailed;
    return false;
  }
  return true;
}

void chan::wri(int n) {
  if (!startw(n)) return;
  putUndefined(n);
  status = wfail ? ddf_status::writeFailed : ddf_status::good;
}

template <class T>
void chan::wri(int n, const T* values) {
  if (!startw(n)) return;
  if (code == ddf_code::f4) {
    Wri<float>(n, values);
  } else {
    Wri<std::uint32_t>(n, values);
  }
  status = wfail ? ddf_status::writeFailed : ddf_status::good;
}

// ---- conversion ----

template <>
std::uint32_t chan::undef<std::uint32_t>() const {
  return tValid[code];
}

template <>
float chan::undef<float>() const {
  return UNDEF::Undef;
}

// Unsigned codes: y cut to a whole word when 0 <= y < the undefined word; otherwise (NaN
// included) the undefined word.
template <>
std::uint32_t chan::getValid<std::uint32_t>(double y) const {
  if (y >= 0.0 && y < static_cast<double>(tValid[code])) return static_cast<std::uint32_t>(y);
  return tValid[code];
}

// "f4": y rounded to single precision (beyond the float range: the infinity of its sign);
// above UNDEF::maxValid, NaN and +infinity included, UNDEF::Undef. No lower bound.
template <>
float chan::getValid<float>(double y) const {
  // Rounding to nearest reaches infinity only from FLT_MAX + half its last place on (the tie
  // goes to the even neighbour, which is infinity); below that the nearest float is FLT_MAX.
  constexpr double overflow = 0x1.ffffffp127;
  float f;
  if (y >= overflow) {
    f = std::numeric_limits<float>::infinity();
  } else if (y <= -overflow) {
    f = -std::numeric_limits<float>::infinity();
  } else {
    f = static_cast<float>(y);  // NaN stays NaN
  }
  return f <= UNDEF::maxValid ? f : UNDEF::Undef;
}

// Each value v: undefined word when !isValid(v), else getValid((v - base) / k + wBase) with
// k = scale * sensitivity; the loop itself is chan_encode's, the same for every value without
// a branch. The words go straight into the write buffer, as many at a time as it has room for.
template <class S, class T>
void chan::Wri(int n, const T* values) {
  const chan_encode::Encoding e{code, base, scale * sensitivity, wBase[code], undefWord(code)};
  const int width = lSize[code];
  while (n > 0) {
    if (bufLen + width > bufSize && !flushbuf()) return;
    const int m = std::min(n, (bufSize - bufLen) / width);
    chan_encode::encode<S>(values, m, buf.get() + bufLen, e);
    bufLen += m * width;
    values += m;
    n -= m;
  }
}

// ---- cursor ----

template <class T>
int chan::rewrite(int n, const T* values, int index) {
  if (status > 0) return status;
  wpos = index;
  const long long skip = std::min(static_cast<long long>(offset) - index, static_cast<long long>(n));
  const bool leftOut = skip > 0;
  if (leftOut) {
    wpos += static_cast<int>(skip);
    n -= static_cast<int>(skip);
    values += skip;
  }
  if (n > 0) {
    if (status == ddf_status::notOpened) {
      const int w = wpos;
      open();
      wpos = w;
    }
    // The cursor and the window must stay within int; such a write fails instead.
    const long long end = static_cast<long long>(wpos) + n;
    const long long stored = static_cast<long long>(offset) + length;
    // A header's negative length puts the stored end below the offset: the gap up to the
    // cursor must still be one int count.
    const long long gap = wpos - stored;
    if (end > INT_MAX || end - offset > INT_MAX || stored > INT_MAX || stored < INT_MIN ||
        gap > INT_MAX) {
      if (status <= 0) status = ddf_status::writeFailed;
      return status;
    }
    if (gap > 0) {
      wpos = static_cast<int>(stored);
      if (status <= 0) wri(static_cast<int>(gap));
      wpos += static_cast<int>(gap);
    }
    if (status <= 0) wri(n, values);
    wpos += n;
    if (wpos - offset > length) length = wpos - offset;
  }
  if (leftOut && status == 0) status = ddf_status::leftOut;
  return status;
}

// Puts the cursor after the stored samples for n more, opening the data file at the first
// write. Appending needs such a place: a header's negative length gives none, and the cursor
// must stay within int.
bool chan::startAppend(int n) {
  if (status == ddf_status::notOpened) open();
  const long long start = static_cast<long long>(offset) + length;
  if (status <= 0 && (length < 0 || start < INT_MIN || start + n > INT_MAX ||
                      static_cast<long long>(length) + n > INT_MAX)) {
    status = ddf_status::writeFailed;
  }
  if (status > 0) return false;
  wpos = static_cast<int>(start);
  return true;
}

template <class T>
int chan::write(int n, const T* values) {
  if (status > 0 || n <= 0 || !startAppend(n)) return status;
  wri(n, values);
  if (status == 0) length += n;
  return status;
}

int chan::writeUndefined(int n) {
  if (status > 0 || n <= 0 || !startAppend(n)) return status;
  wri(n);
  if (status == 0) length += n;
  return status;
}

int chan::steadyRun(int index, int n) const {
  if (n <= 0 || status > 0) return 0;
  if (index < offset) return static_cast<int>(std::min<long long>(n, static_cast<long long>(offset) - index));
  // The first sample inside the window may open the data file or fail: it goes alone.
  if (index == offset || !goodCode(code) || fd < 0) return 0;
  // The limits that rewrite and startw test: the cursor and the window within int, the last
  // byte within the data file's range.
  const long long at = static_cast<long long>(index) - offset;
  long long room = std::min<long long>(static_cast<long long>(INT_MAX) - index,
                                       static_cast<long long>(INT_MAX) - at);
  room = std::min(room, maxFileBytes / lSize[code] - at);
  return static_cast<int>(std::clamp<long long>(room, 0, n));
}

template int chan::rewrite<double>(int, const double*, int);
template int chan::rewrite<float>(int, const float*, int);
template int chan::write<double>(int, const double*);
template int chan::write<float>(int, const float*);
template void chan::wri<double>(int, const double*);
template void chan::wri<float>(int, const float*);
