// A whole round: `ddf create` makes the data set, `tarvimox` writes a logger CSV into it,
// `ddf dump` gives the values back within the resolution of the sample code and `ddf info`
// counts them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "run_helpers.h"

namespace {

struct Sample {
  int second;  // of 14:07, the fraction is .250
  double v[3];
};

// Twelve samples a second apart with a skipped line ('E') and a gap of three seconds.
const std::vector<Sample> samples = {
    {5, {12.345, -0.071, 0.5}},   {6, {12.351, -0.07, 0.625}},  {7, {12.36, 0.0, 0.75}},
    {8, {12.372, 0.07, 0.875}},   {9, {12.38, 0.142, 1.0}},     {13, {12.4, 1.5, 1.125}},
    {14, {12.41, 2.25, -1.25}},   {15, {12.2, 3.0, -2.5}},      {16, {11.95, -3.0, 3.75}},
    {17, {11.9, 4.5, 5.0}},       {18, {11.875, -4.5, 6.25}},   {19, {11.8, 0.001, 7.5}},
};

std::string csvText() {
  std::string s;
  char line[160];
  for (const Sample& x : samples) {
    std::snprintf(line, sizeof line, "2025-03-05T14:07:%02d.250,G,%gV,%gV,%gV\r\n", x.second, x.v[0], x.v[1], x.v[2]);
    s += line;
    if (x.second == 9) s += "2025-03-05T14:07:10.000,E,0.0V,0.0V,0.0V\r\n";
  }
  return s;
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream ss(line);
  for (std::string item; std::getline(ss, item, ',');) f.push_back(item);
  if (!line.empty() && line.back() == ',') f.push_back("");
  return f;
}

struct CodeCase {
  const char* code;
  const char* sensitivity;  // given to ddf create
  double resolution;        // largest difference between the CSV value and the dump
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.code << " sensitivity " << c.sensitivity; }

class RoundTrip : public ::testing::TestWithParam<CodeCase> {};

}  // namespace

TEST_P(RoundTrip, ConverterSamplesComeBackFromDump) {
  const CodeCase& c = GetParam();
  TempDir dir;
  const std::string set = dir / "LB_2025";
  ProcessResult r = ddfRun({"create", set, "--start", "2025-03-05T14:07:00", "--length", "30", "--channels", "3",
                            "--code", c.code, "--sensitivity", c.sensitivity});
  ASSERT_EQ(r.status, 0) << r.err;
  {
    const std::string header = readFile(set + ".ddf"), line = std::string(" sensitivity{") + c.sensitivity + "}\n";
    std::size_t found = 0;
    for (std::size_t at = header.find(line); at != std::string::npos; at = header.find(line, at + 1)) ++found;
    ASSERT_EQ(found, 3u) << header;
  }
  dir.write("part.csv", csvText());

  r = runProcess(TARVIMOX_BINARY, {dir / "part.csv", dir / "LB", dir / "long.csv", dir / "dt.log", "3"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_NE(r.out.find("DDF for update -> " + set), std::string::npos) << r.out;

  r = ddfRun({"dump", set});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  std::stringstream ss(r.out);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 30u);
  std::size_t next = 0;
  for (int slot = 0; slot < 30; ++slot) {
    const std::vector<std::string> f = split(lines[static_cast<std::size_t>(slot)]);
    ASSERT_EQ(f.size(), 4u) << lines[static_cast<std::size_t>(slot)];
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2025-03-05T14:07:%02d.000", slot);
    EXPECT_EQ(f[0], stamp);
    const bool held = next < samples.size() && samples[next].second == slot;
    for (int k = 0; k < 3; ++k) {
      const std::string& field = f[static_cast<std::size_t>(k) + 1];
      if (!held) {
        EXPECT_EQ(field, "") << "slot " << slot;
        continue;
      }
      ASSERT_FALSE(field.empty()) << "slot " << slot;
      const double want = samples[next].v[k];
      const double limit = c.resolution > 0 ? c.resolution : std::fabs(want) * 0x1p-24;
      EXPECT_LE(std::fabs(std::stod(field) - want), limit) << "slot " << slot << " channel " << k + 1;
    }
    if (held) ++next;
  }
  EXPECT_EQ(next, samples.size());

  r = ddfRun({"info", set});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lineCount(r.out), 11 + 3 * 5);
  const std::string counts = "  defined    12 samples, first 05.03.2025 14:07:05.000, last 05.03.2025 14:07:19.000\n";
  std::size_t found = 0;
  for (std::size_t at = 0; (at = r.out.find(counts, at)) != std::string::npos; ++at) ++found;
  EXPECT_EQ(found, 3u) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Codes, RoundTrip,
                         ::testing::Values(CodeCase{"f4", "1", 0}, CodeCase{"u3", "0.001", 0.0005},
                                           CodeCase{"u2", "0.001", 0.0005}),
                         [](const auto& info) { return std::string(info.param.code); });
