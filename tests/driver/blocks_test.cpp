// The file read in blocks, on worker threads or not, against the reader that holds the whole
// file: the same first bad line with the same number, the same samples in the same order.
#include "driver/csv_blocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cerrno>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver/arriving_bytes.h"
#include "driver/line_reader.h"
#include "support/files.h"

namespace {

// Lines of every kind the reader tells apart, at random: the logger's own, with blanks and
// carriage returns, skipped ones, now and then a bad one, a day that folds, a line end
// missing at the end.
std::string randomFile(std::mt19937& rng, int lines, int channels, bool bad) {
  // A draw from 0 to n - 1, so n must be at least 1.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::string s;
  for (int i = 0; i < lines; ++i) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "2025-%02d-%02dT%02d:%02d:%02d.%03d", 1 + pick(12),
                  1 + pick(31), pick(24), pick(60), pick(60), pick(1000));
    std::string line = stamp;
    // Kind 39 can be drawn only when bad is set, about one line in 40. Kinds 0 to 2 are event
    // lines, 3 puts blanks round the commas, 4 a blank before V, 5 a carriage return at the end;
    // the rest are plain.
    const int kind = pick(bad ? 40 : 39);
    if (kind == 39) {
      // With one channel the short line has all the values it needs, so only the garbage is
      // refused there.
      line = pick(2) ? "garbage" : line + ",G,1V";  // a time error, or too few values
    } else if (kind < 3) {
      line += ",E,event " + std::to_string(pick(100));
    } else {
      line += ",G";
      // The limit is drawn anew at each test, but any k below channels passes whatever is drawn.
      // Only the test at k == channels is left to chance, so a line gets channels or channels + 1
      // values.
      for (int k = 0; k < channels + pick(2); ++k)
        line += (kind == 3 ? " , " : ",") + std::to_string(pick(20000) - 10000) + "." +
                std::to_string(pick(1000)) + (kind == 4 ? " V" : "V");
      if (kind == 5) line += "\r";
    }
    s += line;
    if (i + 1 < lines || pick(2)) s += "\n";
  }
  return s;
}

// What one reading gave: line is the sum of the blocks' line counts, which after a bad line must
// equal that line's number in the file.
struct Read {
  CsvLoad::Status status;
  long line;
  csvdata data;
};

// Joins the blocks back into one result, relying on the callback being given them in file order.
// The samples of a block are added before its status is looked at, so those ahead of a bad line
// are kept too.
Read inBlocks(const std::string& path, int channels, const BlockPlan& plan) {
  Read r{CsvLoad::ready, 0, {}};
  r.data.values.assign(channels, {});
  const int fd = ::open(path.c_str(), O_RDONLY);
  const std::int64_t size = ::lseek(fd, 0, SEEK_END);
  std::size_t samples = 0;
  forEachBlock(fd, size, channels, true, plan, [&](CsvBlock& b) {
    r.line += b.lines;
    const SampleColumns c = b.held.columns(b.samples);
    // A block may hold no sample, for instance only events or the middle of a long line; then
    // there is no first or last date to compare.
    if (b.samples > 0) {
      EXPECT_TRUE(b.first >= c.dates[0] && b.first <= c.dates[0]);
      EXPECT_TRUE(b.last >= c.dates[c.count - 1] && b.last <= c.dates[c.count - 1]);
    }
    samples += b.samples;
    r.data.dates.insert(r.data.dates.end(), c.dates, c.dates + c.count);
    for (int k = 0; k < channels; ++k)
      r.data.values[k].insert(r.data.values[k].end(), c.values[k], c.values[k] + c.count);
    r.status = b.status;
    return b.status == CsvLoad::ready;
  });
  ::close(fd);
  // Too few can be judged only over the sum of all blocks, as a 64-byte block holds just a line or
  // two. A bad line found earlier keeps its own status.
  if (r.status == CsvLoad::ready && samples < min_samples) r.status = CsvLoad::too_few;
  return r;
}

