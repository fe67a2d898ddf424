// Runs that overlap: six converters started at once on one archive and one data set, each
// with its own latest CSV file (disjoint hours of samples), twenty times over. The runs take
// turns through their locks, so every run ends well, the archive holds every latest file
// whole and exactly once, and every sample of every run is in its slot: channel 1 over a
// window that is on disk already, channel 2 growing from an empty data file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "ddf/ddf.h"
#include "harness.h"

namespace hardening {
namespace {

constexpr int kRuns = 6;
constexpr long kSamples = 300;  // per run, from the start of hour k of 05.03.2025
constexpr int kWindow = kRuns * 3600;

std::string wordBytes(std::uint32_t w, int width) {
  std::string s;
  for (int b = 0; b < width; ++b) s += static_cast<char>((w >> (8 * b)) & 0xff);
  return s;
}

// The stored word of CSV value text (as csvLines writes it) for "f4" or "u2".
std::string stored(double v, bool f4) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  const double d = std::strtod(text, nullptr);
  if (f4) {
    const float f = static_cast<float>(d);
    std::uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return wordBytes(w, 4);
  }
  return wordBytes(static_cast<std::uint32_t>(d + 32767.5), 2);
}

// The file part of a path.
std::string leafOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

struct Overlap {
  TempDir tmp;
  std::string name = tmp / "ST_2025", archive = tmp / "long.csv", dtLog = tmp / "dt.log";
  std::string archiveBefore = "2025-03-04T23:59:59.000,G,0.50V,0.25V\n";
  std::vector<std::string> csv;

  Overlap() {
    for (int k = 0; k < kRuns; ++k) {
      csv.push_back(csvLines(2025, 3, 5, k, 0, 0, kSamples, 2));
      writeFile(tmp / ("latest" + std::to_string(k) + ".csv"), csv.back());
    }
  }
  void reset() const {
    writeFile(archive, archiveBefore);
    writeFile(name + ".ddf", dataSetHeader("ST_2025", "05.03.2025 00:00:00.000000",
                                           {{1, "f4", kWindow}, {2, "u2", 0}}));
    writeFile(name + ".1", undefinedSamples("f4", kWindow));
    writeFile(name + ".2", "");
    ::unlink(dtLog.c_str());
  }
  std::vector<std::string> args(int k) const {
    return {tmp / ("latest" + std::to_string(k) + ".csv"), tmp / "ST", archive, dtLog, "2"};
  }
  // The data file of a channel once every run is in.
  std::string dataAfter(int channel) const {
    const bool f4 = channel == 1;
    const long length = f4 ? kWindow : (kRuns - 1) * 3600L + kSamples;
    std::string bytes = undefinedSamples(f4 ? "f4" : "u2", length);
    const int width = f4 ? 4 : 2;
    for (int k = 0; k < kRuns; ++k)
      for (long i = 0; i < kSamples; ++i)
        bytes.replace(static_cast<std::size_t>((k * 3600L + i) * width), width,
                      stored((i % 1000) * 0.01 + channel, f4));
    return bytes;
  }
};

// The archive: the old text, then each of the first runs latest files exactly once, whole,
// in some order.
bool holdsEachOnce(const std::string& a, const Overlap& o, std::string* why, int runs = kRuns) {
  if (a.compare(0, o.archiveBefore.size(), o.archiveBefore) != 0) {
    *why = "the old text is gone";
    return false;
  }
  std::vector<bool> used(runs, false);
  std::size_t at = o.archiveBefore.size();
  for (int n = 0; n < runs; ++n) {
    int k = 0;
    while (k < runs && (used[k] || a.compare(at, o.csv[k].size(), o.csv[k]) != 0)) ++k;
    if (k == runs) {
      *why = "no latest file whole at byte " + std::to_string(at);
      return false;
    }
    used[k] = true;
    at += o.csv[k].size();
  }
  if (at != a.size()) *why = std::to_string(a.size() - at) + " bytes too many";
  return at == a.size();
}

TEST(Overlap, SixRunsAtOnceTakeTurnsAndLoseNothing) {
  const Overlap o;
  const std::string header = dataSetHeader("ST_2025", "05.03.2025 00:00:00.000000",
                                           {{1, "f4", kWindow}, {2, "u2", (kRuns - 1) * 3600 + static_cast<int>(kSamples)}});
  const std::string data1 = o.dataAfter(1), data2 = o.dataAfter(2);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    o.reset();
    std::vector<ProcessResult> results(kRuns);
    std::vector<std::thread> runs;
    for (int k = 0; k < kRuns; ++k)
      runs.emplace_back([&, k] { results[k] = runProcess(TARVIMOX_BINARY, o.args(k)); });
    for (auto& t : runs) t.join();
    for (int k = 0; k < kRuns; ++k) {
      EXPECT_EQ(results[k].status, 0) << "run " << k << ": " << results[k].err;
      // A run that waited says so, once per lock, and names it.
      const std::string& err = results[k].err;
      for (std::size_t at = 0; (at = err.find("Waiting for ", at)) != std::string::npos; ++at) {
        const std::size_t end = err.find('\n', at);
        const std::string line = err.substr(at, end - at);
        EXPECT_TRUE(line == "Waiting for " + o.archive + ": another run holds its lock" ||
                    line == "Waiting for " + o.name + ".lock: another run holds its lock")
            << line;
      }
    }
    std::string why;
    EXPECT_TRUE(holdsEachOnce(readFile(o.archive), o, &why)) << why;
    EXPECT_BYTES(o.name + ".ddf", header);
    EXPECT_BYTES(o.name + ".1", data1);
    EXPECT_BYTES(o.name + ".2", data2);
    const std::string dt = readFile(o.dtLog);
    bool oneOfThem = false;
    for (int k = 0; k < kRuns; ++k) {
      char line[40];
      std::snprintf(line, sizeof line, "05.03.2025 %02d:%02ld:%02ld.000\n", k, (kSamples - 1) / 60,
                    (kSamples - 1) % 60);
      oneOfThem = oneOfThem || dt == line;
    }
    EXPECT_TRUE(oneOfThem) << dt;
    const auto left = listDir(o.tmp.path());
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& n) { return n.find(".tmp") != std::string::npos; }),
              0);
    if (HasFailure()) break;
  }
}

