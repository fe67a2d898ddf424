#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace hardening {

namespace {

long nowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(const std::vector<std::string>& args, const RunOptions& o, int outFd,
                            int errFd) {
  const int in = ::open("/dev/null", O_RDONLY);
  if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) ::_exit(127);
  if (o.fileSizeLimit >= 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // an ignored disposition survives exec
    const rlimit lim{static_cast<rlim_t>(o.fileSizeLimit), static_cast<rlim_t>(o.fileSizeLimit)};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(127);
  }
  ::alarm(60);  // survives exec: a run that hangs ends on SIGALRM
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(TARVIMOX_BINARY));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(TARVIMOX_BINARY, argv.data());
  ::_exit(127);
}

}  // namespace

RunResult runTarvimox(const std::vector<std::string>& args, const RunOptions& o) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) fail("pipe");
  const long start = nowUs();
  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) execChild(args, o, out[1], err[1]);
  ::close(out[1]);
  ::close(err[1]);

  RunResult r;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  bool killed = o.killAfterUs < 0;
  while (open > 0) {
    int timeout = -1;
    if (!killed) {
      const long left = start + o.killAfterUs - nowUs();
      if (left <= 0) {
        ::kill(pid, SIGKILL);
        killed = true;
      } else {
        timeout = static_cast<int>((left + 999) / 1000);
      }
    }
    // Fine timing for kills: poll in steps of at most 1 ms, then spin out the last one.
    if (!killed && timeout <= 1) {
      while (nowUs() < start + o.killAfterUs) {
      }
      ::kill(pid, SIGKILL);
      killed = true;
      timeout = -1;
    }
    const int n = ::poll(fds, 2, timeout);
    if (n < 0 && errno != EINTR) fail("poll");
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int ws = 0;
  while (::waitpid(pid, &ws, 0) < 0)
    if (errno != EINTR) fail("waitpid");
  r.elapsedUs = nowUs() - start;
  if (WIFEXITED(ws)) {
    r.status = WEXITSTATUS(ws);
  } else if (WIFSIGNALED(ws)) {
    r.signal = WTERMSIG(ws);
  }
  return r;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/hardening-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) fail("mkdtemp");
  path_ = tmpl;
}

namespace {

void removeTree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    undoUnwritable(path);
    ::chmod(path.c_str(), 0700);
    for (const auto& name : listDir(path)) removeTree(path + "/" + name);
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

}  // namespace

TempDir::~TempDir() { removeTree(path_); }

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) fail("write " + path);
}

void makeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) fail("mkdir " + path);
}

std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& name : listDir(dir)) {
    const std::string p = dir + "/" + name;
    if (isDirectory(p)) {
      for (const auto& [sub, bytes] : snapshot(p)) files[name + "/" + sub] = bytes;
    } else {
      files[name] = readFile(p);
    }
  }
  return files;
}

namespace {

bool setImmutable(const std::string& dir, bool on) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool makeUnwritable(const std::string& dir) {
  if (::geteuid() != 0) return ::chmod(dir.c_str(), 0555) == 0;
  if (!setImmutable(dir, true)) return false;
  // Proof that it binds: a file cannot be made there.
  const std::string probe = dir + "/.probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return true;
  ::close(fd);
  undoUnwritable(dir);
  ::unlink(probe.c_str());
  return false;
}

void undoUnwritable(const std::string& dir) {
  if (::geteuid() == 0) setImmutable(dir, false);
  ::chmod(dir.c_str(), 0755);
}

std::string csvLines(int year, int month, int day, int hour, int minute, int second, long count,
                     int channels, long stepMs) {
  std::string text;
  text.reserve(static_cast<std::size_t>(count) * (26 + 8 * channels));
  // Plain calendar stepping within one month or across into the next; enough for fixtures.
  long ms = ((hour * 60L + minute) * 60 + second) * 1000;
  char line[256];
  for (long i = 0; i < count; ++i, ms += stepMs) {
    long t = ms;
    int d = day, mo = month, y = year;
    long dayMs = 86400000;
    while (t >= dayMs) {
      t -= dayMs;
      static const int len[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
      const int ml = mo == 2 && leap ? 29 : len[mo];
      if (++d > ml) {
        d = 1;
        if (++mo > 12) mo = 1, ++y;
      }
    }
    int n = std::snprintf(line, sizeof line, "%04d-%02d-%02dT%02ld:%02ld:%02ld.%03ld,G", y, mo, d,
                          t / 3600000, t / 60000 % 60, t / 1000 % 60, t % 1000);
    for (int k = 1; k <= channels; ++k)
      n += std::snprintf(line + n, sizeof line - n, ",%.2fV", (i % 1000) * 0.01 + k);
    text.append(line, static_cast<std::size_t>(n));
    text += '\n';
  }
  return text;
}

std::string dataSetHeader(const std::string& fileName, const std::string& dateText,
                          const std::vector<Channel>& channels, const std::string& comment) {
  int length = 0;
  for (const auto& c : channels) length = std::max(length, c.length);
  std::ostringstream h;
  h << "#ddfTXT0\n[info]\n"
    << " version{100}\n"
    << " date{" << dateText << "}\n"
    << " sampling{1s}\n"
    << " length{" << length << "}\n"
    << " channels{" << channels.size() << "}\n"
    << " site{Test site}\n"
    << " latitude{50.25}\n"
    << " longitude{19.5}\n"
    << " height{350 m}\n"
    << " comment*{" << comment << "}\n"
    << " file{" << fileName << "}\n";
  for (const auto& c : channels) {
    h << "[channel]\n"
      << " offset{0}\n"
      << " length{" << c.length << "}\n"
      << " channel{" << c.number << "}\n"
      << " name{U" << c.number << "}\n"
      << " unit{V}\n"
      << " sensitivity{1}\n"
      << " scale{1}\n"
      << " base{0}\n"
      << " rotation{0}\n"
      << " delay{0s}\n"
      << " code{" << c.code << "}\n"
      << " comment*{}\n"
      << " file{" << fileName << "." << c.number << "}\n";
  }
  h << "[]\n";
  return h.str();
}

bool sameBytes(const std::string& got, const std::string& want, std::string* why) {
  if (got == want) return true;
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  *why = std::to_string(got.size()) + " bytes, expected " + std::to_string(want.size()) +
         ", first difference at byte " + std::to_string(i);
  return false;
}

int codeWidth(const std::string& code) {
  if (code == "u2") return 2;
  if (code == "u3") return 3;
  return 4;
}

std::string undefinedSamples(const std::string& code, long count) {
  // "f4": 2e38 as a little-endian float, 99 76 16 7F; the unsigned codes: all bytes FF.
  const std::string one = code == "f4" ? std::string("\x99\x76\x16\x7f", 4)
                                       : std::string(static_cast<std::size_t>(codeWidth(code)), '\xff');
  std::string s;
  s.reserve(one.size() * static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) s += one;
  return s;
}

}  // namespace hardening
