// Block writes against one write per value: randomly made data sets (every code, "txt"
// included, offsets, missing channel numbers, data files that cannot be opened, windows near
// the end of the int range) are written both ways and must leave the same files and statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <cmath>
#include <random>
#include <vector>

#include "ddf/ddf.h"
#include "fixture.h"

namespace {

struct Channel {
  int number;
  int code;
  int offset;
  int length;
  int fileBytes;  // -1: no data file; -2: a directory stands in its place
};

struct Write {
  int index;
  int n;
};

struct Case {
  bool create;  // made by create(setName) and add, else opened from a header
  int channels;  // channels 1..channels are written
  std::vector<Channel> chans;
  std::vector<Write> writes;
  std::vector<std::vector<double>> values;  // per written channel, enough for every write
};

Case makeCase(std::mt19937& rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Case c;
  c.create = pick(0, 3) == 0;
  c.channels = pick(1, 4);
  // Near the end of the int range now and then, where the cursor limits stop a write.
  const int base = pick(0, 7) == 0 ? INT_MAX - 40 : 0;
  for (int j = 1; j <= c.channels + pick(0, 1); ++j) {
    if (pick(0, 9) == 0) continue;  // a channel number the data set lacks
    Channel ch;
    ch.number = j;
    ch.code = pick(0, 9) == 0 ? 4 : pick(0, 3);
    ch.offset = base + (pick(0, 1) == 0 ? pick(-3, 8) : 0);
    ch.length = c.create ? 0 : pick(0, 15);
    const int f = pick(0, 11);
    ch.fileBytes = f <= 1 ? -2 : f == 2 ? -1 : pick(0, 40);
    c.chans.push_back(ch);
  }
  std::shuffle(c.chans.begin(), c.chans.end(), rng);  // list order is not number order
  int total = 0;
  for (int w = pick(1, 4); w > 0; --w) {
    const Write wr{base + pick(-5, 15), pick(1, 30)};
    c.writes.push_back(wr);
    total += wr.n;
  }
  std::uniform_real_distribution<double> value(-40000.0, 40000.0);
  c.values.assign(static_cast<std::size_t>(c.channels), std::vector<double>());
  for (auto& col : c.values) {
    for (int i = 0; i < total; ++i) {
      const int kind = pick(0, 19);
      col.push_back(kind == 0 ? UNDEF::Undef : kind == 1 ? std::nan("") : value(rng));
    }
  }
  return c;
}

std::string headerText(const Case& c) {
  std::string h = "#ddfTXT0\n[info] date{1.1.2024 0:0:0} sampling{1s} file{set}\n";
  for (const Channel& ch : c.chans) {
    h += "[channel] channel{" + std::to_string(ch.number) + "} code{" + chan::cod[ch.code] +
         "} offset{" + std::to_string(ch.offset) + "} length{" + std::to_string(ch.length) +
         "} file{set." + std::to_string(ch.number) + "}\n";
  }
  return h + "[]\n";
}

// Lays the case's files out in d and opens or creates the data set there.
void prepare(const Case& c, const TempDir& d, ddf& set, std::mt19937 rng) {
  for (const Channel& ch : c.chans) {
    const std::string path = d / ("set." + std::to_string(ch.number));
    if (ch.fileBytes == -2) makeDir(path);
    if (ch.fileBytes < 0) continue;
    std::string b;
    for (int i = 0; i < ch.fileBytes; ++i) b += static_cast<char>(rng() & 0xFF);
    writeFile(path, b);
  }
  if (c.create) {
    ASSERT_TRUE(set.create(d / "set"));
    for (const Channel& ch : c.chans) ASSERT_NE(set.add(ch.number, ch.code, ch.offset), nullptr);
  } else {
    writeFile(d / "set.ddf", headerText(c));
    ASSERT_TRUE(set.open(d / "set"));
  }
}

// What a run left behind: each write's status, the channels' Length(), the close and files.
struct Outcome {
  std::vector<int> statuses;
  std::vector<int> lengths;
  bool closed = false;
  std::map<std::string, std::string> files;
  bool operator==(const Outcome&) const = default;
};

template <class Writer>
Outcome run(const Case& c, unsigned seed, Writer writeOne) {
  TempDir d;
  Outcome out;
  {
    ddf set;
    prepare(c, d, set, std::mt19937(seed));
    int used = 0;
    for (const Write& w : c.writes) {
      std::vector<const double*> columns;
      for (const auto& col : c.values) columns.push_back(col.data() + used);
      out.statuses.push_back(writeOne(set, c.channels, w, columns));
      used += w.n;
    }
    for (int i = 0; i < set.Channels(); ++i) out.lengths.push_back(set.Chan(i)->Length());
    out.closed = set.close();
  }
  out.files = d.contents();
  return out;
}

int blockWrite(ddf& set, int channels, const Write& w, const std::vector<const double*>& cols) {
  return set.rewriteBlock(channels, w.n, cols.data(), w.index);
}

// Slots past the int range have no index to write them at: the block leaves them out.
int singleWrites(ddf& set, int channels, const Write& w, const std::vector<const double*>& cols) {
  for (int s = 0; s < w.n && static_cast<long long>(w.index) + s <= INT_MAX; ++s) {
    for (int j = 1; j <= channels; ++j) set.rewrite(j, 1, cols[j - 1] + s, w.index + s);
  }
  return set.Status();
}

std::string describe(const Case& c) {
  std::string s = c.create ? "created;" : "opened;";
  s += " channels 1.." + std::to_string(c.channels) + "; list:";
  for (const Channel& ch : c.chans) {
    s += " #" + std::to_string(ch.number) + " " + chan::cod[ch.code] + " offset " +
         std::to_string(ch.offset) + " length " + std::to_string(ch.length) + " file " +
         std::to_string(ch.fileBytes) + ";";
  }
  s += " writes:";
  for (const Write& w : c.writes) s += " " + std::to_string(w.index) + "+" + std::to_string(w.n);
  return s;
}

TEST(BlockWrite, LeavesTheBytesAndStatusesOfOneWritePerValue) {
  std::mt19937 rng(20261231);
  int failed = 0, noted = 0;
  for (int i = 0; i < 600; ++i) {
    const Case c = makeCase(rng);
    const unsigned seed = rng();
    const Outcome single = run(c, seed, singleWrites);
    const Outcome block = run(c, seed, blockWrite);
    ASSERT_EQ(block.statuses, single.statuses) << describe(c);
    ASSERT_EQ(block.lengths, single.lengths) << describe(c);
    ASSERT_EQ(block.closed, single.closed) << describe(c);
    ASSERT_EQ(block.files, single.files) << describe(c);
    failed += single.statuses.back() > 0;
    noted += single.statuses.back() < 0;
  }
  // The cases reach the failures and notes they are meant to compare.
  EXPECT_GT(failed, 40);
  EXPECT_GT(noted, 5);
}

TEST(BlockWrite, StopsWhereTheFirstFailingWriteStops) {
  // Channel 2's data file cannot be opened: channel 1 takes only the first sample.
  TempDir d;
  writeFile(d / "set.ddf",
            "#ddfTXT0\n[info] file{set}\n[channel] channel{1} code{u2} file{set.1}\n"
            "[channel] channel{2} code{u2} offset{5} file{set.2}\n[]\n");
  makeDir(d / "set.2");
  const std::vector<double> one(10, 1.0), two(10, 2.0);
  const double* cols[2] = {one.data(), two.data()};
  {
    ddf set;
    ASSERT_TRUE(set.open(d / "set"));
    EXPECT_EQ(set.rewriteBlock(2, 10, cols, 0), 9);
    EXPECT_EQ(set.Chan(0)->Length(), 6) << "channel 1 took samples 0-5, channel 2 failed at 5";
  }
  EXPECT_EQ(readFile(d / "set.1"), bytes({0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00,
                                          0x80, 0x00, 0x80}));
  EXPECT_EQ(readFile(d / "set.ddf").substr(0, 9), "#ddfTXT0\n") << "a failed data set keeps its header";
  // The same with the block starting one slot before channel 2's window.
  {
    ddf set;
    ASSERT_TRUE(set.open(d / "set"));
    EXPECT_EQ(set.rewriteBlock(2, 10, cols, 4), 9);
    EXPECT_EQ(set.Chan(0)->Length(), 6) << "channel 1 took samples 4 and 5";
  }
  EXPECT_EQ(readFile(d / "set.1"), bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                          0x80, 0x00, 0x80}))
      << "the header was not written back: the gap before slot 4 is filled again";
  EXPECT_EQ(readFile(d / "set.ddf").substr(0, 9), "#ddfTXT0\n") << "a failed data set keeps its header";
}

