/*
 * Pins down the text helpers: a digit test, a lenient text-to-int conversion and int to text. The
 * digit test accepts an empty string, so callers must handle that case themselves.
 */
#include "driver/text.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(Text, IsDigit) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},     {"0", true},     {"0123456789", true}, {"06", true},   {"+3", false},
      {"-3", false},  {"3.0", false},  {" 3", false},        {"3 ", false},  {"abc", false},
      {"\xb3", false}, {std::string("3\0", 2), false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(isDigit(text), want) << '"' << text << '"';
}

TEST(Text, ConvertToInt) {
  // Leading blanks and a sign are accepted, reading stops at the first character that does not
  // fit, text without a number gives 0, and values out of range are clamped to the int limits.
  const std::pair<std::string, int> cases[] = {
      {"4", 4},
      {"06", 6},
      {"  -12x", -12},
      {"+7", 7},
      {"", 0},
      {"abc", 0},
      {"2147483647", INT_MAX},
      {"999999999999", INT_MAX},
      {"-999999999999", INT_MIN},
      {"3.9", 3},
  };
  for (const auto& [text, want] : cases)
    EXPECT_EQ(convert_to<int>(text), want) << '"' << text << '"';
}

TEST(Text, NTS) {
  EXPECT_EQ(NTS<int>(2025), "2025");
  EXPECT_EQ(NTS<int>(0), "0");
  EXPECT_EQ(NTS<int>(-45), "-45");
  EXPECT_EQ(NTS<int>(INT_MIN), "-2147483648");
}

}  // namespace
