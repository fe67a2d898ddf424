// `ddf dump` and `ddf info` on temporary directories: the CSV of dump (exact too), the counts
// and dates of info, and data sets whose slots cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "ddf/ddf.h"
#include "run_helpers.h"
#include "small_set.h"

TEST_F(SmallSet, DumpWritesOneLinePerSlot) {
  ProcessResult r = ddfRun({"dump", name + ".ddf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "2025-03-05T14:07:09.250,,\n"
            "2025-03-05T14:07:09.750,5,\n"
            "2025-03-05T14:07:10.250,-7,12.345\n"
            "2025-03-05T14:07:10.750,100,-0.071\n"
            "2025-03-05T14:07:11.250,,\n"
            "2025-03-05T14:07:11.750,,\n");
  EXPECT_EQ(r.err, "");
  r = ddfRun({"dump", name, "--channel", "2,1", "--from", "05.03.2025 14:07:10", "--to", "2025-03-05T14:07:10.750"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "2025-03-05T14:07:10.250,12.345,-7\n"
            "2025-03-05T14:07:10.750,-0.071,100\n");
  r = ddfRun({"dump", name, "--channel", "1", "--from", "1 jan 2020 0:0:0", "--to", "2025-03-05T14:07:09.749"});
  EXPECT_EQ(r.out, "2025-03-05T14:07:09.250,\n");
  // A "txt" channel has no samples: its column stays empty, and the dump goes on.
  replaceInFile(name + ".ddf", " code{u3}\n", " code{txt}\n", 0);
  r = ddfRun({"dump", name, "--from", "2025-03-05T14:07:10.250", "--to", "2025-03-05T14:07:10.750"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "2025-03-05T14:07:10.250,,12.345\n"
            "2025-03-05T14:07:10.750,,-0.071\n");
  EXPECT_EQ(r.err, "");
}

// What people type: short dates, channels by name, the option again, a header row, only the
// slots that hold something.
TEST_F(SmallSet, DumpTakesNamesShortDatesAHeaderAndDefinedSlots) {
  replaceInFile(name + ".ddf", " name{U2}\n", " name{Panel, east}\n", 0);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--channel", "Panel, east", "--channel", "U1", "--from", "2025-03-05T14:07:10", "--to", "05.03.2025 14:07:10.750"},
       "2025-03-05T14:07:10.250,12.345,-7\n2025-03-05T14:07:10.750,-0.071,100\n"},
      {{"--channel", "2,U1", "--defined", "--header"},
       "time,\"Panel, east\",U1\n2025-03-05T14:07:09.750,,5\n2025-03-05T14:07:10.250,12.345,-7\n"
       "2025-03-05T14:07:10.750,-0.071,100\n"},
      {{"--channel", "2", "--defined"}, "2025-03-05T14:07:10.250,12.345\n2025-03-05T14:07:10.750,-0.071\n"},
      {{"--from", "2025-03-05", "--to", "2025-03-05T14:07"}, ""},
      {{"--from", "05.03.2025 14:07", "--to", "2025-03-05 14:07:09.750", "--header"},
       "time,U1,\"Panel, east\"\n2025-03-05T14:07:09.250,,\n2025-03-05T14:07:09.750,5,\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"dump", name};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = ddfRun(args);
    if (c.out.empty()) {  // a range before the data set: refused, naming it
      EXPECT_EQ(r.status, 2) << c.args[1];
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
    EXPECT_EQ(r.err, "");
  }
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"--channel", "Wind"}, "ddf dump: data set '" + name + "' has no channel Wind\n  its channels: 1 U1, 2 Panel, east"},
      {{"--channel", "1", "--channel", "U1"}, "ddf dump: --channel: channel U1 is listed twice"},
  };
  for (const auto& [extra, line] : refused) {
    std::vector<std::string> args = {"dump", name};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProcessResult r = ddfRun(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, line + "\n");
  }
  // plot takes a name too.
  const ProcessResult r = ddfRun({"plot", name, "--channel", "Panel, east", "-o", "-", "--from", "2025-03-05"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Panel, east [V]"), std::string::npos);
}

TEST_F(SmallSet, InfoCountsDefinedSamplesAndChecksFileSizes) {
  ProcessResult r = ddfRun({"info", name});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Data set  " + name + "\nVersion   100\nStart     05.03.2025 14:07:09.250000\n"
                       "Sampling  .5s\nLength    6 samples, the last at 05.03.2025 14:07:11.750000\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nChannel 1  U1 [V]  code u3  offset 0  length 6\n"
                       "  factors    scale 1, sensitivity 1, base 0\n"
                       "  data file  " + name + ".1: 18 bytes, as the header implies\n"
                       "  defined    3 samples, first 05.03.2025 14:07:09.750, last 05.03.2025 14:07:10.750\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  factors    scale 1, sensitivity 0.001, base 0\n"
                       "  data file  " + name + ".2: 18 bytes, as the header implies\n"
                       "  defined    2 samples, first 05.03.2025 14:07:10.250, last 05.03.2025 14:07:10.750\n"),
            std::string::npos)
      << r.out;

  std::filesystem::resize_file(name + ".2", 8);  // the first two slots and a part of the third
  r = ddfRun({"info", name});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(name + ".2: 8 bytes, the header implies 18 bytes\n  defined    none\n"), std::string::npos)
      << r.out;
  std::filesystem::remove(name + ".1");
  r = ddfRun({"info", name});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(name + ".1: missing, the header implies 18 bytes\n"
                       "  defined    unknown: a data file could not be opened\n"),
            std::string::npos)
      << r.out;
}

