// The header object: names, the type id statuses of the read-only open, defaults, lchan,
// EDate and taking over a template.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ddf/ddf.h"
#include "fixture.h"

namespace {

// The info section gives no length, so the 25 expected in the tests below can only come from the
// channels: channel 1 ends at 0 + 10, channel 2 at 5 + 20. The file key must match the last part
// of the name the header is opened under, here "set".
const std::string twoChannels =
    "#ddfTXT0\n[info]\n date{01.01.2023 00:00:00.000000}\n sampling{1s}\n file{set}\n"
    " site{hut}\n comment*{c}\n"
    "[channel]\n channel{1}\n code{u2}\n file{set.1}\n length{10}\n"
    "[channel]\n channel{2}\n code{f4}\n file{set.2}\n offset{5}\n length{20}\n scale{3}\n[]\n";

TEST(HeaderObject, NamesWithAndWithoutTheExtension) {
  TempDir d;
  writeFile(d / "set.ddf", twoChannels);
  // On disk there is only set.ddf. The extension is cut off the given name whatever its case, and
  // File() is the name without it.
  for (const std::string name : {"set", "set.ddf", "set.DDF", "set.Ddf"}) {
    iddf h(d / name);
    EXPECT_EQ(h.Status(), 0) << name;
    EXPECT_EQ(h.File(), d / "set") << name;
    EXPECT_EQ(h.Mode(), 0);
  }
  iddf caps;
  // Cutting works on the name alone: "set.DDF" becomes "set", and the file then looked for is
  // set.ddf, which is gone after the rename. This needs a file system that tells capitals from
  // small letters.
  std::filesystem::rename(d / "set.ddf", d / "set.DDF");
  EXPECT_FALSE(caps.open(d / "set.DDF"));
  EXPECT_EQ(caps.Status(), 3);
  EXPECT_EQ(caps.File(), d / "set");
  iddf e;
  // A name that is nothing but the extension stays as it is, since cutting it would leave an empty
  // name.
  e.ddffile(".ddf");
  EXPECT_EQ(e.File(), ".ddf");
  e.ddffile("x.ddf");
  EXPECT_EQ(e.File(), "x");
}

TEST(HeaderObject, TypeIdStatuses) {
  TempDir d;
  struct Case {
    std::string bytes;
    int status;
  };
  // The type id is the first 8 bytes, and substr(8) puts another one before the same header. Seven
  // bytes are too short for an id (4), the second known form has its own status (5), and different
  // letter case makes an unknown id (6).
  const Case cases[] = {
      {"#ddfTXT", 4},
      {"#ddfBZ20" + twoChannels.substr(8), 5},
      {"#DDFTXT0" + twoChannels.substr(8), 6},
      {twoChannels, 0},
  };
  for (const Case& c : cases) {
    writeFile(d / "set.ddf", c.bytes);
    iddf h;
    EXPECT_EQ(h.open(d / "set"), c.status == 0);
    EXPECT_EQ(h.Status(), c.status) << c.bytes.substr(0, 8);
  }
  iddf missing(d / "none");
  EXPECT_EQ(missing.Status(), 3);
}

TEST(HeaderObject, OpeningAgainDropsTheChannelsFirst) {
  TempDir d;
  writeFile(d / "set.ddf", twoChannels);
  iddf h(d / "set");
  ASSERT_EQ(h.Channels(), 2);
  EXPECT_EQ(h.Length(), 25);
  EXPECT_EQ(h.Chan(1)->Scale(), 3);
  EXPECT_EQ(h.Chan(1)->Mode(), 0);
  // A failed open must not leave the channels of the header read before it, or a caller would see
  // them under the new name.
  EXPECT_FALSE(h.open(d / "none"));
  EXPECT_EQ(h.Channels(), 0);
  EXPECT_EQ(h.Status(), 3);
}

TEST(HeaderObject, DefaultsAndEndDate) {
  iddf h;
  // Before init() or an open the object holds no usable date and a sampling of 0. init() fills in
  // the defaults checked below and moves the status from 1 to 15.
  EXPECT_EQ(h.Status(), 1);
  EXPECT_FALSE(h.Date().good());
  EXPECT_EQ(static_cast<long>(h.Sampling()), 0L);
  h.init();
  EXPECT_EQ(h.Status(), 15);
  EXPECT_EQ(h.Version(), 100);
  EXPECT_EQ(h.Date().getstr(6), "01.01.2000 00:00:00.000000");
  EXPECT_EQ(static_cast<long>(h.Sampling()), 1000000L);
  // length 0: one interval before the start; length 1: the start
  EXPECT_EQ(h.EDate().getstr(6), "31.12.1999 23:59:59.000000");
  h.setLength(1);
  EXPECT_EQ(h.EDate().getstr(6), "01.01.2000 00:00:00.000000");
  // Sampling is in microseconds: 86400 slots of 0.25 s span 6 hours, and the last slot starts one
  // interval before that end, at 05:59:59.75.
  h.setLength(86400);
  h.setSampling(DT::time(250000L));
  EXPECT_EQ(h.EDate().getstr(6), "01.01.2000 05:59:59.750000");
}

TEST(HeaderObject, LengthIsTheLargestChannelEndEvenWhenNegative) {
  struct Case {
    const char* channels;
    int length;
    const char* end;  // EDate in form 0
  };
  // A channel ends at offset + length, and the largest end counts even below zero: -10 + 5 = -5
  // beats -20 + 2 = -18, so the maximum must not start from 0. EDate is the start plus length - 1
  // intervals: for -5 that is 6 s before midnight, 23:59:54.
  const Case cases[] = {
      {"", 0, "31.12.2022 23:59:59"},
      {"[c] code{u2} offset{-10} length{5}", -5, "31.12.2022 23:59:54"},
      {"[c] code{u2} offset{-10} length{5}[c] code{u2} offset{-20} length{2}", -5,
       "31.12.2022 23:59:54"},
      {"[c] code{u2} offset{-10} length{5}[c] code{f4} offset{3} length{0}", 3,
       "01.01.2023 00:00:02"},
  };
  for (const Case& c : cases) {
    // length{99} is there to be ignored, as the channels decide. Without a sampling key the
    // default of 1 s applies.
    const std::string text =
        std::string("#ddfTXT0[info] file{s} date{1.1.2023 0:0:0} length{99}") + c.channels + "[]";
    iddf h;
    ASSERT_TRUE(h.open("s", text.c_str())) << c.channels;
    EXPECT_EQ(h.Length(), c.length) << c.channels;
    EXPECT_EQ(h.EDate().getstr(0), c.end) << c.channels;
  }
}

TEST(HeaderObject, SlotsOfDatesAndDatesOfSlots) {
  // Start 01.01.2023 00:00:00, 0.25 s sampling, 8 slots (the last at 00:00:01.75).
  iddf h;
  ASSERT_TRUE(h.open("s", "#ddfTXT0[info] file{s} date{1.1.2023 0:0:0} sampling{0.25s}"
                          "[c] code{u2} length{8}[]"));
  const DT::date start = h.Date();
  struct Case {
    long us;  // from the start
    long slot, after, before;
  };
  // Slot() gives the slot whose interval holds the date, and -1 outside the data set. The other
  // two round up and down and are not held to the data set's range: 2000000 us gives 8, one past
  // the last slot 7, and -250001 us gives -1 and -2. A -1 from them is therefore a real position,
  // not a failure.
  const Case cases[] = {
      {0, 0, 0, 0},          {1, 0, 1, 0},          {249999, 0, 1, 0},   {250000, 1, 1, 1},
      {1750000, 7, 7, 7},    {1750001, 7, 8, 7},    {1999999, 7, 8, 7},  {2000000, -1, 8, 8},
      {-1, -1, 0, -1},       {-250000, -1, -1, -1}, {-250001, -1, -1, -2},
  };
  for (const Case& c : cases) {
    const DT::date d = start + c.us;
    EXPECT_EQ(h.Slot(d), c.slot) << c.us;
    EXPECT_EQ(h.SlotAtOrAfter(d), c.after) << c.us;
    EXPECT_EQ(h.SlotAtOrBefore(d), c.before) << c.us;
  }
  EXPECT_EQ(h.Slot(DT::date()), -1) << "an undefined date has no slot";
  EXPECT_EQ(h.SlotDate(0).getstr(6), "01.01.2023 00:00:00.000000");
  EXPECT_EQ(h.SlotDate(7).getstr(6), "01.01.2023 00:00:01.750000");
  EXPECT_EQ(h.SlotDate(7).Value(), h.EDate().Value());
  EXPECT_EQ(h.SlotDate(-4).getstr(6), "31.12.2022 23:59:59.000000");
  // 2^62 slots of 250000 us do not fit in 64 bits. The result must be an undefined date, not one
  // wrapped round into the valid range.
  EXPECT_FALSE(h.SlotDate(1LL << 62).good()) << "beyond the date range";
}

// Every slot of an open header has a date: one whose last slot lies past the last instant
// (24.03.4083 02:07:59.999999) is refused with its status, at the microsecond.
TEST(HeaderObject, SlotsPastTheLastDateAreRefusedAtOpen) {
  // The last slot lies length - 1 intervals after the date. From 2:7:58.999999 one more second
  // lands exactly on the last instant and passes; from 2:7:59 it goes beyond. With length 1 the
  // sampling adds nothing, however long it is. The row with length 2147483647 needs about 1.9e20
  // us, more than 64 bits hold, so the check must not overflow either.
  const struct {
    const char* date;
    const char* sampling;
    const char* length;
    int status;
  } cases[] = {
      {"24.3.4083 2:7:59.999999", "1s", "1", ddf_status::good},
      {"24.3.4083 2:7:59.999999", "0.000001s", "2", ddf_status::pastLastDate},
      {"24.3.4083 2:7:58.999999", "1s", "2", ddf_status::good},
      {"24.3.4083 2:7:58.999998", "1s", "2", ddf_status::good},
      {"24.3.4083 2:7:59", "1s", "2", ddf_status::pastLastDate},
      {"1.1.2025 0:0:0", "100000000d", "1", ddf_status::good},
      {"1.1.2025 0:0:0", "100000000d", "2", ddf_status::pastLastDate},
      {"1.1.2025 0:0:0", "1d", "2147483647", ddf_status::pastLastDate},
      {"1.1.2025 0:0:0", "1d", "0", ddf_status::good},  // no slot at all
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.date) + " " + c.sampling + " " + c.length;
    iddf h;
    EXPECT_EQ(h.open("s", (std::string("#ddfTXT0[info] file{s} date{") + c.date + "} sampling{" +
                           c.sampling + "}[c] code{u2} length{" + c.length + "}[]")
                              .c_str()),
              c.status == ddf_status::good)
        << what;
    EXPECT_EQ(h.Status(), c.status) << what;
    // slotsHaveDates() is false for length 0, although open() accepts such a header; hence the
    // extra condition on the length.
    EXPECT_EQ(iddf::slotsHaveDates(h.Date(), h.Sampling(), std::stoll(c.length)),
              c.status == ddf_status::good && std::stoll(c.length) > 0)
        << what;
  }
  EXPECT_STREQ(ddf_status::name(ddf_status::pastLastDate), "pastLastDate");
  EXPECT_STREQ(ddf_status::text(ddf_status::pastLastDate),
               "the slots run past the last date a data set can hold (24.03.4083)");
}

