// The recovery of a create or replace that was cut off, and the names of a new data set's data
// files (put_in_place.h).
#include "put_in_place.h"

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
#include "io/paths.h"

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

// Whether h names path: by path, or as the same existing file. A file that cannot be looked
// at counts as named (it is left alone), its errno in error.
bool names(const iddf& h, const std::string& path, int& error) {
  for (int i = 0; i < h.Channels(); ++i) {
    const std::string& p = h.Chan(i)->Path();
    bool same = p == path;
    if (!same) error = io::sameFile(path, p, same);
    if (same || error != 0) return true;
  }
  return false;
}

// Whether path is an entry of its folder; false with error set when that cannot be told.
bool isEntry(const std::string& path, int& error) {
  struct stat st;
  const int e = io::lstatPath(path, st);
  if (e != ENOENT) error = e;
  return e == 0;
}

// Removes path; a file already gone is fine.
void removeFile(const std::string& path, Outcome& out) {
  const int e = io::removeFile(path);
  if (e != 0 && e != ENOENT && !out.failed()) out = {e, path};
}

// The entries of the folder beside, each checked to be a plain file (no link is followed).
bool plainEntries(const std::string& beside, std::vector<std::string>& entries, Outcome& out) {
  io::UniqueFd fd;
  if (const int e = io::openFile(beside, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0, fd)) {
    out = {e == ELOOP ? ENOTDIR : e, beside};
    return false;
  }
  std::vector<std::string> names;
  if (const int e = io::listFolder(fd.get(), names)) {
    out = {e, beside};
    return false;
  }
  for (const std::string& n : names) {
    struct stat st;
    if (const int e = io::statAt(fd.get(), n, st, AT_SYMLINK_NOFOLLOW)) {
      if (e == ENOENT) continue;
      out = {e, beside + "/" + n};
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      out = {0, beside + "/" + n};
      return false;
    }
    entries.push_back(n);
  }
  return true;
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
    int e = 0;
    const bool skip = isEntry(besideOf(name, p), e) || !isEntry(p, e) ||
                      (current != nullptr && names(*current, p, e));
    if (e != 0 && !out.failed()) out = {e, p};
    if (skip || e != 0) continue;
    removeFile(p, out);
  }
}

// Removes the data files of the replaced data set (old) that are this library's names for it
// and that the header in place (current) does not name.
void removeReplaced(const std::string& name, const iddf& old, const iddf& current, Outcome& out) {
  for (int i = 0; i < old.Channels(); ++i) {
    const std::string& p = old.Chan(i)->Path();
    int e = 0;
    if (ownDataFile(name, p) && !names(current, p, e)) removeFile(p, out);
    if (e != 0 && !out.failed()) out = {e, p};
  }
}

}  // namespace

int readText(const std::string& path, std::string& text) {
  text.clear();
  io::UniqueFd fd;
  struct stat st;
  int e = io::openFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0, fd);
  if (e == 0) e = io::statFd(fd.get(), st);
  if (e == 0 && !S_ISREG(st.st_mode)) e = EINVAL;
  char buf[65536];
  while (e == 0) {
    std::size_t n;
    e = io::readSome(fd.get(), buf, sizeof buf, n);
    if (e != 0 || n == 0) break;
    text.append(buf, n);
    if (text.size() > maxText) e = EFBIG;
  }
  if (e != 0) text.clear();
  return e;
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

int dataFileFor(const std::string& name, int number, const iddf* old, std::string& path) {
  const std::string plain = name + "." + std::to_string(number);
  path.clear();
  for (const std::string& candidate : {plain, plain + "r"}) {
    int e = 0;
    if (old == nullptr || !names(*old, candidate, e)) {
      path = candidate;
      return 0;
    }
    if (e != 0) return e;
  }
  return 0;
}

Outcome recover(const std::string& name) {
  Outcome out;
  const std::string beside = besideFolder(name);
  struct stat st;
  if (const int e = io::lstatPath(beside, st)) {
    if (e != ENOENT) out = {e, beside};
    return out;
  }
  if (!S_ISDIR(st.st_mode)) return {ENOTDIR, beside};
  std::vector<std::string> entries;
  if (!plainEntries(beside, entries, out)) return out;

  // A file that is there but cannot be read stops the recovery: what it holds decides.
  std::string pendingText, recordText, currentText;
  const auto read = [&](const std::string& path, std::string& text) {
    const int e = readText(path, text);
    if (e != 0 && e != ENOENT && e != EINVAL && e != ELOOP && e != EFBIG && !out.failed())
      out = {e, path};
    return e == 0;
  };
  const bool pending = read(nameBeside(name) + iddf::ext, pendingText);
  const bool record = read(beside + "/" + replacedRecord, recordText);
  const bool current = read(name + iddf::ext, currentText);
  if (out.failed()) return out;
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
  if (const int e = io::removeFolder(beside); e != 0 && e != ENOENT) return {e, beside};
  if (const int e = io::syncDirectory(io::directoryOf(name + iddf::ext))) return {e, io::directoryOf(name + iddf::ext)};
  return out;
}

}  // namespace ddf_place
