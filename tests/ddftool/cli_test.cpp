// The command-line readers and the dump texts of `ddf`, with dates checked against
// <chrono> day counts.
#include <gtest/gtest.h>

#include <optional>

#include "ddftool/cli.h"
#include "ddftool/dataset.h"
#include "dt/stamp.h"
#include "support/civil.h"
#include "support/files.h"

using namespace ddftool;

namespace {

// Microseconds from DT::date(0L) to d. The tests compare this with civilMicros, so both must count
// from the same origin.
long value(const DT::date& d) { return static_cast<long>(d - DT::date(0L)); }

}  // namespace

// An accepted text must give the exact microsecond. A refused one must return false with a message
// that quotes the text.
TEST(ReadDate, LoggerAndLibraryForms) {
  struct Case {
    const char* text;
    std::optional<long> want;
  };
  // Digits past the sixth decimal are rounded, not cut: .1234565 gives 123457 microseconds, and
  // 23:59:59.9999995 on 29 February 2024 carries through to midnight of 1 March. The form with
  // dashes needs two digits in month, day and hour, while the library forms take 0:0:0. An hour
  // without minutes is refused.
  const Case cases[] = {
      {"2025-03-05T14:07:09.250", civilMicros(2025, 3, 5, 14, 7, 9, 250000)},
      {"2025-03-05T14:07:09", civilMicros(2025, 3, 5, 14, 7, 9, 0)},
      {"2025-03-05T14:07:09.1234565", civilMicros(2025, 3, 5, 14, 7, 9, 123457)},
      {"2024-02-29T23:59:59.9999995", civilMicros(2024, 3, 1, 0, 0, 0, 0)},
      {"05.03.2025 14:07:09.250", civilMicros(2025, 3, 5, 14, 7, 9, 250000)},
      {"5 mar 2025 14:07:09", civilMicros(2025, 3, 5, 14, 7, 9, 0)},
      {"1 jan 2000 0:0:0", civilMicros(2000, 1, 1, 0, 0, 0, 0)},
      {"2025-02-29T00:00:00", std::nullopt},  // no such day
      {"2025-03-05T24:00:00", std::nullopt},
      {"2025-3-5T14:07:09", std::nullopt},
      {"2025-03-05 14:07:09", civilMicros(2025, 3, 5, 14, 7, 9, 0)},  // a blank for the T
      {"2025-03-05T14:07:09.25x", std::nullopt},
      // The shortened forms people type.
      {"05.03.2025", civilMicros(2025, 3, 5, 0, 0, 0, 0)},
      {"2025-06-10", civilMicros(2025, 6, 10, 0, 0, 0, 0)},
      {"2025-06-10T06:00", civilMicros(2025, 6, 10, 6, 0, 0, 0)},
      {"2025-06-10 06:00", civilMicros(2025, 6, 10, 6, 0, 0, 0)},
      {"2025-06-10T06:00:30.5", civilMicros(2025, 6, 10, 6, 0, 30, 500000)},
      {"10.06.2025 06:00", civilMicros(2025, 6, 10, 6, 0, 0, 0)},
      {"10 jun 2025 06:00", civilMicros(2025, 6, 10, 6, 0, 0, 0)},
      {"2025-06-31", std::nullopt},
      {"2025-06-10T06", std::nullopt},
      {"2025-06-10T6:00", std::nullopt},
      {"2025-06-10T06:00Z", std::nullopt},
      {"", std::nullopt},
      {"1.1.0 0:0:0", std::nullopt},  // before 01.03.0000
  };
  for (const Case& c : cases) {
    DT::date d;
    std::string err;
    const bool ok = readDate(c.text, d, err);
    EXPECT_EQ(ok, c.want.has_value()) << c.text;
    // EXPECT_EQ above does not end the test on a mismatch, so c.want is checked again before it is
    // dereferenced.
    if (ok && c.want) {
      EXPECT_EQ(value(d), *c.want) << c.text;
    }
    if (!ok) {
      EXPECT_NE(err.find(c.text), std::string::npos) << err;
    }
  }
}

