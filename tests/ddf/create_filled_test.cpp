// ddf::createFilled, files() and lockBusy(): a whole data set of undefined samples, decided
// under its lock, made beside its place and put there only once complete.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <thread>

#include "ddf/ddf.h"
#include "fixture.h"
#include "io/lock.h"

namespace {

const std::string f4Undef("\x99\x76\x16\x7f", 4);

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Three slots of 10 s from 1 March 2025, a site.
iddf& header() {
  static iddf h;
  h.init();
  const int f[7] = {1, 3, 2025, 0, 0, 0, 0};
  h.setDate(DT::date(f));
  h.setSampling(DT::time(10000000L));
  h.setLength(3);
  h.setSite("hut");
  return h;
}

std::vector<ddf_channel> twoChannels() {
  ddf_channel a;
  a.number = 1;
  a.name = "Battery";
  a.unit = "V";
  ddf_channel b;
  b.number = 2;
  b.code = ddf_code::u2;
  b.scale = 0.5;
  return {a, b};
}

}  // namespace

TEST(CreateFilled, MakesEveryFileWholeAndStaysOpenWithItsLock) {
  TempDir d;
  ddf set;
  ASSERT_TRUE(set.createFilled(d / "set", header(), twoChannels(), false)) << set.Status();
  EXPECT_EQ(set.Mode(), ddf_mode::update);
  EXPECT_EQ(set.files(), (std::vector<std::string>{d / "set.ddf", d / "set.lock", d / "set.1",
                                                   d / "set.2"}));
  // Held: another writer is told so, the one way.
  ddf other;
  EXPECT_FALSE(other.open(d / "set"));
  EXPECT_TRUE(other.lockBusy());
  EXPECT_EQ(listing(d), "set.1 set.2 set.ddf set.lock ");
  EXPECT_EQ(readFile(d / "set.1"), repeat(f4Undef, 3));
  EXPECT_EQ(readFile(d / "set.2"), std::string(6, '\xff'));
  const double v = 12.5;
  EXPECT_EQ(set.rewrite(1, 1, &v, 2), 0);
  ASSERT_TRUE(set.close());
  EXPECT_TRUE(other.open(d / "set"));
  other.clear_chans();
  iddf back(d / "set");
  ASSERT_EQ(back.Status(), 0);
  EXPECT_EQ(back.Length(), 3);
  EXPECT_EQ(back.Site(), "hut");
  EXPECT_EQ(back.Sampling().get(), "10s");
  ASSERT_EQ(back.Channels(), 2);
  EXPECT_EQ(back.Chan(0)->Name(), "Battery");
  EXPECT_EQ(back.Chan(1)->Code(), ddf_code::u2);
  EXPECT_EQ(back.Chan(1)->Scale(), 0.5);
  EXPECT_EQ(back.Chan(1)->Samples(), 3);
  EXPECT_EQ(readFile(d / "set.1").substr(8), std::string("\x00\x00\x48\x41", 4));
}

// Without force, a header or any data file the create would make refuses it, and every one of
// them is named; nothing on disk changes.
TEST(CreateFilled, RefusesWhatExistsAndNamesIt) {
  struct Case {
    const char* what;
    std::vector<std::string> there;  // files made before the create
    bool dangling;                   // the data file 2 a link to nothing
  };
  const Case cases[] = {
      {"the header", {"set.ddf"}, false},
      {"a data file, no header", {"set.2"}, false},
      {"header and data files", {"set.ddf", "set.1", "set.2"}, false},
      {"a dangling link", {}, true},
  };
  for (const Case& c : cases) {
    TempDir d;
    std::vector<std::string> expected;
    for (const std::string& f : c.there) {
      writeFile(d / f, "old " + f);
      expected.push_back(d / f);
    }
    if (c.dangling) {
      std::filesystem::create_symlink(d / "nowhere", d / "set.2");
      expected.push_back(d / "set.2");
    }
    writeFile(d / "set.lock", "");
    const std::string before = listing(d);
    ddf set;
    EXPECT_FALSE(set.createFilled(d / "set", header(), twoChannels(), false)) << c.what;
    EXPECT_EQ(set.Status(), ddf_status::createFailed) << c.what;
    EXPECT_EQ(set.SysError(), EEXIST) << c.what;
    EXPECT_EQ(set.Existing(), expected) << c.what;
    EXPECT_EQ(listing(d), before) << c.what;
    for (const std::string& f : c.there) EXPECT_EQ(readFile(d / f), "old " + f) << c.what;
    EXPECT_FALSE(std::filesystem::exists(d / "nowhere")) << c.what;
    // With force the data set is made in their place.
    ASSERT_TRUE(set.createFilled(d / "set", header(), twoChannels(), true)) << c.what;
    ASSERT_TRUE(set.close());
    EXPECT_EQ(readFile(d / "set.2"), std::string(6, '\xff')) << c.what;
  }
}

