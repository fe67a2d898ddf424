// The converter under a fault at every one of its calls on files: a run within one year, a
// run across New Year into an existing data set, and one that makes the new year's data set
// (TARVIMOX_NEW_YEAR=create). The data sets hold hourly samples, so that a year's files stay
// small.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "harness.h"
#include "sweep.h"

namespace hardening {
namespace {

// After a failure or a kill: the archive as before or with the latest CSV appended (after a
// kill: a leading part of it), the DT log as before or as after a clean run, and each data set
// as before or as after a clean run, its data files word by word (they are written in place).
// A data set the run makes is missing, or as made (every sample undefined), or as after a
// clean run, word by word; after a kill its data files may be there without its header.
// Nothing else is left, but for what a kill may leave: the temporary file of a replace, the
// folder beside a data set being made.
std::string judgeFault(const Tree& got, const Tree& before, const Tree& clean, bool killed) {
  const auto leftByAKill = [](const std::string& p) {
    return endsWith(p, ".tmp") || p.find(".new/") != std::string::npos;
  };
  std::string why = killed ? strays(got, before, clean, leftByAKill) : strays(got, before, clean);
  const auto add = [&](const std::string& w) {
    if (!w.empty()) why += (why.empty() ? "" : "; ") + w;
  };
  add(archiveAfterFault("out/long.csv", got, before, clean, !killed));
  add(wholeFile("out/dt.log", got, before, clean));
  add(wholeFile("in/latest.csv", got, before, clean));
  for (const auto& [path, bytes] : clean) {
    if (path.compare(0, 4, "ddf/") != 0 || !endsWith(path, ".ddf")) continue;
    const std::string set = path.substr(0, path.size() - 4);
    const std::vector<std::pair<std::string, int>> data{{set + ".1", 4}, {set + ".2", 2}};
    if (before.count(path)) {
      add(wholeFile(path, got, before, clean));
      for (const auto& [file, width] : data) add(wordsOf(file, width, got, before, clean));
      continue;
    }
    Tree made = before;
    made[path] = bytes;
    for (const auto& [file, width] : data)
      if (clean.count(file))
        made[file] = undefinedSamples(width == 4 ? "f4" : "u2", static_cast<long>(clean.at(file).size()) / width);
    // Not made (a kill among the renames may leave the data files moved in already, without
    // the header: the next taker of the lock removes them), or made.
    if (!got.count(path)) {
      for (const auto& [file, width] : data)
        if (got.count(file)) add(killed ? wholeFile(file, got, made, made) : file + " is left without its header");
      continue;
    }
    add(wholeFile(path, got, made, clean));
    for (const auto& [file, width] : data) add(wordsOf(file, width, got, made, clean));
  }
  return why;
}

// A station's scratch folder: in/latest.csv, out/long.csv (one line before the run), out/dt.log
// (made by the run), and the yearly data sets ddf/ST_YEAR, each with channel 1 "f4" over the
// whole year (its data file full of undefined samples) and channel 2 "u2" still empty.
struct Site {
  TempDir tmp;
  std::string csv;
  std::vector<int> years;  // the data sets there before the run
  std::string archiveBefore = "2025-01-01T00:00:00.000,G,0.50V,0.25V\n";

  Site(const std::string& csvText, std::vector<int> setYears) : csv(csvText), years(std::move(setYears)) {
    makeDir(tmp / "in");
    makeDir(tmp / "out");
    makeDir(tmp / "ddf");
  }

  static int hours(int year) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return (leap ? 366 : 365) * 24;
  }

  static std::string header(int year) {
    const std::string name = "ST_" + std::to_string(year);
    const int n = hours(year);
    std::string h = "#ddfTXT0\n[info]\n version{100}\n date{01.01." + std::to_string(year) +
                    " 00:00:00.000000}\n sampling{1h}\n length{" + std::to_string(n) +
                    "}\n channels{2}\n site{Test site}\n comment*{}\n file{" + name + "}\n";
    for (int c = 1; c <= 2; ++c)
      h += "[channel]\n offset{0}\n length{" + std::to_string(c == 1 ? n : 0) + "}\n channel{" +
           std::to_string(c) + "}\n name{U" + std::to_string(c) + "}\n unit{V}\n sensitivity{1}\n"
           " scale{1}\n base{0}\n rotation{0}\n delay{0s}\n code{" + (c == 1 ? "f4" : "u2") +
           "}\n comment*{}\n file{" + name + "." + std::to_string(c) + "}\n";
    return h + "[]\n";
  }

  void reset() const {
    for (const auto& n : listDir(tmp / "ddf")) {
      const std::string p = tmp / ("ddf/" + n);
      if (isDirectory(p)) {
        for (const auto& m : listDir(p)) ::unlink((p + "/" + m).c_str());
        ::rmdir(p.c_str());
      } else {
        ::unlink(p.c_str());
      }
    }
    ::unlink((tmp / "out/dt.log").c_str());
    for (const auto& n : listDir(tmp / "out"))
      if (n != "long.csv") ::unlink((tmp / ("out/" + n)).c_str());
    writeFile(tmp / "in/latest.csv", csv);
    writeFile(tmp / "out/long.csv", archiveBefore);
    for (int y : years) {
      writeFile(tmp / ("ddf/ST_" + std::to_string(y) + ".ddf"), header(y));
      writeFile(tmp / ("ddf/ST_" + std::to_string(y) + ".1"), undefinedSamples("f4", hours(y)));
    }
  }