TEST(HeaderObject, Lchan) {
  const std::string text =
      "#ddfTXT0[info] file{s}[c] channel{3} code{u2}[c] channel{1} code{u2}"
      "[c] channel{3} code{u2}[]";
  iddf h;
  ASSERT_TRUE(h.open("s", text.c_str()));
  // Channel number 3 is at index 0 and index 2, and lchan() gives the last one. The result is an
  // index for Chan(), not a channel number.
  EXPECT_EQ(h.lchan(3), 2);
  EXPECT_EQ(h.lchan(1), 1);
  EXPECT_EQ(h.lchan(2), -1);
  h.close();
  EXPECT_EQ(h.lchan(3), -1);
}

TEST(HeaderObject, InitFromATemplate) {
  iddf src;
  ASSERT_TRUE(src.open("/a/set", twoChannels.c_str()));
  iddf h;
  h.init("/b/new.ddf", src, true);
  EXPECT_EQ(h.Status(), 0);
  // Unlike ddffile(), init() takes the name as given. The extension stays, and the channel paths
  // are built on it.
  EXPECT_EQ(h.File(), "/b/new.ddf");
  EXPECT_EQ(h.Length(), 25);
  EXPECT_EQ(h.Site(), "hut");
  EXPECT_EQ(h.Comment(), "c");
  EXPECT_EQ(h.Date().getstr(6), "01.01.2023 00:00:00.000000");
  ASSERT_EQ(h.Channels(), 2);
  EXPECT_EQ(h.Chan(0)->Path(), "/b/new.ddf.1");
  EXPECT_EQ(h.Chan(1)->Path(), "/b/new.ddf.2");
  EXPECT_EQ(h.Chan(1)->Code(), 3);
  // The new channels keep code and scale but start empty at offset 0, while the length of 25 is
  // still the template's.
  EXPECT_EQ(h.Chan(1)->Offset(), 0);
  EXPECT_EQ(h.Chan(1)->Samples(), 0);
  EXPECT_EQ(h.Chan(1)->Scale(), 3);
  // The template keeps its own channels, so the two headers can be changed or closed
  // independently.
  EXPECT_EQ(src.Channels(), 2);
  EXPECT_EQ(src.Chan(1)->Offset(), 5);
}

