// The yearly data sets seen from the command line: which data sets a run opens, where each
// sample lands, and what the header and data files hold afterwards, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "expected.h"

namespace {

using namespace expected;

// Little-endian bytes of words of the given width.
std::string words(const std::vector<std::uint32_t>& ws, int width) {
  // The lowest byte comes first, so 0x3F000000 at width 4 becomes 00 00 00 3F. At width 2 the
  // upper half of the word is dropped, which suits the u2 values.
  std::string s;
  for (std::uint32_t w : ws)
    for (int b = 0; b < width; ++b) s += static_cast<char>((w >> (8 * b)) & 0xFF);
  return s;
}
constexpr std::uint32_t kUndefF4 = 0x7F167699;  // 2e38 as a float
constexpr std::uint32_t kUndefU2 = 0xFFFF;

// A channel section as the header writer puts it.
std::string channelSection(int number, int length, const std::string& code,
                           const std::string& sensitivity, const std::string& file) {
  // Field order, blanks and line breaks all count, since the tests compare whole headers byte for
  // byte. The section covers a channel that starts at slot 0; a test that needs another offset
  // replaces that field afterwards.
  return "[channel]\n offset{0}\n length{" + std::to_string(length) + "}\n channel{" +
         std::to_string(number) + "}\n name{U" + std::to_string(number) +
         "}\n unit{V}\n sensitivity{" + sensitivity +
         "}\n scale{1}\n base{0}\n rotation{0}\n delay{0s}\n code{" + code +
         "}\n comment*{}\n file{" + file + "}\n";
}
std::string infoSection(const std::string& date, const std::string& sampling, int length,
                        int channels, const std::string& site, const std::string& file) {
  // The channel count is only printed here, so the caller must append that many channel sections.
  // The closing "[]" line is also left to the caller, as it comes after the last channel.
  return "#ddfTXT0\n[info]\n version{100}\n date{" + date + "}\n sampling{" + sampling +
         "}\n length{" + std::to_string(length) + "}\n channels{" + std::to_string(channels) +
         "}\n site{" + site + "}\n latitude{}\n longitude{}\n height{}\n comment*{}\n file{" +
         file + "}\n";
}

// A line of the logger with two values.
std::string line(const std::string& stamp, const std::string& v1, const std::string& v2) {
  return stamp + ",G," + v1 + "V," + v2 + "V\n";
}

// 2025-06-01T00:00:00.000 as 01.06.2025 00:00:00.000.
std::string form3(const std::string& iso) {
  // Works by fixed positions, so the input needs the full ISO form with a four-digit year and 'T'
  // at index 10. Everything after the 'T' is kept, fraction included.
  return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4) + " " + iso.substr(11);
}

const std::string kErrMoreThanYear =
    "DT range of CSV file is more than 1 year. \nPlease check CSV file. \nExit ... \n";
const std::string kErrOrder = "Not correct CSV file. \nExit ... \n";

// Samples i = 0..7 at 05.03.2025 14:07:0i.250: channel 1 is i + 0.5, channel 2 is -i.
std::string kSamples() {
  std::string s;
  // std::to_string(-0) is "0", so the first sample has 0.5 and 0. The single digit after "0" in
  // the seconds limits the loop to ten samples.
  for (int i = 0; i < 8; ++i)
    s += line("2025-03-05T14:07:0" + std::to_string(i) + ".250", std::to_string(i) + ".5",
              std::to_string(-i));
  return s;
}

