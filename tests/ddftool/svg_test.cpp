// Axis ticks and XML text of the SVG plot.
#include <gtest/gtest.h>

#include <utility>

#include "ddftool/svg.h"
#include "support/civil.h"

using namespace ddftool;

namespace {

std::vector<std::string> labels(const std::vector<Tick>& ticks) {
  std::vector<std::string> out;
  for (const Tick& t : ticks) out.push_back(t.label);
  return out;
}

}  // namespace

TEST(Ticks, ValuesInStepsOfOneTwoFive) {
  EXPECT_EQ(labels(valueTicks(0, 10)), (std::vector<std::string>{"0", "2", "4", "6", "8", "10"}));
  EXPECT_EQ(labels(valueTicks(11.35, 12.65)),
            (std::vector<std::string>{"11.4", "11.6", "11.8", "12.0", "12.2", "12.4", "12.6"}));
  EXPECT_EQ(labels(valueTicks(-0.3, 0.3)),
            (std::vector<std::string>{"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2", "0.3"}));
  EXPECT_TRUE(valueTicks(1, 1).empty());
}

TEST(Ticks, TimeInCalendarUnits) {
  // Two hours: quarter hours.
  EXPECT_EQ(labels(timeTicks(civilMicros(2025, 3, 5, 12, 0, 0), civilMicros(2025, 3, 5, 14, 0, 0))),
            (std::vector<std::string>{"12:00", "12:15", "12:30", "12:45", "13:00", "13:15", "13:30",
                                      "13:45", "14:00"}));
  // A day from midnight: three hours, the midnight tick named by its date.
  EXPECT_EQ(labels(timeTicks(civilMicros(2025, 3, 5, 0, 0, 0), civilMicros(2025, 3, 5, 23, 59, 59))),
            (std::vector<std::string>{"05.03.", "03:00", "06:00", "09:00", "12:00", "15:00", "18:00",
                                      "21:00"}));
  // A leap year: every second month.
  EXPECT_EQ(labels(timeTicks(civilMicros(2024, 1, 1, 0, 0, 0), civilMicros(2024, 12, 31, 23, 59, 59))),
            (std::vector<std::string>{"Jan 2024", "Mar 2024", "May 2024", "Jul 2024", "Sep 2024",
                                      "Nov 2024"}));
  const std::vector<Tick> months =
      timeTicks(civilMicros(2024, 1, 10, 0, 0, 0), civilMicros(2024, 12, 31, 0, 0, 0));
  ASSERT_FALSE(months.empty());
  EXPECT_EQ(months[0].at, static_cast<double>(civilMicros(2024, 3, 1, 0, 0, 0)));
  // Ten years: years.
  EXPECT_EQ(labels(timeTicks(civilMicros(2020, 6, 1, 0, 0, 0), civilMicros(2029, 6, 1, 0, 0, 0))),
            (std::vector<std::string>{"2021", "2022", "2023", "2024", "2025", "2026", "2027", "2028",
                                      "2029"}));
  // Five seconds: seconds.
  EXPECT_EQ(labels(timeTicks(civilMicros(2025, 3, 5, 12, 0, 0), civilMicros(2025, 3, 5, 12, 0, 5))),
            (std::vector<std::string>{"12:00:00", "12:00:01", "12:00:02", "12:00:03", "12:00:04",
                                      "12:00:05"}));
}

// Markup escaped and control characters '?', the bytes read as every form of ddf reads header
// text (utf8Text): UTF-8 where the whole text is that, else each byte one Latin-1 character.
TEST(XmlText, EscapesMarkupAndReadsUtf8ElseLatin1) {
  const std::pair<std::string, std::string> cases[] = {
      {"a<b&\"c'>", "a&lt;b&amp;&quot;c&apos;&gt;"},
      {"U\x01" "1\x7f", "U?1?"},
      {"\xc3\xbc \xe2\x80\x93 \xf0\x9f\x98\x80", "\xc3\xbc \xe2\x80\x93 \xf0\x9f\x98\x80"},
      {"\xc2\x9b" "2J", "?2J"},                                // U+009B, a C1 control
      {"H\xfctte <\x96>", "H\xc3\xbctte &lt;?&gt;"},           // Latin-1; 96 is a C1 control
      {"caf\xc3\xa9 \xe9", "caf\xc3\x83\xc2\xa9 \xc3\xa9"},    // one bad byte: all of it Latin-1
      {"\xff\xc0\x80\xe0\x80\x80\xed\xa0\x80\xc3",
       "\xc3\xbf\xc3\x80?\xc3\xa0??\xc3\xad\xc2\xa0?\xc3\x83"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(xmlText(in), out) << in;
}