TEST(ReadValues, SpansIntegersAndChannelLists) {
  DT::time t;
  std::string err;
  // Spans count in microseconds, and the parts of a text add up: 1m 30s is 90 s, or 90000000. Zero
  // and negative spans are refused.
  EXPECT_TRUE(readSpan("10s", t, err));
  EXPECT_EQ(static_cast<long>(t), 10000000L);
  EXPECT_TRUE(readSpan("1m 30s", t, err));
  EXPECT_EQ(static_cast<long>(t), 90000000L);
  for (const char* bad : {"0s", "-5s", "x", ""}) EXPECT_FALSE(readSpan(bad, t, err)) << bad;

  long long v = 0;
  EXPECT_TRUE(readInt("12", 1, 20, v, err));
  EXPECT_EQ(v, 12);
  EXPECT_TRUE(readInt("-3", -5, 5, v, err));
  EXPECT_EQ(v, -3);
  // The whole word must be a plain decimal within the bounds: 21 is one past the upper bound of
  // 20, and the twenty-digit number does not even fit a long long, so overflow has to be caught
  // too.
  for (const char* bad : {"", "-", "1e3", " 1", "1 ", "21", "99999999999999999999", "0x10"}) {
    EXPECT_FALSE(readInt(bad, -5, 20, v, err)) << bad;
  }

  std::vector<int> ch;
  // The channels keep the order typed, 1,3,2 here, and are not sorted. A repeated channel or an
  // empty place between commas refuses the whole list.
  EXPECT_TRUE(readChannels("1,3,2", ch, err));
  EXPECT_EQ(ch, (std::vector<int>{1, 3, 2}));
  for (const char* bad : {"", "1,,2", "1,1", "a", "-1", "1,"}) EXPECT_FALSE(readChannels(bad, ch, err)) << bad;
}

TEST(ScanArgs, OptionsValuesAndErrors) {
  // The first flag says that the option takes a value, the second that it may be given more than
  // once.
  const std::vector<OptSpec> specs = {{"--year", true}, {"--force", false}, {"-o", true}, {"--min", true, true}};
  // Builds argv as main receives it and starts at index 2, past the program and the command. The
  // words are string literals, so scanArgs must not write to them.
  auto scan = [&](std::vector<const char*> words, Args& a, std::string& err) {
    std::vector<char*> argv = {const_cast<char*>("ddf"), const_cast<char*>("create")};
    for (const char* w : words) argv.push_back(const_cast<char*>(w));
    return scanArgs(static_cast<int>(argv.size()), argv.data(), 2, specs, a, err);
  };
  Args a;
  std::string err;
  // A value may follow its option after = or as the next word. After -- everything is a plain
  // word, so -x lands in a.words instead of failing as an unknown option.
  ASSERT_TRUE(scan({"--year=2025", "NAME", "--force", "-o", "p.svg", "--", "-x"}, a, err)) << err;
  EXPECT_EQ(a.words, (std::vector<std::string>{"NAME", "-x"}));
  EXPECT_EQ(a.get("--year"), "2025");
  EXPECT_EQ(a.get("-o"), "p.svg");
  EXPECT_TRUE(a.has("--force"));
  EXPECT_FALSE(a.help);
  EXPECT_EQ(a.all("--min"), std::vector<std::string>{});

  // An option that repeats keeps every value in order.
  Args r;
  // Only the first = parts the option from its value: --min=U2=2 gives U2=2.
  ASSERT_TRUE(scan({"--min", "U1=1", "NAME", "--min=U2=2"}, r, err)) << err;
  EXPECT_EQ(r.all("--min"), (std::vector<std::string>{"U1=1", "U2=2"}));

  const std::vector<std::pair<std::vector<const char*>, const char*>> bad = {
      {{"--yaer", "1"}, "unknown option '--yaer'"},
      {{"--year", "1", "--year", "2"}, "option --year is given twice"},
      {{"--year"}, "option --year needs a value"},
      {{"--force=yes"}, "option --force takes no value"},
  };
  for (const auto& [words, msg] : bad) {
    // A new Args for each case, so that an option stored by one case cannot count as a repeat in
    // the next.
    Args b;
    EXPECT_FALSE(scan(words, b, err));
    EXPECT_EQ(err, msg);
  }
  Args h;
  EXPECT_TRUE(scan({"-h"}, h, err));
  EXPECT_TRUE(h.help);
}