  Subject subject(const std::vector<std::string>& env = {}) const {
    Subject s;
    s.program = TARVIMOX_FAULTY_BINARY;
    s.args = {tmp / "in/latest.csv", tmp / "ddf/ST", tmp / "out/long.csv", tmp / "out/dt.log", "2"};
    s.env = env;
    s.reset = [this] { reset(); };
    s.state = [this] { return dirContents(tmp.path()); };
    s.afterFault = judgeFault;
    s.mayIgnore = quietOrAfterCommit;
    s.afterRerun = [](const Tree& got, const Tree& prior, const Tree& before, const Tree& clean) {
      std::string why = archiveAfterRerun("out/long.csv", got, prior, before, clean);
      Tree rest = got, want = clean;
      rest.erase("out/long.csv");
      want.erase("out/long.csv");
      return why + differences(rest, want);
    };
    return s;
  }
};

TEST(Sweep, ConverterWithinOneYear) {
  const Site site(csvLines(2025, 3, 5, 0, 0, 0, 24, 2, 3600000), {2025});
  report("converter, one year", sweep(site.subject()));
}

TEST(Sweep, ConverterAcrossNewYear) {
  const Site site(csvLines(2025, 12, 31, 20, 0, 0, 8, 2, 3600000), {2025, 2026});
  report("converter, across New Year", sweep(site.subject()));
}

// The new year's data set is made like last year's, then takes its samples.
TEST(Sweep, ConverterMakingTheNewYearsDataSet) {
  const Site site(csvLines(2025, 12, 31, 20, 0, 0, 8, 2, 3600000), {2025});
  report("converter, TARVIMOX_NEW_YEAR=create", sweep(site.subject({"TARVIMOX_NEW_YEAR=create"})));
}

// The durable order of a clean run, from its calls: the archive and every data file the run
// wrote are synced before the DT log is written (the DT log claims their samples), and each
// header is put in place after the syncs of its data files and after the DT log.
std::string durableOrder(const std::vector<Call>& calls, const std::string& root) {
  const auto isSync = [](const Call& c) { return c.name == "fsync" || c.name == "fdatasync"; };
  const auto isWrite = [](const Call& c) { return c.name == "write" || c.name == "pwrite"; };
  long dtLogWritten = 0, dtLogPlaced = 0;
  for (const Call& c : calls) {
    if (dtLogWritten == 0 && isWrite(c) && c.file == root + "/out/.dt.log.tmp") dtLogWritten = c.n;
    if (c.name.compare(0, 6, "rename") == 0 && endsWith(c.file, " " + root + "/out/dt.log")) dtLogPlaced = c.n;
  }
  if (dtLogWritten == 0 || dtLogPlaced == 0) return "no DT log written";
  std::string why;
  // Each file written, and the first sync of it after its last write.
  std::map<std::string, long> lastWrite, syncedAt;
  for (const Call& c : calls)
    if (isWrite(c)) lastWrite[c.file] = c.n;
  for (const Call& c : calls)
    if (isSync(c) && lastWrite.count(c.file) && c.n > lastWrite[c.file] && !syncedAt.count(c.file))
      syncedAt[c.file] = c.n;
  std::map<std::string, long> lastDataSync;  // per data set
  bool dataWritten = false;
  for (const auto& [file, n] : lastWrite) {
    const bool archive = file == root + "/out/long.csv";
    const std::size_t dot = file.rfind('.');
    const bool data = file.compare(0, root.size() + 5, root + "/ddf/") == 0 && dot != std::string::npos &&
                      file.find("/.", root.size()) == std::string::npos &&
                      file.find_first_not_of("0123456789r", dot + 1) == std::string::npos;
    if (!archive && !data) continue;
    dataWritten = dataWritten || data;
    if (!syncedAt.count(file) || syncedAt[file] > dtLogWritten) {
      why += " " + file + " is not synced before the DT log is written;";
      continue;
    }
    if (data) {
      long& last = lastDataSync[file.substr(0, dot) + ".ddf"];
      last = std::max(last, syncedAt[file]);
    }
  }
  for (const auto& [header, synced] : lastDataSync) {
    long placed = 0;
    for (const Call& c : calls)
      if (c.name.compare(0, 6, "rename") == 0 && endsWith(c.file, " " + header)) placed = c.n;
    if (placed < synced || placed < dtLogPlaced)
      why += " " + header + " is put in place before its data files are synced or before the DT log;";
  }
  if (!dataWritten) why += " no data file written;";
  return why;
}

TEST(DurableOrder, DataFilesSyncedBeforeTheDtLogAndEachHeaderAfter) {
  const struct {
    const char* what;
    Site site;
    std::vector<std::string> env;
  } cases[] = {
      {"one year", Site(csvLines(2025, 3, 5, 0, 0, 0, 24, 2, 3600000), {2025}), {}},
      {"across New Year", Site(csvLines(2025, 12, 31, 20, 0, 0, 8, 2, 3600000), {2025, 2026}), {}},
      {"making the new year", Site(csvLines(2025, 12, 31, 20, 0, 0, 8, 2, 3600000), {2025}),
       {"TARVIMOX_NEW_YEAR=create"}},
  };
  for (const auto& c : cases) {
    ProcessResult r;
    const std::vector<Call> calls = callsOf(c.site.subject(c.env), &r);
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.out << r.err;
    EXPECT_EQ(durableOrder(calls, c.site.tmp.path()), "") << c.what;
  }
}

}  // namespace
}  // namespace hardening
