#include "console/color.h"

#include <gtest/gtest.h>

namespace {

struct RizeCase {
  const char* fg;
  const char* bg;
  const char* set;
  const char* reset;
  const char* open;   // bytes after ESC [
  const char* close;  // bytes after ESC [
};

TEST(Rize, NamesToCodes) {
  const RizeCase cases[] = {
      {"Blue", "Default", "Bold", "All", "1;49;34m", "0m"},            // banner, usage
      {"Light Yellow", "Blue", "Default", "All", "0;44;93m", "0m"},    // append, DT log
      {"Black", "Light Red", "Default", "All", "0;101;30m", "0m"},     // channel count
      {"Purple", "Default", "Default", "All", "0;49;39m", "0m"},       // unknown foreground
      {"blue", "Default", "Default", "All", "0;49;39m", "0m"},         // case matters
      {"Default", "Magenta", "Default", "All", "0;49;39m", "0m"},      // not a background key
      {"Default", "Megenta", "Default", "All", "0;45;39m", "0m"},
      {"Default", "Default", "All", "Default", "0;49;39m", "0m"},      // swapped neutral names
      {"White", "White", "Hidden", "Bold", "8;107;97m", "21m"},        // Bold resets with 21
      {"Light Magenta", "Light Cyan", "Reverse", "Dim", "7;106;95m", "22m"},
      {"Magenta", "Dark Gray", "Underlined", "Underlined", "4;100;35m", "24m"},
      {"Cyan", "Black", "Blink", "Blink", "5;40;36m", "25m"},
      {"Red", "Red", "Dim", "Reverse", "2;41;31m", "27m"},
      {"Light Gray", "Light Gray", "Default", "Hidden", "0;47;37m", "28m"},
      {"", "", "", "", "0;49;39m", "0m"},
  };
  for (const RizeCase& c : cases) {
    const std::string want =
        std::string("\x1b[") + c.open + "text\x1b[" + c.close;
    EXPECT_EQ(color::rize("text", c.fg, c.bg, c.set, c.reset), want)
        << c.fg << "/" << c.bg << "/" << c.set << "/" << c.reset;
  }
}

TEST(Rize, EmptyTextKeepsBothSequences) {
  EXPECT_EQ(color::rize("", "Green", "Yellow", "Bold", "Bold"), "\x1b[1;43;32m\x1b[21m");
}

TEST(Rize, TextPassesUnchanged) {
  const std::string text("a\nb\0c\x1b", 6);
  EXPECT_EQ(color::rize(text, "Default", "Default", "Default", "All"),
            "\x1b[0;49;39m" + text + "\x1b[0m");
}

// Every table entry, stated here independently of the sources.
TEST(Tables, Contents) {
  const color::table fg = {
      {"Default", "39"},      {"Black", "30"},       {"Red", "31"},         {"Green", "32"},
      {"Yellow", "33"},       {"Blue", "34"},        {"Magenta", "35"},     {"Cyan", "36"},
      {"Light Gray", "37"},   {"Dark Gray", "90"},   {"Light Red", "91"},   {"Light Green", "92"},
      {"Light Yellow", "93"}, {"Light Blue", "94"},  {"Light Magenta", "95"},
      {"Light Cyan", "96"},   {"White", "97"}};
  const color::table bg = {
      {"Default", "49"},       {"Black", "40"},        {"Red", "41"},
      {"Green", "42"},         {"Yellow", "43"},       {"Blue", "44"},
      {"Megenta", "45"},       {"Cyan", "46"},         {"Light Gray", "47"},
      {"Dark Gray", "100"},    {"Light Red", "101"},   {"Light Green", "102"},
      {"Light Yellow", "103"}, {"Light Blue", "104"},  {"Light Magenta", "105"},
      {"Light Cyan", "106"},   {"White", "107"}};
  const color::table set = {{"Default", "0"}, {"Bold", "1"},    {"Dim", "2"},   {"Underlined", "4"},
                            {"Blink", "5"},   {"Reverse", "7"}, {"Hidden", "8"}};
  const color::table reset = {{"All", "0"},    {"Bold", "21"},    {"Dim", "22"},
                              {"Underlined", "24"}, {"Blink", "25"}, {"Reverse", "27"},
                              {"Hidden", "28"}};
  EXPECT_EQ(color::color_foreground, fg);
  EXPECT_EQ(color::color_background, bg);
  EXPECT_EQ(color::formatting_set, set);
  EXPECT_EQ(color::formatting_reset, reset);
}

}  // namespace
