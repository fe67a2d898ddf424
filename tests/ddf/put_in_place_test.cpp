// A create or replace cut off at any step: each state it can leave on disk is built file by
// file, and the next taking of the data set's lock (open, createFilled) must find the old
// data set whole or the new one whole, with nothing left beside.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <map>

#include "ddf/ddf.h"
#include "fixture.h"
#include "ddf/put_in_place.h"

namespace {

using Files = std::map<std::string, std::string>;

// Three slots of 10 s from 1 March 2025.
void shape(iddf& h, int length) {
  h.init();
  const int f[7] = {1, 3, 2025, 0, 0, 0, 0};
  h.setDate(DT::date(f));
  h.setSampling(DT::time(10000000L));
  h.setLength(length);
}

std::vector<ddf_channel> channels(std::initializer_list<int> numbers, int code) {
  std::vector<ddf_channel> out;
  for (int n : numbers) {
    ddf_channel c;
    c.number = n;
    c.code = code;
    out.push_back(c);
  }
  return out;
}

// The old data set (f4 channels 1 and 2 over 3 slots, a sample in each) and what a replace
// makes of it (u2 channels 1 and 3 over 2 slots), as their files lie in a folder.
struct Sets {
  Files old, made;
  Sets() {
    TempDir d;
    iddf h;
    shape(h, 3);
    ddf set;
    EXPECT_TRUE(set.createFilled(d / "set", h, channels({1, 2}, ddf_code::f4), false));
    const double v = 3.0;
    set.rewrite(1, 1, &v, 1);
    set.rewrite(2, 1, &v, 2);
    EXPECT_TRUE(set.close());
    old = d.contents();
    shape(h, 2);
    EXPECT_TRUE(set.createFilled(d / "set", h, channels({1, 3}, ddf_code::u2), true));
    EXPECT_TRUE(set.close());
    made = d.contents();
  }
};

const Sets& sets() {
  static const Sets s;
  return s;
}

void put(const TempDir& d, const Files& files) {
  for (const auto& [name, bytes] : files) {
    if (name.back() == '/')
      makeDir(d / name.substr(0, name.size() - 1));
    else
      writeFile(d / name, bytes);
  }
}

// A step of the replace: what lies in the folder (old data set files, new ones in place, the
// folder beside and what it holds) when it is cut off there.
struct Step {
  const char* what;
  Files files;
  bool committed;  // the new data set is the one to find
};

std::vector<Step> replaceSteps() {
  const Files& o = sets().old;
  const Files& m = sets().made;
  const std::string partial = m.at("set.1r").substr(0, 1);
  auto with = [](Files a, const Files& b) {
    for (const auto& kv : b) a[kv.first] = kv.second;
    return a;
  };
  const Files oldSet = {{"set.ddf", o.at("set.ddf")}, {"set.1", o.at("set.1")}, {"set.2", o.at("set.2")}};
  const Files beside = {{".set.new/", ""}, {".set.new/replaced", o.at("set.ddf")}};
  const Files filled = with(beside, {{".set.new/set.1r", m.at("set.1r")}, {".set.new/set.3", m.at("set.3")}});
  const Files pending = with(filled, {{".set.new/set.ddf", m.at("set.ddf")}});
  return {
      {"the folder beside made", with(oldSet, {{".set.new/", ""}}), false},
      {"the old header kept beside", with(oldSet, beside), false},
      {"a data file half filled", with(oldSet, with(beside, {{".set.new/set.1r", partial}})), false},
      {"the header's temporary file half written",
       with(oldSet, with(filled, {{".set.new/.set.ddf.tmp", m.at("set.ddf").substr(0, 20)}})), false},
      {"the new data set whole beside", with(oldSet, pending), false},
      {"one data file moved in",
       with(oldSet, {{".set.new/", ""}, {".set.new/replaced", o.at("set.ddf")},
                     {".set.new/set.3", m.at("set.3")}, {".set.new/set.ddf", m.at("set.ddf")},
                     {"set.1r", m.at("set.1r")}}),
       false},
      {"every data file moved in",
       with(oldSet, {{".set.new/", ""}, {".set.new/replaced", o.at("set.ddf")},
                     {".set.new/set.ddf", m.at("set.ddf")}, {"set.1r", m.at("set.1r")},
                     {"set.3", m.at("set.3")}}),
       false},
      {"the header renamed in",
       {{"set.ddf", m.at("set.ddf")}, {"set.1", o.at("set.1")}, {"set.2", o.at("set.2")},
        {"set.1r", m.at("set.1r")}, {"set.3", m.at("set.3")}, {".set.new/", ""},
        {".set.new/replaced", o.at("set.ddf")}},
       true},
      {"one old data file removed",
       {{"set.ddf", m.at("set.ddf")}, {"set.2", o.at("set.2")}, {"set.1r", m.at("set.1r")},
        {"set.3", m.at("set.3")}, {".set.new/", ""}, {".set.new/replaced", o.at("set.ddf")}},
       true},
      {"the old header's copy removed",
       {{"set.ddf", m.at("set.ddf")}, {"set.1r", m.at("set.1r")}, {"set.3", m.at("set.3")},
        {".set.new/", ""}},
       true},
  };
}

Files without(Files f, const char* name) {
  f.erase(name);
  return f;
}

}  // namespace