// What a Python writer does: takes the data set's lock by opening it for update (retrying
// while another writer holds it), writes hour k's samples into both channels, closes.
const char* const pythonWriter = R"(
import sys, time
import ddf
name, k, n = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
one = [float(f"{(i % 1000) * 0.01 + 1:.2f}") for i in range(n)]
two = [float(f"{(i % 1000) * 0.01 + 2:.2f}") for i in range(n)]
deadline = time.monotonic() + 60
while True:
    try:
        ds = ddf.open(name, "r+")
        break
    except ddf.DdfError as e:
        if e.status != 30 or time.monotonic() > deadline:
            raise
        time.sleep(0.002)
ds.write(1, one, k * 3600)
ds.write(2, two, k * 3600)
ds.close()
)";

// Converter runs, Python writers and `ddf create` of the same data set, all at once: the
// creates find the data set and leave it alone (it exists: exit 1, naming its files), two
// creates of a new one make it exactly once, and no sample of any run or writer is lost.
TEST(Overlap, CreatesRacingRunsAndPythonWritersLoseNothing) {
  const Overlap o;
#ifdef DDF_PYTHONPATH
  const int writers = 2;
#else
  const int writers = 0;  // the module is not built: the converters take their hours
#endif
  const int converters = kRuns - writers;
  const std::string header = dataSetHeader("ST_2025", "05.03.2025 00:00:00.000000",
                                           {{1, "f4", kWindow}, {2, "u2", (kRuns - 1) * 3600 + static_cast<int>(kSamples)}});
  const std::string data1 = o.dataAfter(1), data2 = o.dataAfter(2);
  writeFile(o.tmp / "writer.py", pythonWriter);
  const std::vector<std::string> create = {"create", o.name, "--start", "05.03.2025 00:00:00",
                                           "--length", std::to_string(kWindow), "--channels", "2"};
  const std::string fresh = o.tmp / "NEW_2025";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    o.reset();
    ::unlink((fresh + ".ddf").c_str());
    ::unlink((fresh + ".1").c_str());
    std::vector<ProcessResult> results(kRuns + 4);
    std::vector<std::thread> runs;
    for (int k = 0; k < converters; ++k)
      runs.emplace_back([&, k] { results[k] = runProcess(TARVIMOX_BINARY, o.args(k)); });
#ifdef DDF_PYTHONPATH
    for (int k = converters; k < kRuns; ++k) {
      runs.emplace_back([&, k] {
        ProcessOptions po;
        po.env = {std::string("PYTHONPATH=") + DDF_PYTHONPATH};
        results[k] = runProcess("/usr/bin/python3",
                                {o.tmp / "writer.py", o.name, std::to_string(k), std::to_string(kSamples)}, po);
      });
    }
#endif
    for (int c = 0; c < 2; ++c) {
      runs.emplace_back([&, c] { results[kRuns + c] = runProcess(DDF_BINARY, create); });
      runs.emplace_back([&, c] {
        results[kRuns + 2 + c] = runProcess(
            DDF_BINARY, {"create", fresh, "--start", "05.03.2025 00:00:00", "--length", "10", "--channels", "1"});
      });
    }
    for (auto& t : runs) t.join();
    for (int k = 0; k < kRuns; ++k) EXPECT_EQ(results[k].status, 0) << "run " << k << ": " << results[k].err;
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(results[kRuns + c].status, 1) << results[kRuns + c].err;
      EXPECT_NE(results[kRuns + c].err.find("exists already: '" + o.name + ".ddf', '" + o.name + ".1', '" +
                                            o.name + ".2'"),
                std::string::npos)
          << results[kRuns + c].err;
    }
    EXPECT_EQ((results[kRuns + 2].status == 0) + (results[kRuns + 3].status == 0), 1)
        << results[kRuns + 2].err << results[kRuns + 3].err;
    std::string why;
    EXPECT_TRUE(holdsEachOnce(readFile(o.archive), o, &why, converters)) << why;
    EXPECT_BYTES(o.name + ".ddf", header);
    EXPECT_BYTES(o.name + ".1", data1);
    EXPECT_BYTES(o.name + ".2", data2);
    EXPECT_BYTES(fresh + ".1", undefinedSamples("f4", 10));
    const auto left = listDir(o.tmp.path());
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& n) {
                              return n.find(".tmp") != std::string::npos || n.find(".new") != std::string::npos;
                            }),
              0);
    if (HasFailure()) break;
  }
}

