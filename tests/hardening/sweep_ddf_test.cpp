// ddf's commands that make a data set, under a fault at every one of their calls on files:
// `ddf create`, `ddf create --force` over another data set, `ddf create --like` and `ddf
// next-year`. A data set is put in place whole or not at all: after a failure it is as before
// or as after a clean run, all its files together; after a kill the next taker of its lock
// finishes or undoes what was cut off, so the rerun leaves exactly what a clean run leaves.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "harness.h"
#include "sweep.h"

namespace hardening {
namespace {

bool startsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

// The files of data set name in a tree: its header and data files (NAME.ddf, NAME.N, NAME.Nr).
Tree setFiles(const Tree& t, const std::string& name) {
  Tree out;
  for (const auto& [path, bytes] : t)
    if (startsWith(path, name + ".") && !endsWith(path, ".lock")) out[path] = bytes;
  return out;
}

// Why the files of data set name are wrong after a fault. As before or as after a clean run,
// all together; where a kill (or the cleanup after a commit) may have left more: the header as
// before with the old data files whole beside new data files moved in before the commit, or the
// header as after with the new data files whole beside old ones not yet removed.
std::string judgeSet(const std::string& name, const Tree& got, const Tree& before, const Tree& clean,
                     bool cutOff) {
  const Tree g = setFiles(got, name), b = setFiles(before, name), c = setFiles(clean, name);
  if (g == b || g == c) return "";
  if (!cutOff) return name + ": neither as before nor as after a clean run:" + differences(g, c);
  const std::string header = name + ".ddf";
  const Tree* whole = nullptr;  // the data set whose header is there
  const Tree* other = nullptr;  // the one whose files may be left beside it
  if (!g.count(header)) {
    if (b.count(header)) return name + ": the old header is gone before the new one is in place";
    whole = &b;
    other = &c;
  } else if (b.count(header) && g.at(header) == b.at(header)) {
    whole = &b;
    other = &c;
  } else if (c.count(header) && g.at(header) == c.at(header)) {
    whole = &c;
    other = &b;
  } else {
    return name + ": the header is neither the old one nor the new one";
  }
  for (const auto& [path, bytes] : *whole)
    if (!g.count(path) || g.at(path) != bytes) return name + ": " + path + " is not whole";
  for (const auto& [path, bytes] : g)
    if (!whole->count(path) && !(other->count(path) && other->at(path) == bytes))
      return name + ": " + path + " belongs to neither data set";
  return "";
}

// The files with the data file names a replace gives (NAME.Nr where the data set it replaces
// has NAME.N) taken back to NAME.N, in their paths and in the headers' "file" values: two
// replaces in a row leave one data set under either name.
Tree plainNames(const Tree& t) {
  static const std::regex fileName(R"((\.[0-9]+)r$)"), fileValue(R"((\.[0-9]+)r\})");
  Tree out;
  for (const auto& [path, bytes] : t)
    out[std::regex_replace(path, fileName, "$1")] =
        endsWith(path, ".ddf") ? std::regex_replace(bytes, fileValue, "$1}") : bytes;
  return out;
}

// What a kill or the cleanup after a commit may leave beside: the folder the new data set is
// built in, a temporary file of a replace.
bool leftBeside(const std::string& p) { return p.find(".new/") != std::string::npos || endsWith(p, ".tmp"); }

// A scratch folder with the data sets a command starts from, and the command on them.
struct Folder {
  TempDir tmp;
  std::vector<std::pair<std::string, std::vector<std::string>>> made;  // name, ddf create's options
  std::vector<std::string> sets;  // the data sets the command may change

  void reset() const {
    for (const auto& n : listDir(tmp.path())) {
      const std::string p = tmp / n;
      if (isDirectory(p)) {
        for (const auto& m : listDir(p)) ::unlink((p + "/" + m).c_str());
        ::rmdir(p.c_str());
      } else {
        ::unlink(p.c_str());
      }
    }
    for (const auto& [name, options] : made) {
      std::vector<std::string> args{"create", tmp / name};
      args.insert(args.end(), options.begin(), options.end());
      const ProcessResult r = runProcess(DDF_BINARY, args);
      if (r.status != 0) ADD_FAILURE() << "ddf create " << name << ": " << r.err;
    }
    // Samples of their own in the old data sets, so that old and new files differ.
    for (const auto& [name, options] : made) {
      const std::string first = tmp / (name + ".1");
      std::string bytes = readFile(first);
      for (std::size_t i = 0; i < bytes.size() && i < 64; ++i) bytes[i] = static_cast<char>(i);
      writeFile(first, bytes);
    }
  }

  Subject subject(const std::vector<std::string>& args) const {
    Subject s;
    s.program = DDF_FAULTY_BINARY;
    s.args = args;
    s.reset = [this] { reset(); };
    s.state = [this] { return dirContents(tmp.path()); };
    s.afterFault = [this](const Tree& got, const Tree& before, const Tree& clean, bool killed) {
      std::string why = strays(got, before, clean, [&](const std::string& p) {
        if (killed && leftBeside(p)) return true;
        for (const std::string& set : sets)
          if (startsWith(p, set + ".")) return true;  // judged with its data set
        return false;
      });
      for (const std::string& set : sets) {
        const std::string w = judgeSet(set, got, before, clean, killed);
        if (!w.empty()) why += (why.empty() ? "" : "; ") + w;
      }
      return why;
    };
    s.mayIgnore = quietOrAfterCommit;
    return s;
  }
};

const std::vector<std::string> hourly = {"--year", "2025", "--channels", "2", "--sampling", "1h"};

TEST(Sweep, DdfCreate) {
  Folder f;
  f.sets = {"ST_2025"};
  std::vector<std::string> args{"create", f.tmp / "ST_2025"};
  args.insert(args.end(), hourly.begin(), hourly.end());
  Subject s = f.subject(args);
  // Cut off after its commit, the create is done: the rerun finds it and says so.
  s.rerunRefused = [](const ProcessResult& r) {
    return r.status == 1 && r.err.find("exists already") != std::string::npos;
  };
  report("ddf create", sweep(s));
}

TEST(Sweep, DdfCreateForce) {
  Folder f;
  f.made = {{"ST_2025", {"--year", "2025", "--channels", "3", "--code", "u2", "--sampling", "1h"}}};
  f.sets = {"ST_2025"};
  std::vector<std::string> args{"create", f.tmp / "ST_2025", "--force"};
  args.insert(args.end(), hourly.begin(), hourly.end());
  Subject s = f.subject(args);
  // The rerun replaces the data set once more: the same data set, its data files perhaps
  // under the other of their names.
  s.afterRerun = [](const Tree& got, const Tree&, const Tree&, const Tree& clean) {
    return differences(plainNames(got), plainNames(clean));
  };
  report("ddf create --force", sweep(s));
}

TEST(Sweep, DdfCreateLike) {
  Folder f;
  f.made = {{"ST_2025", hourly}};
  f.sets = {"ST_2026"};
  Subject s = f.subject({"create", f.tmp / "ST_2026", "--like", f.tmp / "ST_2025", "--year", "2026"});
  s.rerunRefused = [](const ProcessResult& r) {
    return r.status == 1 && r.err.find("exists already") != std::string::npos;
  };
  report("ddf create --like", sweep(s));
}

TEST(Sweep, DdfNextYear) {
  Folder f;
  f.made = {{"ST_2025", hourly}};
  f.sets = {"ST_2026"};
  report("ddf next-year", sweep(f.subject({"next-year", f.tmp / "ST", "--year", "2026"})));
}

}  // namespace
}  // namespace hardening