TEST(Yearly, OneDataSetGetsEverySampleInItsSlotAndItsHeaderRewritten) {
  for (const ReadPath& path : kReadPaths) {
    SCOPED_TRACE(path.name);
    // Written by hand, not as the writer does it: the run writes it back in the writer's form.
    // The window starts a second before the first sample and ends with the last one, whose
    // time stamp lies a quarter second into the last slot.
    const std::string header =
        "#ddfTXT0\n[info]\n date{5 mar 2025 14:6:59}\n sampling{1s}\n file{base_2025}\n"
        " site{North  slope}\n"
        "[channel]\n channel{1} length{9} code{f4} name{U1} unit{V} file{base_2025.1}\n"
        "[channel]\n channel{2} length{9} code{u2} sensitivity{0.5} name{U2} unit{V}"
        " file{base_2025.2}\n[]\n";
    TempDir dir;
    dir.write("part.csv", kSamples());
    dir.write("base_2025.ddf", header);
    const ProcessResult r = run(dir, standardArgs(), path);
    EXPECT_EQ(r.out, successOut(kFirst, kLast));
    EXPECT_EQ(r.err, countMsg(8));
    EXPECT_EQ(r.status, 0);

    // Compared with the header above, the date is padded and has microseconds, the double blank in
    // the site is a single one, and fields that were left out appear with their values, such as
    // sensitivity 1 for channel 1.
    const std::string newHeader =
        infoSection("05.03.2025 14:06:59.000000", "1s", 9, 2, "North slope", "base_2025") +
        channelSection(1, 9, "f4", "1", "base_2025.1") +
        channelSection(2, 9, "u2", "0.5", "base_2025.2") + "[]\n";
    // Slot 0 never got a sample. f4: 0.5, 1.5, ... 7.5. u2 with sensitivity 0.5: -i / 0.5 +
    // 32767.5, fraction cut off.
    const std::string ch1 = words({kUndefF4, 0x3F000000, 0x3FC00000, 0x40200000, 0x40600000,
                                   0x40900000, 0x40B00000, 0x40D00000, 0x40F00000},
                                  4);
    // For i = 1, -1 / 0.5 + 32767.5 is 32765.5, cut to 32765 = 0x7FFD. Each further sample lowers
    // the stored value by 2, down to 0x7FF1 for i = 7.
    const std::string ch2 = words({kUndefU2, 0x7FFF, 0x7FFD, 0x7FFB, 0x7FF9, 0x7FF7, 0x7FF5,
                                   0x7FF3, 0x7FF1},
                                  2);
    // Comparing the whole directory also catches extra files. The input stays as it was, the
    // archive takes its lines, and the DT log holds the time of the last sample.
    EXPECT_EQ(dir.contents(), (Files{{"part.csv", kSamples()},
                                     {"long.csv", kSamples()},
                                     {"dt.log", kLast + "\n"},
                                     {"base_2025.ddf", newHeader},
                                     {"base_2025.1", ch1},
                                     {"base_2025.2", ch2}}));
  }
}

TEST(Yearly, SamplesAcrossTheYearBoundaryGoIntoBothDataSets) {
  for (const ReadPath& path : kReadPaths) {
    SCOPED_TRACE(path.name);
    // 31.12.2024 23:59:56 .. 01.01.2025 00:00:03; each data set has five one-second slots.
    std::string csv;
    for (int s = 56; s < 60; ++s)
      csv += line("2024-12-31T23:59:" + std::to_string(s) + ".000", std::to_string(s), "0");
    for (int s = 0; s < 4; ++s)
      csv += line("2025-01-01T00:00:0" + std::to_string(s) + ".000", std::to_string(s), "0");
    // Slot 0 is 23:59:55, one second before the first sample, so the four samples of 2024 fill
    // slots 1 to 4 and slot 0 stays undefined. In 2025 the samples fill slots 0 to 3 and slot 4
    // stays undefined.
    const std::string h2024 =
        infoSection("31.12.2024 23:59:55.000000", "1s", 5, 1, "", "base_2024") +
        channelSection(1, 5, "f4", "1", "base_2024.1") + "[]\n";
    const std::string h2025 =
        infoSection("01.01.2025 00:00:00.000000", "1s", 5, 1, "", "base_2025") +
        channelSection(1, 5, "f4", "1", "base_2025.1") + "[]\n";
    TempDir dir;
    dir.write("part.csv", csv);
    dir.write("base_2024.ddf", h2024);
    dir.write("base_2025.ddf", h2025);
    // The lines carry two values, but the run is told to take one channel, so the second value
    // goes into the archive and into no data file.
    const ProcessResult r = run(dir, standardArgs("1"), path);
    EXPECT_EQ(r.out, kBanner + appendMsg("long.csv") + readingMsg("part.csv") +
                         rangeMsg("31.12.2024 23:59:56.000", "01.01.2025 00:00:03.000") +
                         ddfMsg("base_2024") + ddfMsg("base_2025") + logMsg("dt.log"));
    EXPECT_EQ(r.err, countMsg(8));
    EXPECT_EQ(r.status, 0);
    // 56, 57, 58, 59 and 0, 1, 2, 3 as floats.
    EXPECT_EQ(dir.contents(),
              (Files{{"part.csv", csv},
                     {"long.csv", csv},
                     {"dt.log", "01.01.2025 00:00:03.000\n"},
                     {"base_2024.ddf", h2024},
                     {"base_2024.1",
                      words({kUndefF4, 0x42600000, 0x42640000, 0x42680000, 0x426C0000}, 4)},
                     {"base_2025.ddf", h2025},
                     {"base_2025.1", words({0x00000000, 0x3F800000, 0x40000000, 0x40400000,
                                            kUndefF4},
                                           4)}}));
  }
}