// Two creates of one name at once: the second waits for the lock and then finds the first's
// data set, so the sample written meanwhile stays.
TEST(CreateFilled, TheSecondOfTwoCreatesFindsTheFirstsDataSet) {
  TempDir d;
  ddf first;
  ASSERT_TRUE(first.createFilled(d / "set", header(), twoChannels(), false));
  ddf second;
  int result = -1;
  std::thread waiting([&] {
    result = io::retryWhileLocked(5000, [&] {
      return !second.createFilled(d / "set", header(), twoChannels(), false) && second.lockBusy()
                 ? EWOULDBLOCK
                 : 0;
    });
  });
  ::usleep(50000);
  const double v = 1.0;
  EXPECT_EQ(first.rewrite(1, 1, &v, 0), 0);
  ASSERT_TRUE(first.close());
  waiting.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(second.Status(), ddf_status::createFailed);
  EXPECT_EQ(second.SysError(), EEXIST);
  EXPECT_EQ(readFile(d / "set.1").substr(0, 4), std::string("\x00\x00\x80\x3f", 4));
}

// A create with force that fails while it fills (here the file size limit, as a full disk
// would) leaves the old data set whole and nothing of the new one.
TEST(CreateFilled, AFailedReplaceLeavesTheOldDataSetWhole) {
  TempDir d;
  {
    ddf old;
    ASSERT_TRUE(old.createFilled(d / "set", header(), twoChannels(), false));
    const double v = 3.0;
    old.rewrite(1, 1, &v, 1);
    ASSERT_TRUE(old.close());
  }
  const std::string oldHeader = readFile(d / "set.ddf");
  const std::string old1 = readFile(d / "set.1");
  const std::string old2 = readFile(d / "set.2");
  iddf bigger;
  bigger.init(d / "set", header(), false);
  bigger.setLength(100000);
  const int status = inChild([&] {
    limitFileSize(1000);
    ddf set;
    return set.createFilled(d / "set", bigger, twoChannels(), true) ? 0 : set.Status();
  });
  EXPECT_EQ(status, ddf_status::writeFailed);
  EXPECT_EQ(readFile(d / "set.ddf"), oldHeader);
  EXPECT_EQ(readFile(d / "set.1"), old1);
  EXPECT_EQ(readFile(d / "set.2"), old2);
  EXPECT_EQ(listing(d), "set.1 set.2 set.ddf set.lock ");
}

// Names a header cannot give back (the reader folds blanks) and NUL bytes are refused before
// anything is made.
TEST(CreateFilled, RefusesNamesThatCannotBeReadBack) {
  TempDir d;
  const std::vector<std::string> names = {"a  b", " a", "a ", "a\tb", "a\nb", std::string("a\0b", 3), "a.ddf"};
  for (const std::string& name : names) {
    ddf set;
    EXPECT_FALSE(set.createFilled(d / name, header(), twoChannels(), false)) << name;
    EXPECT_EQ(set.Status(), ddf_status::createFailed) << name;
    EXPECT_EQ(set.SysError(), EILSEQ) << name;
  }
  EXPECT_EQ(listing(d), "");
  ddf set;
  EXPECT_TRUE(set.createFilled(d / "a b", header(), twoChannels(), false));
}

