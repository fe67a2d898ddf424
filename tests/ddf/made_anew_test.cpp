// A header read without the lock, then the data set made anew in its place: a channel that
// opens its data file afterwards fails with status remade and the header names the change;
// never samples of the new data set decoded by the old header.
#include <gtest/gtest.h>

#include <cmath>

#include "ddf/ddf.h"
#include "fixture.h"

namespace {

void make(const std::string& name, int code, int length, bool force, const DT::date& start) {
  iddf h;
  h.init();
  h.setDate(start);
  h.setSampling(DT::time(1000000L));
  h.setLength(length);
  ddf_channel c;
  c.code = code;
  ddf set;
  ASSERT_TRUE(set.createFilled(name, h, {c}, force)) << set.Status();
  const double v = 7.0;
  for (int i = 0; i < length; i += 2) set.rewrite(1, 1, &v, i);
  ASSERT_TRUE(set.close());
}

DT::date day(int d) {
  const int f[7] = {d, 3, 2025, 0, 0, 0, 0};
  return DT::date(f);
}

}  // namespace

// The u2 data set read before a replace by an f4 one (all samples defined every other slot in
// both): the old header's channel opens nothing of the new data set.
TEST(MadeAnew, AReadAfterAReplaceFailsAndNamesTheChange) {
  struct Case {
    const char* what;
    int code;
    int startDay;
    const char* change;
  };
  const Case cases[] = {
      {"another code", ddf_code::f4, 1, "channel 1: code u2 is now f4"},
      {"another start", ddf_code::u2, 9, "its start 01.03.2025 00:00:00.000000 is now 09.03.2025 00:00:00.000000"},
      {"the same shape", ddf_code::u2, 1, "channel 1: data file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    make(d / "X", ddf_code::u2, 10, false, day(1));
    iddf before(d / "X");
    ASSERT_EQ(before.Status(), 0);
    EXPECT_FALSE(before.MadeAnew());
    make(d / "X", c.code, 10, true, day(c.startDay));
    EXPECT_TRUE(before.MadeAnew());
    EXPECT_EQ(before.Remade().rfind(c.change, 0), 0u) << before.Remade();
    double v[10];
    EXPECT_EQ(before.Chan(0)->read(10, v, 0), ddf_status::remade);
    for (double x : v) EXPECT_FALSE(UNDEF::isValid(x));
    iddf after(d / "X");
    EXPECT_EQ(after.Chan(0)->read(10, v, 0), 0);
    EXPECT_EQ(v[0], 7.0);
  }
}

// Made anew twice, the second time back to the first shape (the names NAME.1 and NAME.1r
// alternate, so the values at the header's place are the old ones again): a reader that met
// the data set in between stays made anew, and so does one that found its data file missing
// meanwhile (the replace in between removed it), until the data set is opened again.
TEST(MadeAnew, TwiceBackToTheOldValuesStillTells) {
  TempDir d;
  make(d / "X", ddf_code::u2, 10, false, day(1));
  iddf met(d / "X"), missed(d / "X");
  make(d / "X", ddf_code::f4, 10, true, day(1));
  double v[10];
  EXPECT_EQ(met.Chan(0)->read(10, v, 0), ddf_status::remade);
  make(d / "X", ddf_code::u2, 10, true, day(1));
  EXPECT_TRUE(met.MadeAnew());
  EXPECT_EQ(met.Remade(), "channel 1: code u2 is now f4");
  EXPECT_FALSE(missed.MadeAnew());  // alike to it: its own data file may be read
  EXPECT_TRUE(missed.MadeAnew(*missed.Chan(0), true));
  EXPECT_EQ(missed.Remade(), "channel 1: data file " + d / "X.1" + " is gone");
  EXPECT_TRUE(missed.MadeAnew());
  ASSERT_TRUE(missed.open(d / "X"));
  EXPECT_FALSE(missed.MadeAnew());
  EXPECT_EQ(missed.Chan(0)->read(10, v, 0), 0);
  EXPECT_EQ(v[0], 7.0);
}

// Made anew by another program in place, under the same file names: the header's values tell.
TEST(MadeAnew, TheSameFileNamesWithAnotherCodeAreToldToo) {
  TempDir d;
  writeFile(d / "X.ddf", "#ddfTXT0\n[info] date{1.3.2025 0:0:0} file{X}\n[channel] channel{1} code{u2} length{2} file{X.1}\n[]\n");
  writeFile(d / "X.1", std::string("\xe8\x83\xe8\x83", 4));  // 1000 twice
  iddf before(d / "X");
  ASSERT_EQ(before.Status(), 0);
  writeFile(d / "X.ddf.new", "#ddfTXT0\n[info] date{1.3.2025 0:0:0} file{X}\n[channel] channel{1} code{f4} length{1} file{X.1}\n[]\n");
  std::filesystem::rename(d / "X.ddf.new", d / "X.ddf");
  writeFile(d / "X.1", std::string("\x99\x76\x16\x7f", 4));
  double v[2];
  EXPECT_EQ(before.Chan(0)->read(2, v, 0), ddf_status::remade);
  EXPECT_EQ(before.Remade(), "channel 1: code u2 is now f4");
}

// A header replaced with the same values (every writer's close does that) is the same data
// set; a channel whose data file was open already keeps reading the file it opened.
TEST(MadeAnew, AWritersCloseIsNoNewDataSetAndAnOpenFileStays) {
  TempDir d;
  make(d / "X", ddf_code::u2, 10, false, day(1));
  iddf before(d / "X");
  double v[10];
  {
    ddf writer;
    ASSERT_TRUE(writer.open(d / "X"));
    const double w = 3.0;
    writer.rewrite(1, 1, &w, 1);
    ASSERT_TRUE(writer.close());
  }
  EXPECT_FALSE(before.MadeAnew());
  ASSERT_EQ(before.Chan(0)->read(10, v, 0), 0);
  EXPECT_EQ(v[1], 3.0);
  make(d / "X", ddf_code::f4, 10, true, day(1));
  ASSERT_EQ(before.Chan(0)->read(10, v, 0), 0);  // the old file, by the old header
  EXPECT_EQ(v[0], 7.0);
  EXPECT_EQ(v[1], 3.0);
}
