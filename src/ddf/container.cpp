// The data set container: open for update, create, add and remove channels, write samples,
// and close, which makes the channels' data durable and then replaces the header file
// atomically (temporary file beside it, synced, renamed over it, directory synced).
#include "container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "codes.h"
#include "common_errors.h"

namespace {

// Writes all of text to fd; false on any error or short write.
bool writeAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t w = ::write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  return true;
}

bool syncDir(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Whether a header file may be written at path: an existing one (where a symbolic link points)
// must be writable, and its directory must take the temporary file that replaces it.
bool headerWritable(const std::string& path) {
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  } else if (errno != ENOENT) {
    return false;
  }
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0))
    return false;
  const std::string dir = common_errors::strpath(target);
  return ::access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

ddf::ddf() = default;

ddf::~ddf() {
  close(0);
  clear_chans();
}

void ddf::closeHeld() {
  if (status != 1 && !close(0)) deleteChans();
}

bool ddf::open(const std::string& name) {
  closeHeld();
  ddffile(name);
  mode = 1;
  load(7);
  return status == 0;
}

bool ddf::create(const std::string& setName) {
  closeHeld();
  mode = 2;
  init();
  file = setName;
  // The header is written at close, replacing any old one whole; here it is only checked
  // that close will be allowed to, so a stop in between leaves an existing header as it was.
  status = headerWritable(setName + ext) ? ddf_status::good : ddf_status::createFailed;
  return status == 0;
}

bool ddf::create(const std::string& setName, const DT::date& start, const DT::time& sampling_,
                 int length_) {
  if (!create(setName)) return false;
  date = start;
  sampling = sampling_;
  length = length_;
  return true;
}

bool ddf::create(const std::string& setName, const std::string& templateName, bool copy) {
  const iddf tmpl(templateName);
  if (tmpl.Status() == 0) create(setName, tmpl, copy);
  return status == 0;
}

bool ddf::create(const std::string& setName, const iddf& tmpl, bool copy) {
  closeHeld();
  mode = 2;
  if (tmpl.Status() <= 0 && status == 1) {
    init(setName, tmpl, copy);
    file = setName;
    status = 0;
  } else {
    status = 16;
  }
  return status == 0;
}

bool ddf::close(int form) {
  if (status > 0) return status == 1;
  if (form != 0) {
    status = form == 1 ? 5 : 6;
    return false;
  }
  // The header must never describe samples that are not on disk. All channels' writes are
  // started before the first wait.
  for (chan* c : chans) {
    if (c->startSync() != 0) {
      status = c->Status();
      return false;
    }
  }
  for (chan* c : chans) {
    if (c->sync() != 0) {
      status = c->Status();
      return false;
    }
  }
  if (!replaceHeader()) {
    status = 17;
    return false;
  }
  clear_chans();
  return true;
}

bool ddf::replaceHeader() {
  std::ostringstream os;
  wrs(os, 0);
  const std::string text = os.str();

  // A header reached through a symbolic link is replaced where the link points.
  std::string target = file + ext;
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  const bool exists = ::stat(target.c_str(), &st) == 0;
  // A header that may not be written keeps its text, as it would on a rewrite in place.
  if (exists && ::access(target.c_str(), W_OK) != 0) return false;

  const std::string dir = common_errors::strpath(target);
  const std::string stem = dir + "." + common_errors::strfile(target) + ".tmp" +
                           std::to_string(static_cast<long>(::getpid())) + "_";
  std::string tmp;
  int fd = -1;
  for (int i = 0; i < 100 && fd < 0; ++i) {
    tmp = stem + std::to_string(i);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return false;
  if (exists) (void)::fchmod(fd, st.st_mode & 07777);  // keep the header's permissions
  bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return syncDir(dir);
}

chan* ddf::add(int channel, int code, int offset) {
  if (status > 0) return nullptr;
  // A code outside the table would be written as "***", which no reader takes back.
  if (code < 0 || code >= ddf_code::count) {
    status = ddf_status::codeRefused;
    return nullptr;
  }
  if (lchan(channel) >= 0) {
    status = ddf_status::channelExists;
    return nullptr;
  }
  std::unique_ptr<chan> c(new chan(file, channel, code, offset, mode));
  chans.push_back(c.get());
  return c.release();
}

chan* ddf::add(const chan* src, int channel) {
  if (status > 0 || src == nullptr) return nullptr;
  if (src->Code() < 0 || src->Code() >= ddf_code::count) {
    status = ddf_status::codeRefused;
    return nullptr;
  }
  if (lchan(channel < 0 ? src->Channel() : channel) >= 0) {
    status = -23;
    return nullptr;
  }
  std::unique_ptr<chan> c(new chan(file, *src, mode, channel));
  chans.push_back(c.get());
  return c.release();
}

bool ddf::remove(int channel) {
  if (status > 0) return false;
  const int i = lchan(channel);
  if (i < 0) {
    status = -24;
    return false;
  }
  delete chans[static_cast<std::size_t>(i)];
  chans.erase(chans.begin() + i);
  return status == 0;
}

template <class T>
int ddf::write(int channel, int n, const T* values) {
  if (status > 0) return status;
  const int i = lchan(channel);
  status = i < 0 ? 2 : chans[static_cast<std::size_t>(i)]->write(n, values);
  return status;
}

template <class T>
int ddf::rewrite(int channel, int n, const T* values, int index) {
  if (status > 0) return status;
  const int i = lchan(channel);
  status = i < 0 ? 2 : chans[static_cast<std::size_t>(i)]->rewrite(n, values, index);
  return status;
}

// One sample goes alone, in channel order, wherever a channel may open its data file or fail
// (the first sample, and the first inside a channel's window); between those, each channel
// takes the whole stretch in one call, which writes the same bytes with the same status.
template <class T>
int ddf::rewriteBlock(int channels, int n, const T* const* columns, int index) {
  if (status > 0 || channels <= 0 || n <= 0) return status;
  const int count = static_cast<int>(std::min<long long>(n, static_cast<long long>(INT_MAX) - index + 1));
  int s = 0;
  while (s < count) {
    for (int j = 1; j <= channels; ++j) {
      if (rewrite(j, 1, columns[j - 1] + s, index + s) > 0) return status;
    }
    ++s;
    int run = count - s;
    // Every channel exists and is good here: the sample before went to all of them.
    for (int j = 1; j <= channels && run > 0; ++j)
      run = chans[static_cast<std::size_t>(lchan(j))]->steadyRun(index + s, run);
    if (run == 0) continue;
    for (int j = 1; j <= channels; ++j) {
      status = chans[static_cast<std::size_t>(lchan(j))]->rewrite(run, columns[j - 1] + s, index + s);
      if (status > 0) return status;
    }
    s += run;
  }
  return status;
}

template int ddf::write<double>(int, int, const double*);
template int ddf::write<float>(int, int, const float*);
template int ddf::rewrite<double>(int, int, const double*, int);
template int ddf::rewrite<float>(int, int, const float*, int);
template int ddf::rewriteBlock<double>(int, int, const double* const*, int);
template int ddf::rewriteBlock<float>(int, int, const float* const*, int);