TEST(Yearly, SlotsFollowTheDataSetsOwnSamplingInterval) {
  for (const ReadPath& path : kReadPaths) {
    SCOPED_TRACE(path.name);
    // Two-second slots: samples 2k and 2k + 1 share slot k, and the later one stays.
    const std::string header =
        infoSection("05.03.2025 14:07:00.000000", "2s", 4, 1, "", "base_2025") +
        channelSection(1, 4, "f4", "1", "base_2025.1") + "[]\n";
    TempDir dir;
    dir.write("part.csv", kSamples());
    dir.write("base_2025.ddf", header);
    const ProcessResult r = run(dir, standardArgs("1"), path);
    EXPECT_EQ(r.status, 0);
    // The header was already in the writer's form, so it has the same bytes after the run.
    EXPECT_EQ(readFile(dir / "base_2025.ddf"), header);
    EXPECT_EQ(readFile(dir / "base_2025.1"),
              words({0x3FC00000, 0x40600000, 0x40B00000, 0x40F00000}, 4));  // 1.5 3.5 5.5 7.5
  }
}

TEST(Yearly, StopsBeforeAnySampleIsWritten) {
  for (const ReadPath& path : kReadPaths) {
    SCOPED_TRACE(path.name);
    const std::string h2023 = infoSection("01.01.2023 00:00:00.000000", "1s", 0, 0, "", "base_2023") + "[]\n";
    const std::string h2024 = infoSection("01.01.2024 00:00:00.000000", "1s", 0, 0, "", "base_2024") + "[]\n";
    // Because this is not how the writer would put it, a header rewritten before the stop would
    // show up as changed bytes in the directory comparison.
    const std::string h2025 =
        "#ddfTXT0\n[info]\n date{1.1.2025 0:0:0}\n file{base_2025}\n[]\n";  // not the writer's form
    const std::string in2023 = line("2023-06-01T00:00:00.000", "1", "2");
    const std::string in2024 = line("2024-06-01T00:00:00.000", "1", "2");
    const std::string in2025 = line("2025-06-01T00:00:00.000", "1", "2");
    const std::string in2026 = line("2026-06-01T00:00:00.000", "1", "2");
    // One first line and seven others give eight samples, so the sample count in the error output
    // is the same in each case. Only the first and the last line decide which years the run sees.
    auto repeat = [](const std::string& first, const std::string& rest) {
      std::string s = first;
      for (int i = 0; i < 7; ++i) s += rest;
      return s;
    };
    struct Case {
      const char* name;
      std::string csv;
      Files sets;
      std::string announced;  // "DDF for update" lines
      std::string err;        // after the sample count
    };
    // The cases also fix the order of the checks. The first year's data set is opened before the
    // years are compared: with 2023 and 2025 its line is already printed when the range error
    // comes, and with 2024 and 2026 and no data set the missing file is reported instead. The hint
    // depends on what exists: with base_2024 present it suggests making the new year like it, with
    // no data set it names ddf create.
    const Case cases[] = {
        {"first year's data set missing", repeat(in2025, in2025), {{"base_2024.ddf", h2024}}, "",
         "Can not open output file file : base_2025\n"
         "  base_2025.ddf: No such file or directory; make it like base_2024: ddf next-year base --year 2025 (or run with TARVIMOX_NEW_YEAR=create)\n"},
        {"first year's data set is not a header",
         repeat(in2025, in2025),
         {{"base_2025.ddf", "#ddfBZ20 something else\n"}},
         "",
         "Can not open output file file : base_2025\n"
         "  base_2025.ddf: header form #ddfBZ20 is not read\n"},
        {"second year's data set missing", repeat(in2024, in2025), {{"base_2024.ddf", h2024}},
         ddfMsg("base_2024"),
         "Can not open output file file : base_2025\n  base_2025.ddf: No such file or directory; make it like base_2024: ddf next-year base --year 2025 (or run with TARVIMOX_NEW_YEAR=create)\n"},
        {"years more than one apart", repeat(in2023, in2025),
         {{"base_2023.ddf", h2023}, {"base_2025.ddf", h2025}}, ddfMsg("base_2023"),
         kErrMoreThanYear},
        {"last year before the first", repeat(in2025, in2024),
         {{"base_2024.ddf", h2024}, {"base_2025.ddf", h2025}}, ddfMsg("base_2025"), kErrOrder},
        {"missing first year goes before the year test", repeat(in2024, in2026), {}, "",
         "Can not open output file file : base_2024\n"
         "  base_2024.ddf: No such file or directory; ddf create makes it\n"},
    };
    for (const Case& c : cases) {
      TempDir dir;
      dir.write("part.csv", c.csv);
      for (const auto& [name, bytes] : c.sets) dir.write(name, bytes);
      const ProcessResult r = run(dir, standardArgs(), path);
      // Every line built here is 32 bytes long: 23 for the stamp, 3 for ",G,", 3 for "1V," and 3
      // for "2V" with its line break. So size() - 32 is where the last line starts; values of
      // another length would break this.
      EXPECT_EQ(r.out, kBanner + appendMsg("long.csv") + readingMsg("part.csv") +
                           rangeMsg(form3(c.csv.substr(0, 23)),
                                    form3(c.csv.substr(c.csv.size() - 32, 23))) +
                           c.announced)
          << c.name;
      EXPECT_EQ(r.err, countMsg(8) + c.err) << c.name;
      EXPECT_EQ(r.status, 1) << c.name;
      // Nothing but the archive changed: headers as they were, no data file, no DT log.
      Files after = c.sets;
      after["part.csv"] = c.csv;
      after["long.csv"] = c.csv;
      EXPECT_EQ(dir.contents(), after) << c.name;
    }
  }
}