// A header that is a symbolic link: the data set lives beside the real header, its data files
// and lock file there, whichever spelling opens it.
TEST(CreateFilled, ASymlinkedHeaderIsTheDataSetWhereItPoints) {
  TempDir d;
  std::filesystem::create_directory(d / "store");
  std::filesystem::create_directory(d / "sets");
  {
    ddf set;
    ASSERT_TRUE(set.createFilled(d / "store/LB", header(), twoChannels(), false));
    ASSERT_TRUE(set.close());
  }
  std::filesystem::create_symlink("../store/LB.ddf", d / "sets/LB.ddf");
  ddf viaLink;
  ASSERT_TRUE(viaLink.open(d / "sets/LB"));
  const double v = 2.0;
  EXPECT_EQ(viaLink.rewrite(2, 1, &v, 0), 0);
  ddf direct;
  EXPECT_FALSE(direct.open(d / "store/LB"));
  EXPECT_TRUE(direct.lockBusy());  // one lock file for both spellings
  ASSERT_TRUE(viaLink.close());
  EXPECT_EQ(listing(d / "sets"), "LB.ddf ");
  EXPECT_EQ(listing(d / "store"), "LB.1 LB.2 LB.ddf LB.lock ");
  EXPECT_EQ(readFile(d / "store/LB.2").substr(0, 2), std::string("\x03\x80", 2));
  EXPECT_TRUE(std::filesystem::is_symlink(d / "sets/LB.ddf"));
}

// Header names up to the longest file name: the temporary names beside them stay within it
// (cut and hashed), and a header whose lock file name would be too long carries the lock.
TEST(CreateFilled, HeaderNamesUpToTheLongestFileName) {
  for (std::size_t headerLength = 251; headerLength <= 255; ++headerLength) {
    TempDir d;
    const std::string base(headerLength - 4, 'h');
    writeFile(d / (base + ".ddf"), "#ddfTXT0\n[info] date{1.1.2025 0:0:0} sampling{1s} file{" + base +
                                       "}\n[channel] channel{1} code{u2} file{" + base + ".1}\n[]\n");
    {
      ddf set;
      ASSERT_TRUE(set.open(d / base)) << headerLength << " status " << set.Status();
      const double v = 1.0;
      EXPECT_EQ(set.rewrite(1, 1, &v, 2), 0);
      ddf other;
      EXPECT_FALSE(other.open(d / base));
      EXPECT_TRUE(other.lockBusy()) << headerLength;
      ASSERT_TRUE(set.close()) << headerLength << " status " << set.Status();
    }
    iddf back(d / base);
    ASSERT_EQ(back.Status(), 0) << headerLength;
    EXPECT_EQ(back.Length(), 3) << headerLength;
    for (const std::string& n : listDir(d.path()))
      EXPECT_EQ(n.find(".tmp"), std::string::npos) << headerLength << " " << n;
  }
}

// What a killed create left beside is taken over; a link in its place is never followed.
TEST(CreateFilled, WhatABesideFolderHoldsIsItsOwn) {
  TempDir d;
  makeDir(d / ".set.new");
  writeFile(d / ".set.new/set.1", "left by a kill");
  ddf set;
  ASSERT_TRUE(set.createFilled(d / "set", header(), twoChannels(), false));
  ASSERT_TRUE(set.close());
  EXPECT_EQ(listing(d), "set.1 set.2 set.ddf set.lock ");
  makeDir(d / "elsewhere");
  writeFile(d / "elsewhere/keep", "keep");
  std::filesystem::create_symlink(d / "elsewhere", d / ".other.new");
  ddf other;
  EXPECT_FALSE(other.createFilled(d / "other", header(), twoChannels(), false));
  EXPECT_EQ(other.Status(), ddf_status::unfinishedCreate);
  EXPECT_EQ(other.SysError(), ENOTDIR);
  EXPECT_EQ(other.SysErrorFile(), d / ".other.new");
  EXPECT_EQ(readFile(d / "elsewhere/keep"), "keep");
}