// A reader without the lock in Python, until the file STOP appears: a lazy xarray data set
// opened once (before the first replace) and one opened anew each time, and a read-only
// handle opened each time, all read the whole day of channel 1; every value must be
// undefined or the sample of its own time, v(t) = (t % 1000) * 0.01 + 1 (t the second of
// the day). Prints the counts of reads and of wrong values.
const char* const pythonReader = R"(
import os, sys
import numpy as np
import xarray as xr
import ddf
name, stop = sys.argv[1], sys.argv[2]
day = np.datetime64("2025-03-05T00:00:00", "us")
def wrong(times, values):
    t = (times - day) // np.timedelta64(1, "s")
    want = (t % 1000) * 0.01 + 1
    return int(np.sum(~np.isnan(values) & (np.abs(values - want) > 1e-4)))
first = xr.open_dataset(name + ".ddf", engine="ddf")
open(stop + ".ready", "w").close()
reads = bad = retried = 0
while not os.path.exists(stop):
    for x in (first, xr.open_dataset(name + ".ddf", engine="ddf")):
        bad += wrong(x.time.values, x.U1.values)
        reads += 1
    while True:
        try:
            with ddf.open(name) as ds:
                bad += wrong(ds.times(), ds.read(1))
            reads += 1
            break
        except ddf.DdfError as e:  # made anew between the open and the read: open it again
            if e.status != ddf.status.REMADE:
                raise
            retried += 1
print(reads, bad, retried)
)";

