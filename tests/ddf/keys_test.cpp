// Typed keys, the key reader and the text escaping of the header writer.
#include <gtest/gtest.h>

#include <sstream>

#include "ddf/ddf.h"

namespace {

TEST(StringKey, RawKeepsEverythingFoldedTrimsAndJoins) {
  const std::string text = "  first line \n   second  line }rest";
  std::string raw, folded;
  val<std::string> kRaw(raw, "comment*", -1);
  val<std::string> kFolded(folded, "site", -1);
  std::istringstream a(text), b(text);
  a >> kRaw;
  b >> kFolded;
  EXPECT_EQ(raw, "  first line \n   second  line ");
  EXPECT_EQ(folded, "first line second line");
  EXPECT_EQ(kRaw.Status(), 1);
  EXPECT_EQ(kFolded.Status(), 1);
  std::string rest;
  a >> rest;
  EXPECT_EQ(rest, "rest");
}

TEST(StringKey, DoubledBracesAndEndOfInput) {
  struct Case {
    const char* text;
    const char* value;
    int status;
    const char* after;  // what the stream holds next
  };
  const Case cases[] = {
      {"a}}b}x", "a}b", 1, "x"},
      {"a}}}x", "a}", 1, "x"},
      {"   }", "", 1, ""},
      {"}", "", 1, ""},
      {"abc", "abc", -2, ""},  // the input ends before the closing brace
  };
  for (const Case& c : cases) {
    std::string v = "old";
    val<std::string> k(v, "name", -1);
    std::istringstream is(c.text);
    EXPECT_EQ(k.set(is, '}'), c.status == 1) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(k.Status(), c.status) << c.text;
    is.clear();
    std::string rest((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, c.after) << c.text;
  }
}

TEST(NumberKey, WhitespaceAroundAndCharactersAfter) {
  struct Case {
    const char* text;
    int value;
    int status;
    bool streamGood;
  };
  const Case cases[] = {
      {"12}", 12, 1, true},
      {" \n 12 \n }", 12, 1, true},
      {"-7}", -7, 1, true},
      {"12a}", 12, -2, true},  // 'a' consumed, the stream stays good
      {"}", 0, -2, false},     // no digits
  };
  for (const Case& c : cases) {
    int v = 99;
    val<int> k(v, "offset", -1);
    std::istringstream is(c.text);
    is >> k;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(k.Status(), c.status) << c.text;
    EXPECT_EQ(is.good(), c.streamGood) << c.text;
  }
}

TEST(Keys, GetGivesDefaultFormattingOrEmptyWhileUnset) {
  double d = 0.123456789;
  val<double> kd(d, "scale", -1);
  EXPECT_EQ(kd.get(), "");
  std::istringstream is("1234567}");
  is >> kd;
  EXPECT_EQ(kd.get(), "1.23457e+06");
  DT::time t;
  val<DT::time> kt(t, "delay", 1);
  EXPECT_EQ(kt.get(), "0s");
  EXPECT_TRUE(kt.isast() == false);
  std::string s;
  EXPECT_TRUE(val<std::string>(s, "comment*", -1).isast());
  EXPECT_FALSE(val<std::string>(s, "", -1).isast());
}

// One key table for the reader cases: an int, a raw and a folded string, a span.
struct Table {
  int offset = 0;
  std::string comment, site;
  DT::time delay;
  val<int> kOffset{offset, "offset", -1};
  val<std::string> kComment{comment, "comment*", -1};
  val<std::string> kSite{site, "site", -1};
  val<DT::time> kDelay{delay, "delay", -1};
  basic_val* keys[4] = {&kOffset, &kComment, &kSite, &kDelay};
  int read(const std::string& text) {
    std::istringstream is(text);
    return iddf::rdkey(4, keys, is);
  }
};

TEST(KeyReader, ResultCodes) {
  struct Case {
    const char* text;
    int result;
  };
  const Case cases[] = {
      {"offset{1}\n[channel]", 0},
      {"site{a}", 0},                 // the last value closed by the very last byte
      {"", -1},                       // an empty input ends where a key is expected
      {"offset{1}\n", -1},            // the input ends where a key is expected
      {"offset", -1},                 // ... or where its '{' is expected
      {"offset 1}", -2},              // no '{' after the key
      {"off-set{1}", -2},             // a character that is no letter or digit
      {"comment *{x}", -2},           // a blank between the letters and the '*'
      {"offset{12a}[", -2},           // '}' met where a key should start
      {"Site{x}[", -3},               // case matters
      {"{x}[", -3},                   // no key before the '{'
      {"comment{x}[", -3},            // the '*' is part of the key
      {"offset{}[", -4},              // no digits
      {"site{abc", -4},               // end of input inside a string
      {"delay{1s", -4},               // ... inside a span
      {"delay{1 s}[", 0},             // a blank may stand before the unit
      {"delay{1\ts}[", -4},           // a tab may not: not span text
      {"delay{ 2s }[", 0},            // blanks around a span
  };
  for (const Case& c : cases) {
    Table t;
    EXPECT_EQ(t.read(c.text), c.result) << '"' << c.text << '"';
  }
}

TEST(KeyReader, PairsInAnyOrderLastWinsWhitespaceBetween) {
  Table t;
  EXPECT_EQ(t.read("  site{a}site{b}\n\toffset\n{ 12 }comment* \n {x}delay{2s}[info]"), 0);
  EXPECT_EQ(t.site, "b");
  EXPECT_EQ(t.offset, 12);
  EXPECT_EQ(t.comment, "x");
  EXPECT_EQ(static_cast<long>(t.delay), 2000000L);
  EXPECT_EQ(t.kOffset.Status(), 1);
}

TEST(Wrstr, DoublesClosingBracesOnly) {
  std::ostringstream os;
  const std::string s = "a}b{c}}\n d";
  os << wrstr(s);
  EXPECT_EQ(os.str(), "a}}b{c}}}}\n d");
}

TEST(PathParts, FileAndDirectory) {
  struct Case {
    const char* path;
    const char* file;
    const char* dir;
  };
  const Case cases[] = {
      {"/data/ST01_2023", "ST01_2023", "/data/"},
      {"ST01", "ST01", ""},
      {"a\\b/c", "c", "a\\b/"},
      {"/data/", "", "/data/"},
      {"C:set", "set", "C:"},
      {"C:\\d\\set", "set", "C:\\d\\"},
      {"", "", ""},
      {"/", "", "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common_errors::strfile(c.path), c.file) << c.path;
    EXPECT_EQ(common_errors::strpath(c.path), c.dir) << c.path;
  }
}

}  // namespace