// A window that begins before the data set's start: the count and the first and last sample
// are taken over one range, the data set's slots, which dump writes too.
TEST(DdfTool, InfoCountsAndDatesOverTheDataSetsSlots) {
  TempDir dir;
  const std::string name = dir / "N";
  writeFile(name + ".ddf", "#ddfTXT0\n[info] date{1.1.2025 0:0:0} sampling{1s} file{N}\n"
                           "[channel] channel{1} code{f4} offset{-2} length{5} file{N.1}\n[]\n");
  std::string words;
  for (const char* w : {"\x00\x00\x80\x3f", "\x00\x00\x00\x40", "\x99\x76\x16\x7f", "\x00\x00\x80\x40", "\x00\x00\xa0\x40"})
    words += std::string(w, 4);  // 1, 2, undefined, 4, 5 at slots -2 .. 2
  writeFile(name + ".1", words);
  ProcessResult r = ddfRun({"info", name});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  defined    2 samples, first 01.01.2025 00:00:01.000, last 01.01.2025 00:00:02.000\n"),
            std::string::npos)
      << r.out;
  r = ddfRun({"dump", name, "--defined"});
  EXPECT_EQ(r.out, "2025-01-01T00:00:01.000,4\n2025-01-01T00:00:02.000,5\n");
}

// A data set without a slot is a fault of the data set: exit 1 with the cause, for dump and
// plot alike (2 stays for a bad command line).
TEST(DdfTool, ADataSetWithoutSlotsIsAFailureWithItsCause) {
  TempDir dir;
  const struct {
    const char* header;
    const char* message;
    const char* cause;
  } cases[] = {
      {"[channel] channel{1} code{f4} length{0} file{E.1}\n", "holds no samples",
       "its length is 0: every channel's window (offset + length) ends at or before its start"},
      {"[channel] channel{1} code{f4} offset{-9} length{4} file{E.1}\n", "holds no samples",
       "its length is -5: every channel's window (offset + length) ends at or before its start"},
      {"", "has no channels", "its header has no [channel] section"},
  };
  const std::string name = dir / "E";
  for (const auto& c : cases) {
    writeFile(name + ".ddf", std::string("#ddfTXT0\n[info] date{1.1.2025 0:0:0} file{E}\n") + c.header + "[]\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"dump", name}, {"plot", name, "--channel", "1", "-o", dir / "p.svg"}}) {
      const ProcessResult r = ddfRun(args);
      EXPECT_EQ(r.status, 1) << args[0] << " " << c.message;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "ddf " + args[0] + ": data set '" + name + "' " + c.message + "\n  " + c.cause + "\n");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "p.svg"));
}

