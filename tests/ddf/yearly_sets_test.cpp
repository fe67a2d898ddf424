// Yearly data set names: made, split and listed by one rule, checked against the years the
// calendar can hold whole.
#include "ddf/yearly_sets.h"

#include <gtest/gtest.h>

#include <chrono>

#include "dt/dts.h"
#include "fixture.h"
#include "ddf/iddf.h"
#include "ddf/like.h"

namespace {

TEST(YearlyName, NamesSplitOnlyIntoTheYearsTheyWereMadeOf) {
  const struct {
    const char* name;
    const char* base;  // null: no yearly name
    int year;
  } cases[] = {
      {"st/LB_2025", "st/LB", 2025}, {"LB_1", "LB", 1},         {"LB_999", "LB", 999},
      {"LB_4082", "LB", 4082},       {"a_b_2025", "a_b", 2025}, {"_2025", "", 2025},
      {"st_2025/LB", nullptr, 0},    {"LB_4083", nullptr, 0},   {"LB_9999", nullptr, 0},
      {"LB_0999", nullptr, 0},       {"LB_0", nullptr, 0},      {"LB_", nullptr, 0},
      {"LB_20250", nullptr, 0},      {"LB_2025a", nullptr, 0},  {"LB2025", nullptr, 0},
      {"LB_+202", nullptr, 0},       {"LB_-1", nullptr, 0},     {"LB_2025.ddf", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string base = "unchanged";
    int year = -7;
    EXPECT_EQ(ddf_yearly::split(c.name, base, year), c.base != nullptr);
    EXPECT_EQ(base, c.base ? c.base : "unchanged");
    EXPECT_EQ(year, c.base ? c.year : -7);
  }
  // Every year a data set can be made for splits back from its name, and only those.
  for (int y = 0; y <= ddf_yearly::lastYear + 1; ++y) {
    std::string base;
    int year = 0;
    const bool made = y >= ddf_yearly::firstYear && y <= ddf_yearly::lastYear;
    ASSERT_EQ(ddf_yearly::split(ddf_yearly::name("st/LB", y), base, year), made) << y;
    if (made) {
      ASSERT_EQ(year, y);
    }
  }
}

// The last year is the last whose every slot has a date: its last microsecond is one, the
// same instant a year later is past the last date (std::chrono's calendar as the judge).
TEST(YearlyName, TheLastYearEndsBeforeTheLastDate) {
  using namespace std::chrono;
  const auto epoch = sys_days(year{0} / March / 1);
  const auto endOf = [&](int y) {
    return duration_cast<microseconds>(sys_days(year{y + 1} / January / 1) - epoch).count() - 1;
  };
  EXPECT_LE(endOf(ddf_yearly::lastYear), DT::last_date);
  EXPECT_GT(endOf(ddf_yearly::lastYear + 1), DT::last_date);
  DT::date start;
  long long length = 0;
  EXPECT_TRUE(ddf_like::yearRange(ddf_yearly::lastYear, DT::time(1), start, length));
  EXPECT_FALSE(ddf_like::yearRange(ddf_yearly::lastYear + 1, DT::time(1000000), start, length));
  EXPECT_FALSE(ddf_like::yearRange(ddf_yearly::firstYear - 1, DT::time(1000000), start, length));
}

TEST(YearlyName, AFolderListsTheYearsOfItsBaseInOrder) {
  TempDir d;
  for (const char* f : {"LB_2025.ddf", "LB_999.ddf", "LB_4082.ddf", "LB_0999.ddf", "LB_2026.DDF",
                        "LB_20251.ddf", "LBX_2024.ddf", "X_LB_2024.ddf", "LB_2023.lock",
                        "LB_2022.ddf.tmp", "LB.ddf", "LB_.ddf", "LB_2021.1"})
    d.write(f, "");
  makeDir(d / "LB_2024.ddf");  // any entry of the name: its own files are still its own
  std::vector<std::string> got;
  for (const ddf_yearly::Year& y : ddf_yearly::years(d / "LB"))
    got.push_back(std::to_string(y.year) + " " + y.name);
  EXPECT_EQ(got, (std::vector<std::string>{"999 " + d / "LB_999", "2024 " + d / "LB_2024",
                                           "2025 " + d / "LB_2025", "4082 " + d / "LB_4082"}));
  EXPECT_TRUE(ddf_yearly::years(d / "none/LB").empty());
  EXPECT_TRUE(ddf_yearly::years(d / "Q").empty());
}

TEST(YearlyName, ABaseWithItsYearIsToldTheBaseWhenItsHeaderExists) {
  TempDir d;
  d.write("LB_2025.ddf", "");
  EXPECT_EQ(ddf_yearly::baseWithYearHint(d / "LB_2025", "DDF_BASE"),
            d / "LB_2025.ddf exists: DDF_BASE is the name without _YEAR (" + d / "LB" + ")");
  EXPECT_EQ(ddf_yearly::baseWithYearHint(d / "LB_2024", "BASE"), "");  // no header
  d.write("LB.ddf", "");
  EXPECT_EQ(ddf_yearly::baseWithYearHint(d / "LB", "BASE"), "");  // no year
}

}  // namespace