// A data set without every channel 1..CHANNELS stops the run before any sample is placed, with
// the message and status a failed write gives: no data file is touched, no header rewritten,
// the DT log left alone.
TEST(Yearly, AMissingChannelStopsTheRunBeforeAnySampleIsPlaced) {
  const std::string set1 = infoSection("05.03.2025 14:07:00.000000", "1s", 8, 1, "", "base_2025") +
                           channelSection(1, 8, "f4", "1", "base_2025.1") + "[]\n";
  std::string set3 = infoSection("05.03.2025 14:07:00.000000", "1s", 8, 3, "", "base_2025");
  for (int k = 1; k <= 3; ++k)
    set3 += channelSection(k, 8, "f4", "1", "base_2025." + std::to_string(k));
  set3 += "[]\n";
  // Data files filled with the undefined value beforehand make a single placed sample visible.
  const std::string undef8 = words(std::vector<std::uint32_t>(8, kUndefF4), 4);
  // New Year: 2024 has both channels, 2025 only the first.
  const std::string year2024 = infoSection("31.12.2024 23:59:56.000000", "1s", 4, 2, "", "base_2024") +
                               channelSection(1, 4, "f4", "1", "base_2024.1") +
                               channelSection(2, 4, "f4", "1", "base_2024.2") + "[]\n";
  const std::string year2025 = infoSection("01.01.2025 00:00:00.000000", "1s", 4, 1, "", "base_2025") +
                               channelSection(1, 4, "f4", "1", "base_2025.1") + "[]\n";
  const std::string undef4 = words(std::vector<std::uint32_t>(4, kUndefF4), 4);
  std::string newYear;
  for (const char* t : {"2024-12-31T23:59:56", "2024-12-31T23:59:57", "2024-12-31T23:59:58",
                        "2024-12-31T23:59:59", "2025-01-01T00:00:00", "2025-01-01T00:00:01",
                        "2025-01-01T00:00:02", "2025-01-01T00:00:03"})
    newYear += line(std::string(t) + ".000", "1", "2");
  // Four values on each line, so that the input could serve CHANNELS 4 and only the data set is
  // short of a channel.
  std::string fourValues;
  for (int i = 0; i < 8; ++i)
    fourValues += "2025-03-05T14:07:0" + std::to_string(i) + ".250,G,1V,2V,3V,4V\n";
  const std::string cause = "  no channel with that number: the data set has ";
  struct Case {
    const char* name;
    std::string csv;
    const char* channels;
    Files sets;  // headers and data files, as they stay
    std::string announced;
    std::string err;
  } cases[] = {
      {"one channel, CHANNELS 2, no data file yet", kSamples(), "2", {{"base_2025.ddf", set1}},
       ddfMsg("base_2025"),
       "Error writing DDF -> base_2025, status 2\n" + cause +
           "1 channel (1), the run asked for 2 (CHANNELS)\n"},
      {"three channels with their data files, CHANNELS 4", fourValues, "4",
       {{"base_2025.ddf", set3}, {"base_2025.1", undef8}, {"base_2025.2", undef8},
        {"base_2025.3", undef8}},
       ddfMsg("base_2025"),
       "Error writing DDF -> base_2025, status 2\n" + cause +
           "3 channels (1, 2, 3), the run asked for 4 (CHANNELS)\n"},
      {"the second year lacks channel 2", newYear, "2",
       {{"base_2024.ddf", year2024}, {"base_2024.1", undef4}, {"base_2024.2", undef4},
        {"base_2025.ddf", year2025}, {"base_2025.1", undef4}},
       ddfMsg("base_2024") + ddfMsg("base_2025"),
       "Error writing DDF -> base_2025, status 2\n" + cause +
           "1 channel (1), the run asked for 2 (CHANNELS)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const ReadPath& path : kReadPaths) {
      SCOPED_TRACE(path.name);
      TempDir dir;
      dir.write("part.csv", c.csv);
      for (const auto& [name, bytes] : c.sets) dir.write(name, bytes);
      const ProcessResult r = run(dir, standardArgs(c.channels), path);
      // Lines differ in length between the cases, so the last one is found by searching back from
      // before the final line break: the break found there ends the line before it, and the stamp
      // starts one further.
      EXPECT_EQ(r.out, kBanner + appendMsg("long.csv") + readingMsg("part.csv") +
                           rangeMsg(form3(c.csv.substr(0, 23)),
                                    form3(c.csv.substr(c.csv.rfind('\n', c.csv.size() - 2) + 1, 23))) +
                           c.announced);
      EXPECT_EQ(r.err, countMsg(8) + c.err);
      EXPECT_EQ(r.status, 1);
      // No dt.log is expected, unlike after a failed write, where the log is written although the
      // status is 1.
      Files after = c.sets;
      after["part.csv"] = c.csv;
      after["long.csv"] = c.csv;
      EXPECT_EQ(dir.contents(), after);
    }
  }
}