// `ddf create --force` and `ddf next-year` over and over while `ddf check` and Python read
// without the lock. Each replace alternates between two shapes of one day's data set (u2
// from 00:00 over 3600 slots, f4 from 00:10 over 3000), and a converter run then places the
// hour's samples; next-year makes year after year of a second station. No reader may ever
// find a data set or data file missing, read values placed at another time or decoded by
// another code, or fail to read.
TEST(Overlap, ReplacesAndNewYearsWhileReadersReadWithoutTheLock) {
  TempDir tmp;
  const std::string st = tmp / "ST", ny = tmp / "NY";
  writeFile(tmp / "latest.csv", csvLines(2025, 3, 5, 0, 0, 0, 3600, 2));
  const std::vector<std::vector<std::string>> shapes = {
      {"--start", "2025-03-05T00:00:00", "--length", "3600", "--code", "u2", "--scale", "0.01"},
      {"--start", "2025-03-05T00:10:00", "--length", "3000", "--code", "f4"}};
  auto replace = [&](int round) {
    std::vector<std::string> args = {"create", st + "_2025", "--channels", "2", "--force"};
    for (const std::string& w : shapes[static_cast<std::size_t>(round % 2)]) args.push_back(w);
    return runProcess(DDF_BINARY, args);
  };
  ASSERT_EQ(replace(0).status, 0);
  ASSERT_EQ(runProcess(DDF_BINARY, {"create", ny + "_2025", "--year", "2025", "--sampling", "1h", "--channels", "2"}).status, 0);
  const std::string stop = tmp / "STOP";
  std::atomic<bool> done{false};
  std::atomic<int> checks{0}, newest{2025};
  std::vector<std::string> wrong;  // answers no reader may give
  std::mutex m;
  auto checking = [&](const std::string& base, bool yearly) {
    while (!done) {
      const int year = newest;
      const std::string now = yearly ? std::to_string(year) + "-12-31T12:00:00" : "2025-03-05T01:00:00";
      const ProcessResult r = runProcess(DDF_BINARY, {"check", base, "--now", now, "--max-age", "1d", "--days", "1"});
      const std::string set = leafOf(base) + "_" + std::to_string(yearly ? year : 2025);
      const bool missing = r.out.find(set + " missing") != std::string::npos ||
                           r.out.find(set + ".1") != std::string::npos || r.out.find(set + ".2") != std::string::npos;
      if (r.status == 3 || missing || r.out.find("cannot be read") != std::string::npos) {
        std::lock_guard<std::mutex> g(m);
        wrong.push_back(r.out + r.err);
      }
      ++checks;
    }
  };
  std::vector<std::thread> readers;
  readers.emplace_back(checking, st, false);
  readers.emplace_back(checking, ny, true);
  ProcessResult python;
#ifdef DDF_PYTHONPATH
  writeFile(tmp / "reader.py", pythonReader);
  readers.emplace_back([&] {
    ProcessOptions po;
    po.env = {std::string("PYTHONPATH=") + DDF_PYTHONPATH};
    python = runProcess("/usr/bin/python3", {tmp / "reader.py", st + "_2025", stop}, po);
  });
  for (int waited = 0; !exists(stop + ".ready") && waited < 3000; ++waited) ::usleep(10000);
#endif
  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const ProcessResult r = replace(round);
    EXPECT_EQ(r.status, 0) << r.err;
    const ProcessResult run = runProcess(TARVIMOX_BINARY, {tmp / "latest.csv", st, tmp / "long.csv", tmp / "dt.log", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    const ProcessResult next = runProcess(DDF_BINARY, {"next-year", ny, "--year", std::to_string(2025 + round)});
    EXPECT_EQ(next.status, 0) << next.err;
    newest = 2025 + round;
  }
  writeFile(stop, "");
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_GT(checks, 0);
  for (const std::string& w : wrong) ADD_FAILURE() << "a reader's answer: " << w;
#ifdef DDF_PYTHONPATH
  ASSERT_EQ(python.status, 0) << python.err;
  long reads = 0, bad = -1, retried = 0;
  std::sscanf(python.out.c_str(), "%ld %ld %ld", &reads, &bad, &retried);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(bad, 0) << python.out;
  std::printf("overlap: %d checks, %ld Python reads (%ld opened again), %zu wrong answers, %ld wrong values\n",
              checks.load(), reads, retried, wrong.size(), bad);
#endif
  EXPECT_FALSE(exists(tmp / ".ST_2025.new"));
}

}  // namespace
}  // namespace hardening
