// A latest CSV file too large to hold whole is read twice; a file that changes in between
// must stop the placing instead of writing other samples than the ones checked.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "driver/csv_read.h"
#include "support/files.h"
#include "driver/yearly.h"

namespace {

std::string lines(int from, int count, const char* value) {
  std::string s;
  for (int i = from; i < from + count; ++i)
    s += "2025-03-05T14:07:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".250,G," +
         value + "V,-2V\n";
  return s;
}

TEST(ReadAgain, AFileChangedInPlaceStopsThePlacing) {
  const std::string header =
      "#ddfTXT0\n[info]\n date{5.3.2025 14:7:0}\n sampling{1s}\n file{base_2025}\n"
      "[channel]\n channel{1} length{20} code{f4} file{base_2025.1}\n[]\n";
  struct Case {
    const char* name;
    std::string now;  // the file's bytes at the second reading, same length
  };
  const std::string before = lines(0, 20, "1.5");
  const Case cases[] = {
      {"a bad line", lines(0, 10, "1.5") + lines(10, 1, "x.5") + lines(11, 9, "1.5")},
      {"a sample fewer", lines(0, 19, "1.5") + "2025-03-05T14:07:19.250,E,1.5V,-2V\n"},
      // The count and the first and last dates stay: only the samples tell.
      {"a value changed", lines(0, 10, "1.5") + lines(10, 1, "2.5") + lines(11, 9, "1.5")},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.now.size(), before.size()) << c.name;
    TempDir dir;
    dir.write("part.csv", before);
    dir.write("base_2025.ddf", header);
    CsvInput input;
    ASSERT_EQ(loadCsv(dir / "part.csv", 1, input, 64).status, CsvLoad::ready);
    ASSERT_FALSE(input.whole);
    // In place: the same file, as the descriptor kept open sees it.
    const int fd = ::open((dir / "part.csv").c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, c.now.data(), c.now.size(), 0), static_cast<ssize_t>(c.now.size()));
    ::close(fd);
    {
      ddf first, second;
      LockWait wait;
      testing::internal::CaptureStderr();
      EXPECT_FALSE(updateYearly(dir / "base", input, 1, first, second, wait)) << c.name;
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                "Error. CSV file changed while it was read!\n")
          << c.name;
    }
    // Every slot holds what the check read (1.5) or nothing: no value of the changed file.
    const std::string data = readFile(dir / "base_2025.1");
    const std::string checked("\x00\x00\xc0\x3f", 4), undefined("\x99\x76\x16\x7f", 4);
    ASSERT_EQ(data.size(), 80u) << c.name;
    for (std::size_t i = 0; i < 20; ++i) {
      const std::string slot = data.substr(4 * i, 4);
      EXPECT_TRUE(slot == checked || slot == undefined) << c.name << " slot " << i;
    }
    EXPECT_EQ(data.substr(0, 4), checked) << c.name;  // the blocks before the change are placed
  }
}

}  // namespace

namespace {

// The latest file as the archive holds it: only the bytes of this run's copy are read, in both
// readings, whatever the archive holds before and after them.
TEST(ReadAgain, TheCopyInTheArchiveIsReadWithinItsBounds) {
  const std::string header =
      "#ddfTXT0\n[info]\n date{5.3.2025 14:7:0}\n sampling{1s}\n file{base_2025}\n"
      "[channel]\n channel{1} length{20} code{f4} file{base_2025.1}\n[]\n";
  const std::string before = "an older line that is no sample\n", after = "not yet\n";
  const std::string copy = lines(0, 20, "1.5");
  for (const std::size_t budget : {std::size_t{64}, std::size_t{1} << 20}) {  // two readings, one
    TempDir dir;
    dir.write("long.csv", before + copy + after);
    dir.write("base_2025.ddf", header);
    const int fd = ::open((dir / "long.csv").c_str(), O_RDONLY);
    CsvInput input;
    ASSERT_EQ(loadCsv(fd, static_cast<std::int64_t>(before.size()), static_cast<std::int64_t>(copy.size()), 1,
                      input, budget)
                  .status,
              CsvLoad::ready);
    ::close(fd);  // the input holds its own descriptor
    EXPECT_EQ(input.whole, budget > 64);
    EXPECT_EQ(input.count(), 20u);
    {
      ddf first, second;
      LockWait wait;
      EXPECT_TRUE(updateYearly(dir / "base", input, 1, first, second, wait));
    }
    EXPECT_EQ(readFile(dir / "base_2025.1"), [] {
      std::string s;
      for (int i = 0; i < 20; ++i) s += std::string("\x00\x00\xc0\x3f", 4);
      return s;
    }());
  }
}

}  // namespace
