// The logger line format as the README's table states it: each line taken or refused with the
// message it names, and where the samples land (the slot that holds them, the later of two in
// one slot, any order), checked on the real program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "expected.h"

namespace {

using namespace expected;

ProcessResult runIn(const TempDir& dir, const std::string& csv, const std::string& channels = "2") {
  dir.write("part.csv", csv);
  ProcessOptions o;
  o.cwd = dir.path();
  return runProcess(TARVIMOX_BINARY, {"part.csv", "base", "long.csv", "dt.log", channels}, o);
}

}  // namespace

// The two lines of a refused line: the error and its cause.
std::string refused(const char* error, int line, const std::string& text, const std::string& reason) {
  return std::string(error) + " Line: " + std::to_string(line) + "\n  part.csv, line " +
         std::to_string(line) + " \"" + text + "\": " + reason +
         "; mend or delete the line, or set TARVIMOX_BAD_LINES=skip to store the other lines\n";
}
const char* const kTime = "Time reading error!";
const char* const kData = "Data reading error!";

TEST(LineFormat, TheReadmeTableOfTakenAndRefusedLines) {
  const std::string ninth = "2025-03-05T14:07:08.250";
  struct Case {
    const char* what;
    std::string csv;
    std::string err;  // after the sample count when taken; the whole of it when refused
    bool taken;
  };
  const Case cases[] = {
      {"the logger's line", kEight + ninth + ",G,12.345V,-0.071V\n", "", true},
      {"a blank before V", kEight + ninth + ",G,12.345 V,-0.071 V\n", "", true},
      {"blanks and tabs around fields", kEight + ninth + " ,\tG , 12.345V ,\t-0.071V\n", "", true},
      {"CR LF line ends", kEight + ninth + ",G,12.345V,-0.071V\r\n", "", true},
      {"more values than CHANNELS", kEight + ninth + ",G,12.345V,-0.071V,9.9V\n", "", true},
      {"another marker", kEight + ninth + ",E,0.0V,0.0V\n", "", true},
      {"fields as whole numbers", kEight + "2025-3-5T14:7:8.250,G,1V,2V\n", "", true},
      {"no fraction", kEight + "2025-03-05T14:07:08,G,1V,2V\n", refused(kTime, 9, "2025-03-05T14:07:08,G,1V,2V", "the seconds have no fraction such as .250 (found \",G,1V,2V\")"), false},
      {"a blank for the T", kEight + "2025-03-05 14:07:08.250,G,1V,2V\n",
       refused(kTime, 9, "2025-03-05 14:07:08.250,G,1V,2V", "the time stamp has \"1\" where \"T\" belongs (after the day)"), false},
      {"a zone", kEight + ninth + "Z,G,1V,2V\n",
       refused(kTime, 9, ninth + "Z,G,1V,2V", "the time stamp has \"Z\" where \",\" belongs (before the marker)"), false},
      {"a byte order mark", "\xEF\xBB\xBF" + kEight,
       refused(kTime, 1, "\\xef\\xbb\\xbf2025-03-05T14:07:00.250,G,1.5V,-2V", "the time stamp's year is not a number (found \"\\xef\\xbb...\")"), false},
      {"a column header", "time,marker,U1,U2\n" + kEight,
       refused(kTime, 1, "time,marker,U1,U2", "the time stamp's year is not a number (found \"time,mark...\")"), false},
      {"a blank line at the end", kEight + "\n", refused(kTime, 9, "", "the line is empty"), false},
      {"a value missing", kEight + ninth + ",G,12.345V\n",
       refused(kData, 9, ninth + ",G,12.345V", "the line has 1 value, CHANNELS is 2"), false},
      {"no V", kEight + ninth + ",G,12.345V,-0.071\n",
       refused(kData, 9, ninth + ",G,12.345V,-0.071", "channel 2's value has no unit \"V\" after it (the line ends)"), false},
      {"a comma for the V", kEight + ninth + ",G,12.345,-0.071V\n",
       refused(kData, 9, ninth + ",G,12.345,-0.071V", "channel 1's value is followed by \",\" where \"V\" belongs"), false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    addEmptySet(dir);
    const ProcessResult r = runIn(dir, c.csv);
    EXPECT_EQ(r.status, c.taken ? 0 : 1) << c.what << "\n" << r.err;
    if (c.taken) {
      EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), c.err) << c.what;
    } else {
      EXPECT_EQ(r.err, c.err) << c.what;
      EXPECT_FALSE(exists(dir / "dt.log")) << c.what;
    }
  }
}

// A data set of one "f4" channel, two-second slots from 14:07:00: a sample lands in the slot
// that holds it, the later line wins a slot, the order of the lines does not matter, and the DT
// log takes the last line of the file.
TEST(LineFormat, SlotsTheLaterLineAndAnyOrder) {
  TempDir dir;
  const std::string header =
      "#ddfTXT0\n[info]\n version{100}\n date{05.03.2025 14:07:00.000000}\n sampling{2s}\n length{6}\n"
      " channels{1}\n site{}\n latitude{}\n longitude{}\n height{}\n comment*{}\n file{base_2025}\n"
      "[channel]\n offset{0}\n length{6}\n channel{1}\n name{U1}\n unit{V}\n sensitivity{1}\n scale{1}\n"
      " base{0}\n rotation{0}\n delay{0s}\n code{f4}\n comment*{}\n file{base_2025.1}\n[]\n";
  dir.write("base_2025.ddf", header);
  // Seconds 9.5, 9, 3, 2.25, 1, 0.5, 8, 7: slots 4, 4, 1, 1, 0, 0, 4, 3.
  const std::string csv =
      "2025-03-05T14:07:09.500,G,1V\n2025-03-05T14:07:09.000,G,2V\n2025-03-05T14:07:03.000,G,3V\n"
      "2025-03-05T14:07:02.250,G,4V\n2025-03-05T14:07:01.000,G,5V\n2025-03-05T14:07:00.500,G,6V\n"
      "2025-03-05T14:07:08.000,G,7V\n2025-03-05T14:07:07.000,G,8V\n";
  const ProcessResult r = runIn(dir, csv, "1");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<float> want = {6, 4, 0, 8, 7, 0};
  std::vector<std::uint32_t> words(want.size());
  std::memcpy(words.data(), want.data(), want.size() * 4);
  words[2] = words[5] = 0x7F167699;  // undefined
  EXPECT_EQ(readFile(dir / "base_2025.1"), std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4));
  EXPECT_EQ(readFile(dir / "dt.log"), "05.03.2025 14:07:07.000\n");
}
