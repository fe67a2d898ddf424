// A whole round: `ddf create` makes the data set, `tarvimox` writes a logger CSV into it,
// `ddf dump` gives the values back within the resolution of the sample code and `ddf info`
// counts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "run_helpers.h"

namespace {

// The second doubles as the slot number: the data set starts at 14:07:00 with one slot per second,
// so a sample stamped 14:07:05.250 is expected in slot 5, whose own time is 14:07:05.000.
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

// Six significant digits of %g are enough to print each value in the table in full, so the CSV
// adds no rounding of its own. The 'E' line carries zeros, not blanks: if it were taken for a
// sample, slot 10 would dump as 0 instead of empty.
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

// getline yields nothing after a final comma, so the last empty field is added by hand: "t,,,"
// gives "t" and two empty fields from the loop, and the fourth from the check below it.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream ss(line);
  for (std::string item; std::getline(ss, item, ',');) f.push_back(item);
  if (!line.empty() && line.back() == ',') f.push_back("");
  return f;
}

// The sensitivity stays text because the test looks for the same spelling in the header. A
// resolution of 0 selects a limit relative to each value; 0.0005 is half of a 0.001 step, the most
// that rounding to the nearest step can cost.
struct CodeCase {
  const char* code;
  const char* sensitivity;  // given to ddf create
  double resolution;        // largest difference between the CSV value and the dump
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CodeCase.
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
    // The leading blank and the line end make this match a whole header line; three channels must
    // give three of them.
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
    // The samples are in ascending order of second and next moves on only at a match, so one pass
    // over the slots pairs them all. A sample out of order would hold next back and fail the final
    // count.
    const bool held = next < samples.size() && samples[next].second == slot;
    for (int k = 0; k < 3; ++k) {
      const std::string& field = f[static_cast<std::size_t>(k) + 1];
      if (!held) {
        EXPECT_EQ(field, "") << "slot " << slot;
        continue;
      }
      ASSERT_FALSE(field.empty()) << "slot " << slot;
      const double want = samples[next].v[k];
      // Rounding to the nearest single-precision number is off by at most 2^-24 of the value,
      // about 7.4e-7 for 12.345. A wanted 0 gives a limit of 0 and must come back exactly.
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

// The code alone names each instance, so a second case with the same code would clash.
INSTANTIATE_TEST_SUITE_P(Codes, RoundTrip,
                         ::testing::Values(CodeCase{"f4", "1", 0}, CodeCase{"u3", "0.001", 0.0005},
                                           CodeCase{"u2", "0.001", 0.0005}),
                         [](const auto& info) { return std::string(info.param.code); });

// A long dump is made in chunks on several threads: its lines are those of the short dumps
// of its pieces (each made on one thread), one after another, with every form of value.
TEST(Dump, ALongDumpIsItsPiecesInOrder) {
  TempDir dir;
  const std::string set = dir / "L";
  constexpr int slots = 200000;
  ProcessResult r = ddfRun({"create", set, "--start", "2025-03-05T00:00:00", "--length",
                            std::to_string(slots), "--channels", "2", "--code", "u2", "--scale",
                            "0.001", "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string words(2 * slots, '\0');
  for (int i = 0; i < slots; ++i) {
    // 0xFFFF is the undefined word of u2. The remainder is at most 65534, so no other slot becomes
    // undefined by chance; slot 1 gets 7919.
    const unsigned w = i % 97 == 0 ? 0xFFFFu : static_cast<unsigned>(i * 7919u % 65535u);
    words[2 * i] = static_cast<char>(w & 0xFF);
    words[2 * i + 1] = static_cast<char>(w >> 8);
  }
  writeFile(set + ".1", words);
  // Reversing the bytes reverses the slots and swaps the two bytes of each word, which leaves
  // 0xFFFF as it is. Undefined slots move from i % 97 == 0 to i % 97 == 82, so no slot is
  // undefined in both channels.
  std::reverse(words.begin(), words.end());
  writeFile(set + ".2", words);
  // Channel 1 is undefined every 97th slot, channel 2 in others: --defined leaves none out.
  const std::vector<std::vector<std::string>> forms = {{}, {"--defined"}, {"--exact"}};
  for (const auto& extra : forms) {
    std::vector<std::string> all = {"dump", set};
    all.insert(all.end(), extra.begin(), extra.end());
    r = ddfRun(all);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string pieces;
    for (int from = 0; from < slots; from += 30000) {
      char a[32], b[32];
      // --to includes its slot, hence the -1: without it each boundary slot would be written
      // twice. The last piece is the shorter 180000 to 199999.
      const int to = std::min(from + 30000, slots) - 1;
      std::snprintf(a, sizeof a, "2025-03-%02dT%02d:%02d:%02d", 5 + from / 86400, from / 3600 % 24,
                    from / 60 % 60, from % 60);
      std::snprintf(b, sizeof b, "2025-03-%02dT%02d:%02d:%02d", 5 + to / 86400, to / 3600 % 24,
                    to / 60 % 60, to % 60);
      std::vector<std::string> piece = {"dump", set, "--from", a, "--to", b};
      piece.insert(piece.end(), extra.begin(), extra.end());
      const ProcessResult p = ddfRun(piece);
      ASSERT_EQ(p.status, 0) << p.err;
      pieces += p.out;
    }
    EXPECT_EQ(lineCount(r.out), slots);
    EXPECT_TRUE(r.out == pieces) << (extra.empty() ? "" : extra[0]);
  }
}