// The writes stop where one value after the other, channel after channel, would stop: at the
// first write that fails, whichever channel it is in.
TEST(Yearly, AFailingChannelStopsTheWritesAtTheSampleWhereItFails) {
  for (const ReadPath& path : kReadPaths) {
    SCOPED_TRACE(path.name);
    constexpr std::uint32_t u = kUndefF4;
    const std::string info = infoSection("05.03.2025 14:07:00.000000", "1s", 8, 2, "", "base_2025");
    // Takes a copy of the section and swaps nine characters for nine. The text "offset{0}" must be
    // there, as replace throws when find returns npos.
    auto at5 = [](std::string section) { return section.replace(section.find("offset{0}"), 9, "offset{5}"); };
    struct Case {
      const char* name;
      std::string header;
      const char* err;
      // Sample i falls in slot i here. Samples are written one after the other, and within a
      // sample channel 1 comes before channel 2. With channel 2 failing at once, channel 1 keeps
      // just 0.5 in slot 0. With channel 1 covering slots 5 to 7, its file is first needed at
      // sample 5, so channel 2 holds 0, -1, -2, -3, -4 and no longer gets sample 5.
      Files data;  // the data files afterwards
    } cases[] = {
        {"channel 2 cannot open its data file: channel 1 took sample 0 only",
         info + channelSection(1, 8, "f4", "1", "base_2025.1") + channelSection(2, 8, "f4", "1", "sub") +
             "[]\n",
         "status 9: sub: Is a directory",
         {{"base_2025.1", words({0x3F000000, u, u, u, u, u, u, u}, 4)}, {"sub/", ""}}},
        {"channel 1 starts at slot 5 and cannot open its file: channel 2 took samples 0-4",
         info + at5(channelSection(1, 3, "f4", "1", "sub")) +
             channelSection(2, 8, "f4", "1", "base_2025.2") + "[]\n",
         "status 9: sub: Is a directory",
         {{"base_2025.2", words({0x00000000, 0xBF800000, 0xC0000000, 0xC0400000, 0xC0800000, u, u, u}, 4)},
          {"sub/", ""}}},
        {"channel 2 is txt: channel 1 took sample 0 only (channel 2 opened its file first)",
         info + channelSection(1, 8, "f4", "1", "base_2025.1") +
             channelSection(2, 8, "txt", "1", "base_2025.2") + "[]\n",
         "status 11\n  a channel has no sample form",
         {{"base_2025.1", words({0x3F000000, u, u, u, u, u, u, u}, 4)}, {"base_2025.2", ""}}},
    };
    for (const Case& c : cases) {
      TempDir dir;
      dir.write("part.csv", kSamples());
      dir.write("base_2025.ddf", c.header);
      // A directory under the name of a data file makes opening it for writing fail. It is made in
      // each case, also where no channel points to it, so "sub/" is always among the expected
      // entries.
      makeDir(dir / "sub");
      const ProcessResult r = run(dir, standardArgs("2"), path);
      EXPECT_EQ(r.err, countMsg(8) + "Error writing DDF -> base_2025, " + c.err + "\n") << c.name;
      EXPECT_EQ(r.status, 1) << c.name;
      Files after = c.data;
      after["part.csv"] = kSamples();
      after["long.csv"] = kSamples();
      // A failed data write does not keep the DT log from being written with the last sample's
      // time; the failure shows in the message and the status.
      after["dt.log"] = kLast + "\n";
      after["base_2025.ddf"] = c.header;
      after["sub/"] = "";
      EXPECT_EQ(dir.contents(), after) << c.name;
    }
  }
}

}  // namespace

