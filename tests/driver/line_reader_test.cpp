#include "line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

// Lines by the rule the reader follows, for comparison: split at '\n', and a final '\n'
// does not start another line.
std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < s.size()) {
    const std::size_t nl = s.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(s.substr(start));
      break;
    }
    lines.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// A block without '\n' comes alone; only a cut line, maxLine long, may come before others.
std::vector<std::string> readLines(LineReader& reader, bool& failed,
                                   std::size_t maxLine = LineReader::no_limit);

std::vector<std::string> readLines(const std::string& path, std::size_t bufferSize,
                                   bool& failed) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  LineReader reader(fd, bufferSize);
  std::vector<std::string> lines = readLines(reader, failed);
  ::close(fd);
  return lines;
}

std::vector<std::string> readLines(LineReader& reader, bool& failed, std::size_t maxLine) {
  std::vector<std::string> lines;
  const char* begin;
  const char* end;
  bool last = false;
  while (reader.block(begin, end)) {
    EXPECT_FALSE(last) << "a block without '\\n' comes last";
    EXPECT_LT(begin, end);
    last = end[-1] != '\n' && static_cast<std::size_t>(end - begin) != maxLine;
    const std::string block(begin, end);
    if (last) {
      EXPECT_EQ(block.find('\n'), std::string::npos) << "and alone";
    }
    for (std::size_t at = 0; at < block.size();) {
      const std::size_t nl = std::min(block.find('\n', at), block.size());
      lines.push_back(block.substr(at, nl - at));
      at = nl + 1;
    }
  }
  failed = reader.failed();
  return lines;
}

// The random inputs of the tests below: a few fixed ones and 200 of 'a', 'b', '\n' and NUL.
std::vector<std::string> inputs() {
  const std::string fixed[] = {
      "", "\n", "\n\n", "a", "a\n", "a\nb", "a\nb\n", "a\n\nb\n", std::string("x\0y\n\0", 5),
      "\r\n\r\n", std::string(100, 'z') + "\n" + std::string(3, 'q'),
  };
  std::mt19937 rng(5);
  std::vector<std::string> all(std::begin(fixed), std::end(fixed));
  for (int i = 0; i < 200; ++i) {
    std::string s(std::uniform_int_distribution<int>(0, 300)(rng), 'a');
    for (char& c : s) c = "ab\n\0"[std::uniform_int_distribution<int>(0, 3)(rng)];
    all.push_back(s);
  }
  return all;
}

TEST(LineReader, MatchesSplittingAtLineEnds) {
  TempDir dir;
  for (const std::string& input : inputs()) {
    dir.write("f", input);
    for (const std::size_t size : {1, 2, 3, 7, 64, 1 << 16}) {
      bool failed = true;
      EXPECT_EQ(readLines(dir / "f", size, failed), splitLines(input)) << size;
      EXPECT_FALSE(failed);
    }
  }
}

TEST(LineReader, LongLinesAreCutAndTheirRestPassedOver) {
  TempDir dir;
  for (const std::string& input : inputs()) {
    dir.write("f", input);
    for (const std::size_t maxLine : {1, 2, 3, 8, 40}) {
      std::vector<std::string> want = splitLines(input);
      for (std::string& line : want) line = line.substr(0, maxLine);
      for (const std::size_t size : {1, 2, 7, 64}) {
        const int fd = ::open((dir / "f").c_str(), O_RDONLY);
        LineReader reader(fd, size, maxLine);
        bool failed = true;
        EXPECT_EQ(readLines(reader, failed, maxLine), want) << size << " " << maxLine;
        EXPECT_FALSE(failed);
        ::close(fd);
      }
    }
  }
}

TEST(LineReader, ReadsARangeWithPositionedReads) {
  TempDir dir;
  std::mt19937 rng(7);
  for (const std::string& input : inputs()) {
    dir.write("f", input);
    const int fd = ::open((dir / "f").c_str(), O_RDONLY);
    LineReader reader(fd, 0, 0, 4, LineReader::no_limit);
    for (int i = 0; i < 4; ++i) {
      const std::size_t from = std::uniform_int_distribution<std::size_t>(0, input.size())(rng);
      const std::size_t to = std::uniform_int_distribution<std::size_t>(from, input.size())(rng);
      reader.restart(static_cast<std::int64_t>(from), static_cast<std::int64_t>(to));
      bool failed = true;
      EXPECT_EQ(readLines(reader, failed), splitLines(input.substr(from, to - from)));
      EXPECT_FALSE(failed);
      EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0) << "the file position is left alone";
    }
    ::close(fd);
  }
}

TEST(LineReader, ReadErrorIsNotTheEnd) {
  TempDir dir;
  bool failed = false;
  EXPECT_TRUE(readLines(dir.path(), 64, failed).empty());  // read(2) on a directory fails
  EXPECT_TRUE(failed);
}

}  // namespace
