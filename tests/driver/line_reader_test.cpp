/*
 * Checks LineReader against plain string splitting. Input is written to a temporary file, opened
 * as a descriptor and read block by block; the blocks are cut into lines and compared with what
 * splitLines makes of the same string, or with lists given by hand for overlong lines. The loop
 * that collects the blocks also checks what a block promises, so the tests cover that along with
 * buffer sizes, ranges and a read error.
 */
#include "driver/line_reader.h"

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

// Declared ahead because the overload that takes a path calls this one before its definition.
std::vector<std::string> readLines(LineReader& reader, bool& failed);

std::vector<std::string> readLines(const std::string& path, std::size_t bufferSize,
                                   bool& failed) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  LineReader reader(fd, bufferSize);
  std::vector<std::string> lines = readLines(reader, failed);
  ::close(fd);
  return lines;
}

// Collects lines until block() returns false. A block runs from begin up to but not including end,
// holds at least one byte and ends in '\n', unless it is a single last line without one.
std::vector<std::string> readLines(LineReader& reader, bool& failed) {
  std::vector<std::string> lines;
  const char* begin;
  const char* end;
  bool last = false;
  while (reader.block(begin, end)) {
    EXPECT_FALSE(last) << "a block without '\\n' comes last";
    EXPECT_LT(begin, end);
    last = end[-1] != '\n';
    const std::string block(begin, end);
    if (last) {
      EXPECT_EQ(block.find('\n'), std::string::npos) << "and alone";
    }
    for (std::size_t at = 0; at < block.size();) {
      // When no '\n' is left, find gives npos, the largest size_t, and min turns it into the
      // block's size, so the rest becomes a line. For "a\nb\n" nl is 1 and then 3, giving "a" and
      // "b", and at stops at 4.
      const std::size_t nl = std::min(block.find('\n', at), block.size());
      lines.push_back(block.substr(at, nl - at));
      at = nl + 1;
    }
  }
  // block() returns false at the end and after an error alike; failed() tells them apart.
  failed = reader.failed();
  return lines;
}

TEST(LineReader, MatchesSplittingAtLineEnds) {
  const std::string fixed[] = {
      "", "\n", "\n\n", "a", "a\n", "a\nb", "a\nb\n", "a\n\nb\n", std::string("x\0y\n\0", 5),
      "\r\n\r\n", std::string(100, 'z') + "\n" + std::string(3, 'q'),
  };
  TempDir dir;
  std::mt19937 rng(5);
  std::vector<std::string> inputs(std::begin(fixed), std::end(fixed));
  for (int i = 0; i < 200; ++i) {
    std::string s(std::uniform_int_distribution<int>(0, 300)(rng), 'a');
    // Index 3 picks the NUL written in the literal, so NUL bytes turn up in the lines as often as
    // line ends do.
    for (char& c : s) c = "ab\n\0"[std::uniform_int_distribution<int>(0, 3)(rng)];
    inputs.push_back(s);
  }
  for (const std::string& input : inputs) {
    dir.write("f", input);
    for (const std::size_t size : {1, 2, 3, 7, 64, 1 << 16}) {
      // Starts true so that the check below passes only if readLines has cleared it.
      bool failed = true;
      EXPECT_EQ(readLines(dir / "f", size, failed), splitLines(input)) << size;
      EXPECT_FALSE(failed);
    }
  }
}

// A line longer than maxLine comes as its first maxLine - 1 bytes; the rest of it is passed
// over, and the lines after it come as they are.
TEST(LineReader, AnOverlongLineIsCut) {
  const std::size_t m = LineReader::maxLine;
  const std::string head(m - 1, 'x');
  TempDir dir;
  const struct {
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {std::string(m - 1, 'x') + "\nb\n", {head, "b"}},  // just fits: whole
      {std::string(m, 'x') + "\nb\n", {head, "b"}},
      {std::string(m + 5, 'x') + "\nb\nc", {head, "b", "c"}},
      {"a\n" + std::string(3 * m, 'x') + "\nb\n", {"a", head, "b"}},
      {"a\n" + std::string(2 * m, 'x'), {"a", head}},  // the last line, without '\n'
  };
  for (const auto& c : cases) {
    dir.write("f", c.input);
    for (const std::size_t size : {std::size_t{1} << 20, std::size_t{1000}}) {
      bool failed = true;
      const auto lines = readLines(dir / "f", size, failed);
      // Compared inside EXPECT_TRUE so that a failure prints sizes, not lines of maxLine bytes.
      EXPECT_TRUE(lines == c.lines) << c.input.size() << " bytes, buffer " << size << ": "
                                    << lines.size() << " lines";
      EXPECT_FALSE(failed);
    }
  }
}

TEST(LineReader, ReadsARangeWithPositionedReads) {
  TempDir dir;
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::string input(std::uniform_int_distribution<int>(0, 300)(rng), 'a');
    for (char& c : input) c = "ab\n\0"[std::uniform_int_distribution<int>(0, 3)(rng)];
    dir.write("f", input);
    const int fd = ::open((dir / "f").c_str(), O_RDONLY);
    LineReader reader(fd, 0, 0, 4);
    for (int j = 0; j < 4; ++j) {
      // Both limits can be drawn, so empty ranges occur, and a range may begin or end inside a
      // line.
      const std::size_t from = std::uniform_int_distribution<std::size_t>(0, input.size())(rng);
      const std::size_t to = std::uniform_int_distribution<std::size_t>(from, input.size())(rng);
      reader.restart(static_cast<std::int64_t>(from), static_cast<std::int64_t>(to));
      bool failed = true;
      // The range is half open: from 2 to 5 takes bytes 2, 3 and 4.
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