void expectSame(const std::string& path, int channels, const BlockPlan& plan) {
  csvdata whole;
  const CsvLoad ref = loadCsv(path, channels, whole);
  const Read got = inBlocks(path, channels, plan);
  SCOPED_TRACE("blocks of " + std::to_string(plan.blockBytes) + ", " +
               std::to_string(plan.workers) + " workers, " + std::to_string(plan.slots) +
               " slots");
  ASSERT_EQ(got.status, ref.status);
  if (ref.status != CsvLoad::ready) {
    // For too few samples no line is at fault, so the line numbers are not compared.
    if (ref.status != CsvLoad::too_few) {
      EXPECT_EQ(got.line, ref.line);
    }
    return;
  }
  EXPECT_EQ(got.line, ref.line);
  ASSERT_EQ(got.data.dates.size(), whole.dates.size());
  for (std::size_t i = 0; i < whole.dates.size(); ++i)
    ASSERT_TRUE(got.data.dates[i] >= whole.dates[i] && got.data.dates[i] <= whole.dates[i]) << i;
  EXPECT_EQ(got.data.values, whole.values);  // exact: the same digits give the same doubles
}

// Block bytes, workers, slots. A stamp and marker take 25 bytes and six values at least 30 more,
// so such a line runs across 37-byte blocks, while 1 << 16 holds any file made here in one block.
const BlockPlan kPlans[] = {
    {64, 0, 1}, {64, 3, 6}, {100, 1, 2}, {1000, 3, 3}, {1 << 16, 2, 4}, {37, 4, 8},
};

TEST(Blocks, SameAsReadingTheWholeFile) {
  TempDir dir;
  std::mt19937 rng(15);
  for (int round = 0; round < 60; ++round) {
    const int channels = 1 + round % 6;
    const int lines = std::uniform_int_distribution<int>(0, 400)(rng);
    // Rounds 0, 3, 6 and so on may hold bad lines, which pairs them with 1 or 4 channels. The line
    // count may be 0, so empty and too short files are covered as well.
    dir.write("f.csv", randomFile(rng, lines, channels, round % 3 == 0));
    for (const BlockPlan& plan : kPlans) expectSame(dir / "f.csv", channels, plan);
  }
}

// The file written into g.csv by another thread in pieces of random size while it is read in
// blocks as its bytes arrive, the size told beforehand being only a guess; failAt >= 0: the
// writing breaks off there.
Read asItArrives(const std::string& text, const std::string& path, int channels,
                 const BlockPlan& plan, std::mt19937& rng, long failAt = -1) {
  Read r{CsvLoad::ready, 0, {}};
  r.data.values.assign(channels, {});
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  // Bytes ahead of base are not part of the text; reading them would show up as a bad line or a
  // wrong line count.
  const std::string before = "an older line\n";
  EXPECT_EQ(::write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
  const std::int64_t base = static_cast<std::int64_t>(before.size());
  ArrivingBytes arriving(base);
  // The sizes are drawn before the writer starts, so that only one thread uses rng.
  std::vector<std::size_t> pieces;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = std::min(text.size() - at, std::uniform_int_distribution<std::size_t>(1, 300)(rng));
    pieces.push_back(n);
    at += n;
  }
  std::thread writer([&] {
    std::size_t at = 0;
    for (const std::size_t n : pieces) {
      // The piece that would pass failAt is not written at all: with failAt 500, 450 bytes written
      // and a piece of 80, the writing ends at 450.
      if (failAt >= 0 && static_cast<long>(at + n) > failAt) {
        arriving.finish(-1, -1, true);
        return;
      }
      EXPECT_EQ(::pwrite(fd, text.data() + at, n, base + static_cast<off_t>(at)), static_cast<ssize_t>(n));
      at += n;
      // Told only after the bytes are in the file, since the reader may fetch them at once.
      // Positions count from the start of the file, base included.
      arriving.arrived(base + static_cast<std::int64_t>(at));
      if (n % 7 == 0) std::this_thread::yield();
    }
    arriving.finish(base + static_cast<std::int64_t>(at), -1, false);
  });
  BlockRange range;
  range.arriving = &arriving;
  // About half the true size, 501 for 1000 bytes, and 1 for an empty text: the reader must go by
  // the end given to finish.
  const std::int64_t guess = static_cast<std::int64_t>(text.size()) / 2 + 1;
  forEachBlock(fd, guess, channels, true, plan, [&](CsvBlock& b) {
    r.line += b.lines;
    const SampleColumns c = b.held.columns(b.samples);
    r.data.dates.insert(r.data.dates.end(), c.dates, c.dates + c.count);
    for (int k = 0; k < channels; ++k)
      r.data.values[k].insert(r.data.values[k].end(), c.values[k], c.values[k] + c.count);
    r.status = b.status;
    if (b.status == CsvLoad::too_few) {
      EXPECT_EQ(b.sysError, ECANCELED);
    }
    return b.status == CsvLoad::ready;
  }, base, CsvRules{}, range);
  // A bad line can end the reading while the writer is still at work; it uses fd and this
  // function's locals, so it must be done before the close and the return.
  writer.join();
  ::close(fd);
  if (r.status == CsvLoad::ready && r.data.dates.size() < min_samples) r.status = CsvLoad::too_few;
  return r;
}

