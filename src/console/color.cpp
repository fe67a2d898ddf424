/*
 * Wraps text in terminal escape sequences whose numbers come from four constant name tables. paint
 * first asks enabled, which settles its answer once per process, and returns the text as it is
 * when colours are off. Otherwise it hands the names to rize, which looks up each one and joins
 * the codes around the text.
 */
#include "color.h"

#include <cstdlib>
#include <utility>

namespace color {

const table color_foreground = {
    {"Default", "39"},      {"Black", "30"},         {"Red", "31"},
    {"Green", "32"},        {"Yellow", "33"},        {"Blue", "34"},
    {"Magenta", "35"},      {"Cyan", "36"},          {"Light Gray", "37"},
    {"Dark Gray", "90"},    {"Light Red", "91"},     {"Light Green", "92"},
    {"Light Yellow", "93"}, {"Light Blue", "94"},    {"Light Magenta", "95"},
    {"Light Cyan", "96"},   {"White", "97"},
};

const table color_background = {
    {"Default", "49"},       {"Black", "40"},         {"Red", "41"},
    {"Green", "42"},         {"Yellow", "43"},        {"Blue", "44"},
    {"Megenta", "45"},       {"Cyan", "46"},          {"Light Gray", "47"},
    {"Dark Gray", "100"},    {"Light Red", "101"},    {"Light Green", "102"},
    {"Light Yellow", "103"}, {"Light Blue", "104"},   {"Light Magenta", "105"},
    {"Light Cyan", "106"},   {"White", "107"},
};

const table formatting_set = {
    {"Default", "0"}, {"Bold", "1"},    {"Dim", "2"},    {"Underlined", "4"},
    {"Blink", "5"},   {"Reverse", "7"}, {"Hidden", "8"},
};

const table formatting_reset = {
    {"All", "0"},    {"Bold", "21"},    {"Dim", "22"},    {"Underlined", "24"},
    {"Blink", "25"}, {"Reverse", "27"}, {"Hidden", "28"},
};

namespace {

// An unknown name is no error, but the fallback is fetched with at, which throws when the key is
// absent: a table passed here must keep its Default or All entry. The result refers into the table
// itself.
const std::string& code(const table& t, const std::string& name, const char* fallback) {
  auto it = t.find(name);
  return it != t.end() ? it->second : t.at(fallback);
}

}  // namespace

std::string rize(const std::string& text, std::string foreground, std::string background,
                 std::string set, std::string reset) {
  std::string out;
  out.reserve(text.size() + 20);
  out += "\x1b[";
  // The attribute goes first because its default, 0, clears whatever was set before it; placed
  // after the colours it would wipe them out.
  out += code(formatting_set, set, "Default");
  out += ';';
  out += code(color_background, background, "Default");
  out += ';';
  out += code(color_foreground, foreground, "Default");
  out += 'm';
  out += text;
  out += "\x1b[";
  // Only the code 0 of All ends the colours as well; Underlined, for example, sends 24 and leaves
  // them on.
  out += code(formatting_reset, reset, "All");
  out += 'm';
  return out;
}

bool enabled() {
  static const bool on = [] {
    const char* v = std::getenv("NO_COLOR");
    return v == nullptr || *v == '\0';
  }();
  return on;
}

std::string paint(const std::string& text, std::string foreground, std::string background,
                  std::string set, std::string reset) {
  if (!enabled()) return text;
  return rize(text, std::move(foreground), std::move(background), std::move(set), std::move(reset));
}

}  // namespace color
