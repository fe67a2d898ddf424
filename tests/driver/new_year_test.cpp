// New Year in the converter: with TARVIMOX_NEW_YEAR=create a run that needs a year whose data
// set is missing makes it like last year's and goes on; without it the run stops as always.
// The messages, the status and every byte on disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "expected.h"

namespace {

using namespace expected;

constexpr std::uint32_t kUndefF4 = 0x7F167699;  // 2e38 as a float
constexpr int kHours2025 = 365 * 24, kHours2026 = 365 * 24;

// A year of hourly f4 slots, values in the slots given, undefined elsewhere.
std::string hourly(int hours, const std::vector<std::pair<int, float>>& values) {
  std::vector<std::uint32_t> w(static_cast<std::size_t>(hours), kUndefF4);
  for (const auto& [slot, v] : values) std::memcpy(&w[static_cast<std::size_t>(slot)], &v, 4);
  return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 4);
}

std::string channel(int number, const std::string& name, int length, const std::string& file) {
  return "[channel]\n offset{0}\n length{" + std::to_string(length) + "}\n channel{" + std::to_string(number) +
         "}\n name{" + name + "}\n unit{V}\n sensitivity{1}\n scale{1}\n base{0}\n rotation{0}\n delay{0s}\n"
         " code{f4}\n comment*{}\n file{" + file + "}\n";
}

// The yearly data set of base in the writer's form: hourly, two channels, at the site Hill.
std::string header(int year, int hours) {
  const std::string y = std::to_string(year), set = "base_" + y;
  return "#ddfTXT0\n[info]\n version{100}\n date{01.01." + y + " 00:00:00.000000}\n sampling{1h}\n length{" +
         std::to_string(hours) + "}\n channels{2}\n site{Hill}\n latitude{}\n longitude{}\n height{}\n"
         " comment*{}\n file{" + set + "}\n" + channel(1, "Batt", hours, set + ".1") +
         channel(2, "Solar", hours, set + ".2") + "[]\n";
}

// n hourly samples from firstHour of day firstDay of month in year (running into 1 January of
// the next year after midnight): channel 1 is 12 + i, channel 2 is -i.
std::string samples(int firstDay, int firstHour, int n, int month, int year) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    int h = firstHour + i, d = firstDay, m = month, y = year;
    if (h >= 24) h -= 24, d = 1, m = 1, y = year + 1;
    char line[96];
    std::snprintf(line, sizeof line, "%04d-%02d-%02dT%02d:00:00.000,G,%dV,%dV\n", y, m, d, h, 12 + i, -i);
    s += line;
  }
  return s;
}

// 2025-06-01T00:00:00.000 as 01.06.2025 00:00:00.000.
std::string form3(const std::string& iso) {
  return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4) + " " + iso.substr(11);
}

ProcessResult runWith(const TempDir& dir, const std::vector<std::string>& env) {
  ProcessOptions o;
  o.cwd = dir.path();
  o.env = env;
  return runProcess(TARVIMOX_BINARY, standardArgs(), o);
}

}  // namespace

