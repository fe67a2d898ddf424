// Min/max per pixel column: a lone spike among a month of one-second samples stays in the line,
// a column without samples breaks it, and how the slots are handed in does not matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ddftool/decimate.h"
#include "ddf/undef.h"

using namespace ddftool;

namespace {

constexpr long second = 1000000L;

std::vector<PlotPiece> feed(const std::vector<double>& v, int columns, int block, long long lo = 0) {
  Decimator d(0, second, lo, lo + static_cast<long long>(v.size()) - 1, columns);
  for (std::size_t i = 0; i < v.size(); i += static_cast<std::size_t>(block)) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), v.size() - i));
    d.add(lo + static_cast<long long>(i), v.data() + i, n);
  }
  return d.finish();
}

bool same(const std::vector<PlotPiece>& a, const std::vector<PlotPiece>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (std::size_t j = 0; j < a[i].size(); ++j) {
      if (a[i][j].t != b[i][j].t || a[i][j].v != b[i][j].v) return false;
    }
  }
  return true;
}

}  // namespace

TEST(Decimator, ALoneSpikeAmongAMonthOfSecondsShows) {
  std::vector<double> v(30L * 86400, 12.0);
  const std::size_t spike = 20L * 86400 + 12345;
  v[spike] = 30.0;
  v[spike + 7] = -5.0;
  const std::vector<PlotPiece> line = feed(v, 560, 1 << 16);
  ASSERT_EQ(line.size(), 1u);
  double hi = -1e9, lo = 1e9;
  for (const PlotPoint& p : line[0]) hi = std::max(hi, p.v), lo = std::min(lo, p.v);
  EXPECT_EQ(hi, 30.0);
  EXPECT_EQ(lo, -5.0);
  EXPECT_LE(line[0].size(), 4u * 560);
}

TEST(Decimator, AColumnWithoutSamplesBreaksTheLine) {
  std::vector<double> v(100000, 1.0);
  std::fill(v.begin() + 40000, v.begin() + 41000, UNDEF::Undef);  // about five columns of 500
  EXPECT_EQ(feed(v, 200, 4096).size(), 2u);
  std::fill(v.begin() + 40000, v.begin() + 41000, 1.0);
  std::fill(v.begin() + 40200, v.begin() + 40300, UNDEF::Undef);  // inside one column: no break
  EXPECT_EQ(feed(v, 200, 4096).size(), 1u);
  // Few slots are drawn one by one, each undefined slot a break.
  EXPECT_EQ(feed({1, 2, UNDEF::Undef, 3, 4}, 200, 2).size(), 2u);
}

TEST(Decimator, BlocksOfAnySizeGiveTheSameLine) {
  std::vector<double> v(54321);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = (i * 7919 % 1000) / 10.0;
  for (std::size_t i = 30000; i < 31000; ++i) v[i] = UNDEF::Undef;
  const std::vector<PlotPiece> whole = feed(v, 333, static_cast<int>(v.size()), 1000);
  for (int block : {1, 7, 333, 4096, 65536}) EXPECT_TRUE(same(whole, feed(v, 333, block, 1000))) << block;
}