// Every step of a replace, cut off, and then each of the takers of the lock: the old data set
// or the new one, whole, and nothing beside.
TEST(PutInPlace, AReplaceCutOffAtEveryStepIsUndoneOrFinished) {
  const Files oldSet = without(sets().old, "set.lock");
  const Files newSet = without(sets().made, "set.lock");
  for (const Step& s : replaceSteps()) {
    for (const char* taker : {"open", "create", "replace"}) {
      SCOPED_TRACE(std::string(s.what) + ", then " + taker);
      TempDir d;
      put(d, s.files);
      ddf set;
      iddf h;
      shape(h, 3);
      if (taker[0] == 'o') {
        ASSERT_TRUE(set.open(d / "set")) << set.Status();
        ASSERT_TRUE(set.close());
        EXPECT_EQ(d.contents(), s.committed ? newSet : oldSet);
      } else if (taker[0] == 'c') {
        EXPECT_FALSE(set.createFilled(d / "set", h, channels({1, 2}, ddf_code::f4), false));
        EXPECT_EQ(set.Existing().front(), d / "set.ddf");
        EXPECT_EQ(d.contents(), s.committed ? newSet : oldSet);
      } else {
        // A replace after the recovery names its files after the data set it found.
        ASSERT_TRUE(set.createFilled(d / "set", h, channels({1}, ddf_code::f4), true)) << set.Status();
        ASSERT_TRUE(set.close());
        EXPECT_EQ(listing(d), s.committed ? "set.1 set.ddf set.lock " : "set.1r set.ddf set.lock ");
      }
    }
  }
}

// A create of a new name cut off at every step: never data files without their header, so a
// create afterwards makes it (the step after the commit leaves the data set made).
TEST(PutInPlace, ACreateCutOffAtEveryStepLeavesNoDataFileWithoutItsHeader) {
  const Files& m = sets().made;
  const Files madeSet = {{"set.ddf", m.at("set.ddf")}, {"set.1r", m.at("set.1r")}, {"set.3", m.at("set.3")}};
  const std::vector<Step> steps = {
      {"the folder beside made", {{".set.new/", ""}}, false},
      {"a data file half filled", {{".set.new/", ""}, {".set.new/set.1r", "x"}}, false},
      {"the new data set whole beside",
       {{".set.new/", ""}, {".set.new/set.1r", m.at("set.1r")}, {".set.new/set.3", m.at("set.3")},
        {".set.new/set.ddf", m.at("set.ddf")}},
       false},
      {"one data file moved in",
       {{".set.new/", ""}, {".set.new/set.3", m.at("set.3")}, {".set.new/set.ddf", m.at("set.ddf")},
        {"set.1r", m.at("set.1r")}},
       false},
      {"every data file moved in",
       {{".set.new/", ""}, {".set.new/set.ddf", m.at("set.ddf")}, {"set.1r", m.at("set.1r")},
        {"set.3", m.at("set.3")}},
       false},
      {"the header renamed in", {{".set.new/", ""}, {"set.ddf", m.at("set.ddf")}, {"set.1r", m.at("set.1r")},
                                 {"set.3", m.at("set.3")}},
       true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    TempDir d;
    put(d, s.files);
    iddf h;
    shape(h, 2);
    ddf set;
    const bool made = set.createFilled(d / "set", h, channels({1, 3}, ddf_code::u2), false);
    EXPECT_EQ(made, !s.committed) << set.Status();
    if (made) {
      ASSERT_TRUE(set.close());
    }
    if (s.committed) {
      EXPECT_EQ(d.contents(), madeSet);
    } else {
      EXPECT_EQ(listing(d), "set.1 set.3 set.ddf set.lock ");
    }
  }
}

// What the folder beside may not be or hold: named and refused by every taker of the lock,
// and left as it is; an empty one is removed.
TEST(PutInPlace, ABesideFolderOfOtherThingsIsNamedAndLeftAlone) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;
    std::string named;  // relative to the folder
    int error;
  };
  const Case cases[] = {
      {"a file", [](const TempDir& d) { writeFile(d / ".set.new", "x"); }, ".set.new", ENOTDIR},
      {"a link to a folder",
       [](const TempDir& d) {
         makeDir(d / "elsewhere");
         writeFile(d / "elsewhere/keep", "keep");
         std::filesystem::create_symlink(d / "elsewhere", d / ".set.new");
       },
       ".set.new", ENOTDIR},
      {"a FIFO", [](const TempDir& d) { ::mkfifo((d / ".set.new").c_str(), 0600); }, ".set.new", ENOTDIR},
      {"a folder inside",
       [](const TempDir& d) {
         makeDir(d / ".set.new");
         writeFile(d / ".set.new/set.1", "x");
         makeDir(d / ".set.new/sub");
       },
       ".set.new/sub", 0},
      {"a link inside",
       [](const TempDir& d) {
         makeDir(d / ".set.new");
         writeFile(d / "keep", "keep");
         std::filesystem::create_symlink(d / "keep", d / ".set.new/set.1");
       },
       ".set.new/set.1", 0},
      {"a FIFO inside",
       [](const TempDir& d) {
         makeDir(d / ".set.new");
         ::mkfifo((d / ".set.new/set.ddf").c_str(), 0600);
       },
       ".set.new/set.ddf", 0},
  };
  for (const Case& c : cases) {
    for (bool withHeader : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (withHeader ? ", a data set in place" : ""));
      TempDir d;
      if (withHeader) put(d, without(sets().old, "set.lock"));
      c.make(d);
      writeFile(d / "set.lock", "");  // made by the first taker
      // Names only: a link is not followed into its folder, nor a FIFO read.
      const std::string before = listing(d) + "| " + listing(d / ".set.new");
      iddf h;
      shape(h, 3);
      for (bool force : {false, true}) {
        ddf set;
        EXPECT_FALSE(set.createFilled(d / "set", h, channels({1}, ddf_code::f4), force));
        EXPECT_EQ(set.Status(), ddf_status::unfinishedCreate);
        EXPECT_EQ(set.SysError(), c.error);
        EXPECT_EQ(set.SysErrorFile(), d / c.named);
        EXPECT_TRUE(set.Existing().empty());
      }
      if (withHeader) {
        ddf set;
        EXPECT_FALSE(set.open(d / "set"));
        EXPECT_EQ(set.Status(), ddf_status::unfinishedCreate);
        EXPECT_EQ(set.SysErrorFile(), d / c.named);
      }
      EXPECT_EQ(listing(d) + "| " + listing(d / ".set.new"), before);
    }
  }
  TempDir d;
  makeDir(d / ".set.new");
  iddf h;
  shape(h, 3);
  ddf set;
  EXPECT_TRUE(set.createFilled(d / "set", h, channels({1}, ddf_code::f4), false));
  ASSERT_TRUE(set.close());
  EXPECT_EQ(listing(d), "set.1 set.ddf set.lock ");
}

