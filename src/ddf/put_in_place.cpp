// The recovery of a create or replace that was cut off, and the names of a new data set's data
// files (put_in_place.h).
#include "put_in_place.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "chan.h"
#include "common_errors.h"
#include "io/durable.h"
#include "io/fd.h"
#include "iddf.h"

namespace ddf_place {

const char* const replacedRecord = "replaced";

std::string besideFolder(const std::string& name) {
  // A name with a drive-like prefix ("x:LB") keeps it in front: the header's "file" values are
  // read relative to "x:", so the names inside the folder must split the same way.
  if (name.size() > 1 && name[1] == ':')
    return name.substr(0, 2) + io::hiddenSibling(name.substr(2), ".new");
  return io::hiddenSibling(name, ".new");
}

std::string nameBeside(const std::string& name) {
  return besideFolder(name) + "/" + common_errors::strfile(name);
}

std::string besideOf(const std::string& name, const std::string& path) {
  return nameBeside(name) + path.substr(name.size());
}

namespace {

// A header is a few kilobytes; anything far larger is no header of this library's.
constexpr std::size_t maxText = 64u << 20;

// Whether h names path: by path, or as the same existing file.
bool names(const iddf& h, const std::string& path) {
  struct stat st;
  const bool there = ::stat(path.c_str(), &st) == 0;
  for (int i = 0; i < h.Channels(); ++i) {
    const std::string& p = h.Chan(i)->Path();
    if (p == path) return true;
    struct stat other;
    if (there && ::stat(p.c_str(), &other) == 0 && io::sameFile(st, other)) return true;
  }
  return false;
}

bool isEntry(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Removes path; a file already gone is fine.
void removeFile(const std::string& path, Outcome& out) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && !out.failed()) out = {errno, path};
}

// The entries of the folder beside, each checked to be a plain file (no link is followed).
bool plainEntries(const std::string& beside, std::vector<std::string>& entries, Outcome& out) {
  const int fd = ::open(beside.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    out = {errno == ELOOP ? ENOTDIR : errno, beside};
    return false;
  }
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    out = {errno, beside};
    ::close(fd);
    return false;
  }
  bool plain = true;
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st;
    if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      out = {errno, beside + "/" + n};
      plain = false;
      break;
    }
    if (!S_ISREG(st.st_mode)) {
      out = {0, beside + "/" + n};
      plain = false;
      break;
    }
    entries.push_back(n);
  }
  ::closedir(d);  // closes fd too
  return plain;
}

// The header read from text as the header of data set name, so that its data files are the
// paths beside name; false when the text is no readable header.
bool headerOf(const std::string& name, const std::string& text, iddf& h) {
  return text.find('\0') == std::string::npos && h.open(name, text.c_str());
}

// Removes the data files of made (a new data set's header) that were moved into the data
// set's folder already: those no longer in the folder beside. None that the header in place
// names.
void removeMovedOut(const std::string& name, const iddf& made,
                    const iddf* current, Outcome& out) {
  for (int i = 0; i < made.Channels(); ++i) {
    const std::string& p = made.Chan(i)->Path();
    if (!ownDataFile(name, p)) continue;
    if (isEntry(besideOf(name, p)) || !isEntry(p) || (current != nullptr && names(*current, p))) continue;
    removeFile(p, out);
  }
}

// Removes the data files of the replaced data set (old) that are this library's names for it
// and that the header in place (current) does not name.
void removeReplaced(const std::string& name, const iddf& old, const iddf& current, Outcome& out) {
  for (int i = 0; i < old.Channels(); ++i) {
    const std::string& p = old.Chan(i)->Path();
    if (ownDataFile(name, p) && !names(current, p)) removeFile(p, out);
  }
}

}  // namespace

bool readText(const std::string& path, std::string& text) {
  text.clear();
  const io::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat st;
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char buf[65536];
  for (;;) {
    const ssize_t n = io::readSome(fd.get(), buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > maxText) return false;
  }
}

bool ownDataFile(const std::string& name, const std::string& path) {
  if (path.size() <= name.size() + 1 || path.compare(0, name.size(), name) != 0 || path[name.size()] != '.')
    return false;
  std::size_t end = path.size();
  if (path[end - 1] == 'r') --end;
  if (end == name.size() + 1) return false;
  for (std::size_t i = name.size() + 1; i < end; ++i)
    if (path[i] < '0' || path[i] > '9') return false;
  return true;
}

std::string dataFileFor(const std::string& name, int number, const iddf* old) {
  const std::string plain = name + "." + std::to_string(number);
  for (const std::string& candidate : {plain, plain + "r"})
    if (old == nullptr || !names(*old, candidate)) return candidate;
  return std::string();
}

Outcome recover(const std::string& name) {
  Outcome out;
  const std::string beside = besideFolder(name);
  struct stat st;
  if (::lstat(beside.c_str(), &st) != 0) {
    if (errno != ENOENT) out = {errno, beside};
    return out;
  }
  if (!S_ISDIR(st.st_mode)) return {ENOTDIR, beside};
  std::vector<std::string> entries;
  if (!plainEntries(beside, entries, out)) return out;

  std::string pendingText, recordText, currentText;
  const bool pending = readText(nameBeside(name) + iddf::ext, pendingText);
  const bool record = readText(beside + "/" + replacedRecord, recordText);
  const bool current = readText(name + iddf::ext, currentText);
  iddf now;
  const bool nowReads = current && headerOf(name, currentText, now);
  if (pending) {
    // Cut off before the commit: the new data set goes, the header in place stays.
    iddf made;
    if (headerOf(name, pendingText, made)) removeMovedOut(name, made, nowReads ? &now : nullptr, out);
  } else if (record && current && currentText != recordText && nowReads) {
    // Cut off after the commit: what is left of the old data set goes.
    iddf old;
    if (headerOf(name, recordText, old)) removeReplaced(name, old, now, out);
  }
  // What beside tells which files to remove stays until they are gone: a later taker of the
  // lock tries again.
  if (out.failed()) return out;
  for (const std::string& e : entries) removeFile(beside + "/" + e, out);
  if (out.failed()) return out;
  if (::rmdir(beside.c_str()) != 0 && errno != ENOENT) return {errno, beside};
  if (const int e = io::syncDirectory(io::directoryOf(name + iddf::ext))) return {e, io::directoryOf(name + iddf::ext)};
  return out;
}

}  // namespace ddf_place