TEST(Blocks, ReadAsTheBytesArriveTheSameAsWhenTheyAreThere) {
  TempDir dir;
  std::mt19937 rng(30);
  for (int round = 0; round < 40; ++round) {
    const int channels = 1 + round % 6;
    const int lines = std::uniform_int_distribution<int>(0, 300)(rng);
    const std::string text = randomFile(rng, lines, channels, round % 3 == 0);
    dir.write("f.csv", text);
    for (const BlockPlan& plan : kPlans) {
      SCOPED_TRACE("round " + std::to_string(round) + ", blocks of " + std::to_string(plan.blockBytes) +
                   ", " + std::to_string(plan.workers) + " workers");
      const Read ref = inBlocks(dir / "f.csv", channels, plan);
      const Read got = asItArrives(text, dir / "g.csv", channels, plan, rng);
      ASSERT_EQ(got.status, ref.status);
      EXPECT_EQ(got.line, ref.line);
      ASSERT_EQ(got.data.dates.size(), ref.data.dates.size());
      for (std::size_t i = 0; i < ref.data.dates.size(); ++i)
        ASSERT_TRUE(got.data.dates[i] >= ref.data.dates[i] && got.data.dates[i] <= ref.data.dates[i]) << i;
      EXPECT_EQ(got.data.values, ref.data.values);
      // A writing that breaks off is a read error, unless a bad line came first.
      if (text.size() > 10) {
        // Half the size is always short of the end, so some piece must pass it and the writing
        // surely breaks off.
        const Read cut = asItArrives(text, dir / "g.csv", channels, plan, rng,
                                     static_cast<long>(text.size()) / 2);
        EXPECT_NE(cut.status, CsvLoad::ready);
        if (ref.status == CsvLoad::ready) {
          EXPECT_EQ(cut.status, CsvLoad::too_few);
        }
      }
    }
  }
}

TEST(Blocks, LinesLongerThanTheLongestKept) {
  // A long line through many blocks, skipped, cut short, or with its values before the cut.
  const std::string good = "2025-03-05T14:07:09.250,G,1.5V,-2V\n";
  // Eight good lines are enough samples for a run, so the long line decides the outcome and not a
  // short count.
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += good;
  const std::string cases[] = {
      eight + "2025-03-05T14:07:09.250,E," + std::string(LineReader::maxLine + 10, 'x') + "\n" + eight,
      eight + "2025-03-05T14:07:09.250,G,1V,2V" + std::string(LineReader::maxLine + 10, 'x') + "\n" + eight,
      eight + "2025-03-05T14:07:09.250,G," + std::string(LineReader::maxLine, ' ') + "1V,2V\n" + eight,
      eight + std::string(LineReader::maxLine - 1, 'x') + "\n",
      eight + std::string(LineReader::maxLine, 'x'),
  };
  TempDir dir;
  for (const std::string& c : cases) {
    dir.write("f.csv", c);
    for (const BlockPlan& plan : {BlockPlan{4096, 0, 1}, BlockPlan{1 << 16, 3, 6}})
      expectSame(dir / "f.csv", 2, plan);
  }
}

TEST(Blocks, PlanStaysWithinTheBudget) {
  // The two smallest budgets only check that the plan stays usable, with blocks of 64 bytes or
  // more and at least one slot.
  for (const std::size_t budget : {std::size_t{0}, std::size_t{64}, std::size_t{1} << 20,
                                   std::size_t{32} << 20})
    for (int channels = 1; channels <= 6; ++channels) {
      const BlockPlan p = planBlocks(std::int64_t{1} << 34, channels, budget);
      EXPECT_GE(p.blockBytes, 64u);
      // For two channels a line takes 32 bytes and its sample 24, so a block of 65536 bytes gives
      // 2048 samples, or 49152 bytes a slot.
      EXPECT_GE(p.slots, 1);
      // A slot's samples at the logger's line lengths (at least 24 + 4 bytes a value).
      const std::size_t perSlot = p.blockBytes / (24 + 4 * channels) * (8 + 8 * channels);
      // Below this the smallest block can already exceed the budget: 64 bytes at one channel are
      // two samples, 32 bytes, against a budget of 0.
      if (budget >= (1 << 20)) {
        EXPECT_LE(perSlot * p.slots, budget) << budget << " " << channels;
      }
    }
}

}  // namespace