TEST(DumpText, StampsInTheLoggerForm) {
  struct Case {
    long us;
    int decimals;
    const char* want;
  };
  const Case cases[] = {
      {civilMicros(2025, 3, 5, 14, 7, 9, 250000), 3, "2025-03-05T14:07:09.250"},
      {civilMicros(2025, 3, 5, 14, 7, 9, 250000), 6, "2025-03-05T14:07:09.250000"},
      {civilMicros(2024, 12, 31, 23, 59, 59, 999999), 6, "2024-12-31T23:59:59.999999"},
      {civilMicros(2025, 1, 1, 0, 0, 0, 0), 3, "2025-01-01T00:00:00.000"},
      {civilMicros(999, 7, 8, 1, 2, 3, 4000), 3, "0999-07-08T01:02:03.004"},
  };
  // Both writers serve several rows, and the times step backwards, from March 2025 to December
  // 2024 in w6. Whatever a writer keeps between calls must not spoil an earlier time.
  DT::StampWriter w3(3), w6(6);
  for (const Case& c : cases) {
    char buf[40];
    const int n = (c.decimals == 3 ? w3 : w6).put(buf, c.us);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), c.want);
  }
}

TEST(DumpText, ValuesAsShortDecimals) {
  struct Case {
    int code;
    double sensitivity;
    double v;
    const char* want;
  };
  // A float widened to double carries extra digits, 12.345f being about 12.34500027, yet code 3
  // must print the short form. In the row with code 1, 8400952 - 8388607 is 12345, times 0.001
  // gives 12.345. Negative zero loses its sign.
  const Case cases[] = {
      {3, 1, static_cast<double>(12.345f), "12.345"},
      {3, 1, static_cast<double>(-0.071f), "-0.071"},
      {3, 1, -0.0, "0"},
      {3, 1, 1e30, "1e+30"},
      {0, 1, 5, "5"},
      {0, 1, -32767, "-32767"},
      {1, 0.001, (8400952.0 - 8388607.0) * 0.001, "12.345"},
      {1, 0.001, -0.0, "0"},
      {2, 0.5, 2.5, "2.5"},
      {2, 0.0003, 3 * 0.0003, "0.0009"},
  };
  for (const Case& c : cases) {
    chan ch("x", 1, c.code, 0, 2);
    // Set before the writer is built, since the writer takes what it needs from the channel.
    ch.setSensitivity(c.sensitivity);
    ValueWriter w(ch);
    char buf[40];
    const int n = w.put(buf, c.v);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), c.want) << c.v;
  }
}

// A read of a data set made anew since its header was read: the message says what changed.
TEST(DumpTexts, AReadOfADataSetMadeAnewSaysWhatChanged) {
  TempDir d;
  writeFile(d / "X.ddf", "#ddfTXT0\n[info] date{1.3.2025 0:0:0} file{X}\n[channel] channel{1} code{u2} length{1} file{X.1}\n[]\n");
  // h holds the header with the start of 1 March from here on; the file is replaced beneath it.
  iddf h(d / "X");
  // The new header differs only in its start, a day later. It is written under another name and
  // renamed over X.ddf, so the old file is replaced in one step.
  writeFile(d / "Y.ddf", "#ddfTXT0\n[info] date{2.3.2025 0:0:0} file{X}\n[channel] channel{1} code{u2} length{1} file{X.1}\n[]\n");
  ::rename((d / "Y.ddf").c_str(), (d / "X.ddf").c_str());
  double v;
  // The status is passed on to readProblem, which needs h as well to tell the old start from the
  // new.
  const int rs = h.Chan(0)->read(1, &v, 0);
  EXPECT_EQ(readProblem(h, rs), "the data set was made anew since its header was read: its start "
                                "01.03.2025 00:00:00.000000 is now 02.03.2025 00:00:00.000000; run it again");
  // The status picks the message: with readFailed the text is the general one, though the header
  // on disk still differs from h.
  EXPECT_EQ(readProblem(h, ddf_status::readFailed), "reading a data file failed");
}