// DDF_BASE given as a data set's name, as TAB completion offers it: the stop names the header
// looked for and the base to give; nothing but the archive changes.
TEST(Yearly, ABaseGivenWithItsYearIsToldTheBase) {
  const std::string header = infoSection("05.03.2025 14:07:00.000000", "1s", 8, 1, "", "st/ST9_2025") +
                             channelSection(1, 8, "f4", "1", "ST9_2025.1") + "[]\n";
  TempDir dir;
  // TempDir::write does not create directories, so this one has to exist before the header is
  // written into it.
  makeDir(dir / "st");
  dir.write("part.csv", kSamples());
  dir.write("st/ST9_2025.ddf", header);
  // The run appends the year of the samples to whatever base it is given, so "st/ST9_2025" becomes
  // "st/ST9_2025_2025". That header does not exist, while the one without the second year does,
  // and this leads to the hint naming "st/ST9".
  const ProcessResult r = run(dir, {"part.csv", "st/ST9_2025", "long.csv", "dt.log", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, countMsg(8) + "Can not open output file file : st/ST9_2025_2025\n"
                                 "  st/ST9_2025_2025.ddf: No such file or directory; st/ST9_2025.ddf exists: "
                                 "DDF_BASE is the name without _YEAR (st/ST9)\n");
  EXPECT_EQ(dir.contents(), (Files{{"part.csv", kSamples()}, {"long.csv", kSamples()}, {"st/", ""},
                                   {"st/ST9_2025.ddf", header}}));
}