// A replace whose data file cannot be renamed into place (a folder stands there): the old
// data set whole, nothing of the new one, the folder named.
TEST(PutInPlace, ARenameThatFailsKeepsTheOldDataSet) {
  TempDir d;
  put(d, without(sets().old, "set.lock"));
  makeDir(d / "set.3");
  const Files before = d.contents();
  iddf h;
  shape(h, 2);
  ddf set;
  EXPECT_FALSE(set.createFilled(d / "set", h, channels({1, 3}, ddf_code::u2), true));
  EXPECT_EQ(set.Status(), ddf_status::createFailed);
  EXPECT_EQ(set.SysError(), EISDIR);
  EXPECT_EQ(set.SysErrorFile(), d / "set.3");
  EXPECT_EQ(d.contents(), before);
}

// Only the names this library gives a data set are removed after a replace: a header copied
// from another year keeps that year's files.
TEST(PutInPlace, AReplaceRemovesOnlyTheDataSetsOwnFiles) {
  TempDir d;
  put(d, without(sets().old, "set.lock"));
  std::string copied = sets().old.at("set.ddf");
  for (std::size_t at; (at = copied.find("file{set.")) != std::string::npos;) copied.replace(at, 9, "file{other.");
  writeFile(d / "set.ddf", copied);
  writeFile(d / "other.1", "other's");
  writeFile(d / "other.2", "other's");
  iddf h;
  shape(h, 3);
  ddf set;
  ASSERT_TRUE(set.createFilled(d / "set", h, channels({1, 2}, ddf_code::f4), true));
  ASSERT_TRUE(set.close());
  EXPECT_EQ(listing(d), "other.1 other.2 set.1 set.2 set.ddf set.lock ");
  EXPECT_EQ(readFile(d / "other.1"), "other's");
}

// A name that the header reader splits at a '\': a create cut off before its header's rename
// is found beside (where createFilled builds it) and undone.
TEST(PutInPlace, ACutOffCreateOfANameWithABackslashIsUndone) {
  TempDir d;
  const std::string name = d / "a\\set";
  iddf h;
  shape(h, 2);
  {
    ddf set;
    ASSERT_TRUE(set.createFilled(name, h, channels({1}, ddf_code::u2), false)) << set.Status();
    ASSERT_TRUE(set.close());
  }
  const std::string made = listing(d);
  EXPECT_EQ(made, "a\\set.1 a\\set.ddf a\\set.lock ");
  // The header back beside, its data file in place: what a kill before the header's rename
  // leaves.
  makeDir(ddf_place::besideFolder(name));
  std::filesystem::rename(name + ".ddf", ddf_place::nameBeside(name) + ".ddf");
  ddf set;
  ASSERT_TRUE(set.createFilled(name, h, channels({1}, ddf_code::u2), false)) << set.Status();
  ASSERT_TRUE(set.close());
  EXPECT_EQ(listing(d), made);
}