TEST(NewYear, CreatedLikeLastYearOnlyWhenAsked) {
  const std::string crossing = samples(31, 20, 8, 12, 2025);  // 31.12.2025 20:00 .. 01.01.2026 03:00
  const std::string inNewYear = samples(1, 0, 8, 1, 2026);    // 01.01.2026 00:00 .. 07:00
  const std::string stop2026 = "Can not open output file file : base_2026\n";
  const std::string hint2026 =
      "  base_2026.ddf: No such file or directory; make it like base_2025: ddf next-year base --year 2026 "
      "(or run with TARVIMOX_NEW_YEAR=create)\n";
  const std::string made2026 = "DDF created -> base_2026\n" + ddfMsg("base_2026");
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string csv;
    bool lastYear;         // base_2025 there before the run
    int status;
    std::string opened;    // the "DDF ..." lines
    std::string err;       // after the sample count
    Files data;            // data files and the new header afterwards
  };
  // 8756 = 31.12.2025 20:00 in 2025's slots.
  const Files crossed = {
      {"base_2025.1", hourly(kHours2025, {{8756, 12}, {8757, 13}, {8758, 14}, {8759, 15}})},
      {"base_2025.2", hourly(kHours2025, {{8756, 0}, {8757, -1}, {8758, -2}, {8759, -3}})},
      {"base_2026.ddf", header(2026, kHours2026)},
      {"base_2026.1", hourly(kHours2026, {{0, 16}, {1, 17}, {2, 18}, {3, 19}})},
      {"base_2026.2", hourly(kHours2026, {{0, -4}, {1, -5}, {2, -6}, {3, -7}})},
      {"dt.log", "01.01.2026 03:00:00.000\n"}};
  std::vector<std::pair<int, float>> b1, b2;
  for (int i = 0; i < 8; ++i) b1.push_back({i, 12.0f + i}), b2.push_back({i, static_cast<float>(-i)});
  const Files wholly = {{"base_2026.ddf", header(2026, kHours2026)},
                        {"base_2026.1", hourly(kHours2026, b1)},
                        {"base_2026.2", hourly(kHours2026, b2)},
                        {"dt.log", "01.01.2026 07:00:00.000\n"}};
  const Case cases[] = {
      {"across New Year, not asked", {"TARVIMOX_NEW_YEAR"}, crossing, true, 1, ddfMsg("base_2025"), stop2026 + hint2026, {}},
      {"asked with another word", {"TARVIMOX_NEW_YEAR=yes"}, crossing, true, 1, ddfMsg("base_2025"), stop2026 + hint2026, {}},
      {"across New Year", {"TARVIMOX_NEW_YEAR=create"}, crossing, true, 0, ddfMsg("base_2025") + made2026, "", crossed},
      {"wholly in the new year", {"TARVIMOX_NEW_YEAR=create"}, inNewYear, true, 0, made2026, "", wholly},
      {"no last year to make it like", {"TARVIMOX_NEW_YEAR=create"}, inNewYear, false, 1, "",
       stop2026 + "  base_2026.ddf: No such file or directory; ddf create makes it\n", {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("part.csv", c.csv);
    if (c.lastYear) dir.write("base_2025.ddf", header(2025, kHours2025));
    const ProcessResult r = runWith(dir, c.env);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    const std::string first = c.csv.substr(0, 23), last = c.csv.substr(c.csv.rfind('\n', c.csv.size() - 2) + 1, 23);
    EXPECT_EQ(r.out, kBanner + appendMsg("long.csv") + readingMsg("part.csv") + rangeMsg(form3(first), form3(last)) +
                         c.opened + (c.status == 0 ? logMsg("dt.log") : ""))
        << c.name;
    EXPECT_EQ(r.err, countMsg(8) + c.err) << c.name;
    Files after = c.data;
    after["part.csv"] = c.csv;
    after["long.csv"] = c.csv;
    if (c.lastYear) after["base_2025.ddf"] = header(2025, kHours2025);
    // File by file: a year of samples is too long to show whole.
    const Files got = dir.contents();
    std::string names, wanted;
    for (const auto& [f, bytes] : got) names += f + " ";
    for (const auto& [f, bytes] : after) wanted += f + " ";
    EXPECT_EQ(names, wanted) << c.name;
    for (const auto& [f, bytes] : after) {
      const auto it = got.find(f);
      if (it == got.end()) continue;
      if (f.find(".ddf") != std::string::npos || f == "dt.log") {
        EXPECT_EQ(it->second, bytes) << c.name << ": " << f;
      } else {
        EXPECT_TRUE(it->second == bytes) << c.name << ": " << f << " (" << it->second.size() << " bytes, "
                                         << bytes.size() << " wanted)";
      }
    }
  }
}
