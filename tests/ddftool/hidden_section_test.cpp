// A header with two sections of channel 1: the later one ("Late") is channel 1 in every
// program, the earlier one ("Early", data file D_2025.a) is hidden everywhere. Its name, its
// data file and its samples show up in no output: not in dump, info, the channel words of
// completion, check (findings, shares, lists of channels), plot, report's page, nor the
// converter's list of channels.
#include <gtest/gtest.h>

#include "run_helpers.h"

namespace {

// Early holds 1, 2, 3 (and a fourth word its length leaves out, so its file has the wrong
// size); Other 7, 8, 9; Late 40, 50 and an undefined sample.
void writeDataSet(const TempDir& t) {
  writeFile(t / "D_2025.ddf",
            "#ddfTXT0\n[info] date{1.1.2025 0:0:0} sampling{1s} file{D_2025}\n"
            "[channel] channel{1} code{f4} offset{0} length{3} name{Early} unit{V} file{D_2025.a}\n"
            "[channel] channel{2} code{f4} offset{0} length{3} name{Other} unit{A} file{D_2025.2}\n"
            "[channel] channel{1} code{f4} offset{0} length{3} name{Late} unit{mV} file{D_2025.b}\n[]\n");
  auto words = [](std::initializer_list<float> values) {
    std::string s;
    for (const float v : values) s.append(reinterpret_cast<const char*>(&v), sizeof v);
    return s;
  };
  writeFile(t / "D_2025.a", words({1, 2, 3, 4}));
  writeFile(t / "D_2025.2", words({7, 8, 9}));
  writeFile(t / "D_2025.b", words({40, 50}) + "\x99\x76\x16\x7f");  // the undefined f4 word
}

struct Row {
  const char* name;
  bool converter;
  std::vector<std::string> args;  // "T/" stands for the scratch folder
  int status;
  std::string shows;  // in standard output or error, or in the page for report
  bool namesEarly;    // the command line names "Early", so the message may too
};

std::string inFolder(const TempDir& t, std::string s) {
  for (std::size_t at = s.find("T/"); at != std::string::npos; at = s.find("T/", at + t.path().size()))
    s.replace(at, 1, t.path());
  return s;
}

TEST(HiddenSection, NoProgramShowsIt) {
  const std::string now = "2025-01-01T00:00:03";
  const Row rows[] = {
      {"dump", false, {"dump", "T/D_2025", "--header"}, 0, "time,Other,Late\n", false},
      {"dump by the hidden name", false, {"dump", "T/D_2025", "--channel", "Early"}, 2,
       "ddf dump: data set 'T/D_2025' has no channel Early\n  its channels: 2 Other, 1 Late\n", true},
      {"info", false, {"info", "T/D_2025"}, 0,
       "Channels  2 (1 more section hidden: an earlier one of channel 1)\n\nChannel 2  Other [A]", false},
      {"channel words", false, {"info", "T/D_2025", "--channel-words"}, 0, "2\nOther\n1\nLate\n", false},
      {"check", false, {"check", "T/D", "--now", now}, 0,
       "DDF OK - D_2025: last sample 1 s ago, 0 gaps in 7 d | age=1s;;7200;0 gaps=0;0;;0 'Other'=9;;; "
       "'Late'=50;;;\n  channel 2 Other: last 9 A at 01.01.2025 00:00:02.000, undefined 0.0 %\n"
       "  channel 1 Late: last 50 mV at 01.01.2025 00:00:01.000, undefined 33.3 %\n",
       false},
      {"check by the hidden name", false, {"check", "T/D", "--now", now, "--max", "Early=60", "--format", "json"}, 3,
       "D_2025 has no channel Early (its channels: 2 Other, 1 Late)", true},
      {"plot by the hidden name", false, {"plot", "T/D_2025", "--channel", "Early", "-o", "T/p.svg"}, 2,
       "its channels: 2 Other, 1 Late\n", true},
      {"report", false, {"report", "T/D", "--now", now, "-o", "T/www"}, 0,
       "<h2 id=\"ch2\">Channel 1 Late [mV]</h2>", false},
      {"converter", true, {"T/latest.csv", "T/D", "T/long.csv", "T/dt.log", "3"}, 1,
       "the data set has 2 channels (2, 1), the run asked for 3 (CHANNELS)", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir t;
    writeDataSet(t);
    std::string csv;
    for (int s = 0; s < 8; ++s) csv += "2025-01-01T00:00:0" + std::to_string(s) + ".000,G,1V,2V,3V\n";
    writeFile(t / "latest.csv", csv);
    std::vector<std::string> args;
    for (const std::string& a : r.args) args.push_back(inFolder(t, a));
    ProcessOptions o;
    o.env = {"TZ=UTC"};
    const ProcessResult p = runProcess(r.converter ? TARVIMOX_BINARY : DDF_BINARY, args, o);
    EXPECT_EQ(p.status, r.status) << p.out << p.err;
    std::string seen = p.out + p.err;
    if (std::string(r.name) == "report") {
      seen += readFile(t / "www/D.html") + readFile(t / "www/index.html");
      // The page's table of channel 1: Late's samples alone.
      EXPECT_NE(seen.find("<th scope=\"row\">Minimum</th><td class=\"n\">40</td>"), std::string::npos);
      EXPECT_NE(seen.find("<th scope=\"row\">Undefined</th><td class=\"n\">33.3 %</td>"), std::string::npos);
    }
    EXPECT_NE(seen.find(inFolder(t, r.shows)), std::string::npos) << seen;
    EXPECT_EQ(seen.find("D_2025.a"), std::string::npos) << seen;
    EXPECT_EQ(seen.find(r.namesEarly ? "1 Early" : "Early"), std::string::npos) << seen;
  }
}

}  // namespace