TEST(StatusTexts, EveryStatusHasOneRowWithItsOwnNameAndText) {
  namespace st = ddf_status;
  std::set<int> codes;
  std::set<std::string> names, texts;
  // insert().second is false for a value already in the set, so a repeated code or name fails
  // here. Looking each code up again shows that name() and text() find that same row.
  for (const st::Entry& e : st::table) {
    EXPECT_TRUE(codes.insert(e.code).second) << e.code;
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_STREQ(st::name(e.code), e.name);
    EXPECT_STREQ(st::text(e.code), e.text);
    // The two codes of the "#ddfBZ20" form share their text.
    if (e.code != st::formRefused) {
      EXPECT_TRUE(texts.insert(e.text).second) << e.text;
    }
  }
  EXPECT_STREQ(st::text(st::formNotRead), st::text(st::formRefused));
  // The numbers are part of the format's interface: a few of them, as stored callers see them.
  EXPECT_STREQ(st::name(2), "noChannel");
  EXPECT_STREQ(st::name(-8), "notOpened");
  EXPECT_STREQ(st::name(30), "locked");
  EXPECT_STREQ(st::text(3), "header file missing or unreadable");
  EXPECT_STREQ(st::text(12), "unknown status");
  EXPECT_STREQ(st::text(-1), "unknown status");
  // For an unknown code name() gives a null pointer where text() gives a fixed text, so a caller
  // must check name() before printing it.
  EXPECT_EQ(st::name(12), nullptr);
}

}  // namespace
