// Memory that runs short: the reader's room is bounded by the read budget, and an allocation
// that fails ends the run with one line naming what could not be held, exit status 1, and no
// data set touched. The converter runs under RLIMIT_AS (not in the sanitizer build, whose
// shadow memory needs far more address space than any such limit leaves).
#include <gtest/gtest.h>
#include <unistd.h>

#include "harness.h"
#include "station.h"

namespace hardening {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

constexpr long limit = 64L << 20;  // address space: far below the reader's first room

struct Case {
  const char* name;
  std::string firstLine;  // then the file is made 512 MiB long, a hole of zero bytes
  std::string message;    // the first line of standard error
};

TEST(Memory, ShortOfMemoryTheRunStopsWithAMessage) {
  if (sanitized) GTEST_SKIP() << "the sanitizer build cannot run under an address-space limit";
  const Case cases[] = {
      // The first line is 4 MiB of zero bytes: no sample, found at once, in little memory.
      {"NoSampleAtAll", "", "Time reading error! Line: 1\n"},
      // One sample, then the hole: the size promises millions of samples, more than the read
      // budget holds, so the file is checked in blocks within it and the hole is line 2.
      {"ASampleThenAHole", "2025-03-05T00:00:00.000,G,1.00V,2.00V\n",
       "Time reading error! Line: 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Station s(10, 1000);
    writeFile(s.csvPath, c.firstLine);
    ASSERT_EQ(::truncate(s.csvPath.c_str(), 512L << 20), 0);
    std::vector<std::string> args = s.args();
    args[2] = "/dev/null";  // the archive: the hole is not copied to disk
    ProcessOptions o;
    o.addressSpaceLimit = limit;
    o.timeoutUs = 30'000'000;
    const ProcessResult r = runProcess(TARVIMOX_BINARY, args, o);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    // The error and its cause: the hole's first bytes, shown escaped.
    std::string zeros;
    for (int i = 0; i < 38; ++i) zeros += "\\0";
    const std::string line = c.firstLine.empty() ? "1" : "2";
    EXPECT_EQ(r.err, c.message + "  " + s.csvPath + ", line " + line + " \"" + zeros +
                         "...\": the time stamp's year is not a number (found \"\\0\\0\\0\\0...\"); "
                         "mend or delete the line, or set TARVIMOX_BAD_LINES=skip to store the "
                         "other lines\n");
    EXPECT_BYTES(s.headerPath, s.headerBefore);
    EXPECT_BYTES(s.dataPath(1), s.dataBefore(1));
    EXPECT_FALSE(exists(s.dtLogPath));
  }
}

}  // namespace
}  // namespace hardening