TEST(BlockWrite, NothingHappensOnAFailedDataSetOrAnEmptyBlock) {
  TempDir d;
  ddf set;
  ASSERT_TRUE(set.create(d / "set"));
  ASSERT_NE(set.add(1, 0, 0), nullptr);
  const double v[1] = {1};
  const double* cols[2] = {v, v};
  EXPECT_EQ(set.rewriteBlock(1, 0, cols, 0), 0);
  EXPECT_EQ(set.rewriteBlock(0, 1, cols, 0), 0);
  EXPECT_EQ(set.rewriteBlock(2, 1, cols, 0), 2) << "no channel 2";
  EXPECT_EQ(set.rewriteBlock(1, 1, cols, 0), 2) << "a failed data set takes nothing";
}

}  // namespace

// A write that fails in the middle of a block keeps the system's reason and the file, as a
// single write does.
TEST(BlockWrite, AFailureMidwayKeepsTheSystemsReason) {
  TempDir d;
  writeFile(d / "set.ddf",
            "#ddfTXT0\n[info] file{set}\n[channel] channel{1} code{f4} file{set.1}\n[]\n");
  const int status = inChild([&] {
    limitFileSize(100000);  // the 64 KiB buffer reaches the file once, then the limit
    const std::vector<double> values(50000, 1.0);
    const double* cols[1] = {values.data()};
    ddf set;
    if (!set.open(d / "set")) return 100;
    const int s = set.rewriteBlock(1, 50000, cols, 0);
    if (set.SysError() != EFBIG) return 101;
    if (set.SysErrorFile() != d / "set.1") return 102;
    set.clear_chans();
    return s;
  });
  EXPECT_EQ(status, ddf_status::writeFailed);
}