// dump --exact: every value reads back bit for bit, checked against the library's own read of
// the same slots; the f4 channel without factors as its single-precision number.
TEST(DdfTool, DumpExactReadsBackBitForBit) {
  TempDir dir;
  const std::string name = dir / "X";
  ASSERT_EQ(ddfRun({"create", name, "--start", "2025-01-01T00:00:00", "--length", "400", "--channels", "1"}).status, 0);
  {
    ddf d;
    ASSERT_TRUE(d.open(name));
    const struct {
      int number, code;
      double scale, sensitivity, base;
    } more[] = {{2, ddf_code::u2, 0.001, 1, 0}, {3, ddf_code::u3, 0.1, 0.3, -5}, {4, ddf_code::u4, 1e-7, 1, 0},
                {5, ddf_code::f4, 0.1, 1, 0}};
    for (const auto& m : more) {
      chan* c = d.add(m.number, m.code, 0);
      ASSERT_NE(c, nullptr);
      c->setScale(m.scale), c->setSensitivity(m.sensitivity), c->setBase(m.base);
    }
    std::vector<double> v(400);
    std::uint64_t x = 88172645463325252ull;
    for (int ch = 1; ch <= 5; ++ch) {
      for (double& e : v) {  // xorshift: values of every size and sign, some undefined
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        e = (static_cast<double>(x % 2000001) - 1000000) * std::pow(10.0, static_cast<int>(x >> 60) - 9);
      }
      ASSERT_EQ(d.rewrite(ch, 400, v.data(), 0), 0);
    }
    ASSERT_TRUE(d.close());
  }
  const ProcessResult r = ddfRun({"dump", name, "--exact"});
  ASSERT_EQ(r.status, 0) << r.err;
  iddf h(name);
  std::vector<std::vector<double>> want(5, std::vector<double>(400));
  for (int ch = 0; ch < 5; ++ch) ASSERT_LE(h.Chan(ch)->read(400, want[ch].data(), 0), 0);
  std::istringstream lines(r.out);
  std::string line;
  int slot = 0, exactSingles = 0;
  for (; std::getline(lines, line); ++slot) {
    std::vector<std::string> fields(1);
    for (char c : line) {
      if (c == ',')
        fields.emplace_back();
      else
        fields.back().push_back(c);
    }
    ASSERT_EQ(fields.size(), 6u) << line;  // the time stamp and five values
    for (int ch = 0; ch < 5; ++ch) {
      const std::string& f = fields[static_cast<std::size_t>(ch) + 1];
      const double w = want[ch][static_cast<std::size_t>(slot)];
      if (!UNDEF::isValid(w)) {
        EXPECT_EQ(f, "") << line;
        continue;
      }
      const double got = std::strtod(f.c_str(), nullptr);
      if (ch == 0) {  // f4, no factors: the single it names, and no more digits than %.9g
        EXPECT_EQ(static_cast<double>(static_cast<float>(got)), w) << f;
        exactSingles += f.find('e') == std::string::npos && f.size() <= 11;
      } else {
        EXPECT_EQ(std::memcmp(&got, &w, sizeof got), 0) << f << " for " << w << " channel " << ch + 1;
      }
    }
  }
  EXPECT_EQ(slot, 400);
  EXPECT_GT(exactSingles, 0);
}

// A sampling interval so long that the second slot lies past the last date: the header is
// refused at open with its status, by every command, with no junk time stamps and no false
// "not enough memory"; the same header with one slot reads.
TEST(DdfTool, SlotsPastTheLastDateAreRefused) {
  TempDir dir;
  const std::string name = dir / "B";
  const std::string header = "#ddfTXT0\n[info] date{1.1.2025 0:0:0} sampling{100000000d} file{B}\n"
                             "[channel] channel{1} code{f4} length{10} file{B.1}\n[]\n";
  writeFile(name + ".ddf", header);
  writeFile(name + ".1", std::string("\x00\x00\xc0\x3f", 4) + std::string(36, '\0'));
  const std::vector<std::string> commands[] = {
      {"dump", name}, {"info", name}, {"plot", name, "--channel", "1", "-o", dir / "p.svg"}};
  for (const auto& args : commands) {
    const ProcessResult r = ddfRun(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "ddf " + args[0] + ": cannot read data set '" + name +
                                    "': the slots run past the last date a data set can hold (24.03.4083) "
                                    "(status 32)")
        << args[0];
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "p.svg"));
  std::string one = header;
  one.replace(one.find("length{10}"), 10, "length{1}");
  writeFile(name + ".ddf", one);
  const ProcessResult r = ddfRun({"dump", name});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2025-01-01T00:00:00.000,1.5\n");
}
