// The texts of data sets made safe for JSON, metrics and plugin output: a table per form.
#include "ddftool/escape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ddftool {
namespace {

struct Case {
  std::string in, out;
};

TEST(Escape, HeaderTextAsUtf8ElseLatin1) {
  const std::vector<Case> cases = {
      {"Batt", "Batt"},
      {"\xc3\xa9t\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x98\x80", "\xc3\xa9t\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x98\x80"},
      {"\xe9t\xe9", "\xc3\xa9t\xc3\xa9"},                  // Latin-1
      {"\xc3\xa9\xff", "\xc3\x83\xc2\xa9\xc3\xbf"},        // one bad byte: the whole text is Latin-1
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},        // a surrogate is no UTF-8
      {"\xc0\x80", "\xc3\x80\xc2\x80"},                    // nor an overlong form
      {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},  // nor past U+10FFFF
      {"\xf8\x88\x80\x80", "\xc3\xb8\xc2\x88\xc2\x80\xc2\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8Text(c.in), c.out) << c.in;
}

TEST(Escape, Json) {
  EXPECT_EQ(jsonString("a\"b\\c\n\x01\x7f\xe9"), "\"a\\\"b\\\\c\\u000a\\u0001\\u007f\xc3\xa9\"");
  EXPECT_EQ(jsonNumber(12.1), "12.1");
  EXPECT_EQ(jsonNumber(-HUGE_VAL), "null");
  EXPECT_EQ(jsonNumber(NAN), "null");
}

TEST(Escape, Prometheus) {
  EXPECT_EQ(promLabel("a\"b\\c\nd\xff"), "a\\\"b\\\\c\\nd\xc3\xbf");
  EXPECT_EQ(promNumber(HUGE_VAL), "+Inf");
  EXPECT_EQ(promNumber(-HUGE_VAL), "-Inf");
  EXPECT_EQ(promNumber(NAN), "NaN");
  EXPECT_EQ(promNumber(0.1), "0.1");
  EXPECT_EQ(promComment("a\nb\rc"), "a b c");
}

TEST(Escape, PluginPerformanceData) {
  EXPECT_EQ(perfLabel("Bat|t it's a=b\x01"), "'Bat_t it_s a_b_'");
  const std::vector<std::pair<double, std::string>> numbers = {
      {12.1, "12.1"}, {-3, "-3"}, {1e-7, "0.0000001"}, {1e20, "100000000000000000000"}, {2.5e-3, "0.0025"}};
  for (const auto& [v, text] : numbers) EXPECT_EQ(perfNumber(v), text) << v;
}

// Control characters as \xHH, byte by byte, under the reading utf8Text takes; nothing else
// changes.
TEST(Escape, TerminalText) {
  const std::vector<Case> cases = {
      {"Batt", "Batt"},
      {"Batt\x1b]0;owned\x07\x1b[2J", "Batt\\x1b]0;owned\\x07\\x1b[2J"},
      {"a\rb\tc\nd\x7f", "a\\x0db\\x09c\\x0ad\\x7f"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"\xc2\x9b" "2J \xc3\xa9", "\\xc2\\x9b" "2J \xc3\xa9"},   // UTF-8: U+009B, then an é kept
      {"\x9b" "2J \xe9", "\\x9b" "2J \xe9"},                     // Latin-1: the byte 9B
      {"\xe2\x80\x94", "\xe2\x80\x94"},                         // an em dash in UTF-8
      {"\xe9 \xa0", "\xe9 \xa0"},                                 // é and a no-break space in Latin-1
      {"\xe2\x80\x94\xff", "\xe2\\x80\\x94\xff"},                // Latin-1 text: 80 and 94 are C1
      {"a\\x1b", "a\\x1b"},                                    // the text itself is kept
  };
  for (const Case& c : cases) EXPECT_EQ(terminalText(c.in), c.out) << c.in;
  EXPECT_EQ(terminalText("two\nlines\r", true), "two\nlines\\x0d");
}

}  // namespace
}  // namespace ddftool
