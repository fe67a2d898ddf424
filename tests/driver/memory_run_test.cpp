// A latest CSV file larger than the read budget, converted in an address space of the budget
// and a fixed margin: the same files as a run without the limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "expected.h"

namespace {

using namespace expected;

// Valgrind runs every child under itself too, in an address space of its own size.
bool underValgrind() {
  const char* preload = std::getenv("LD_PRELOAD");
  return std::getenv("VALGRIND_LAUNCHER") != nullptr ||
         (preload != nullptr && std::strstr(preload, "vgpreload") != nullptr);
}

TEST(Memory, ALargeFileConvertsInTheBudgetAndAFixedMargin) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#endif
  if (underValgrind()) GTEST_SKIP() << "valgrind needs more address space than the limit";
  constexpr long budget = 256 << 10;
  constexpr long margin = 16 << 20;  // program, libraries, buffers, worker stacks
  // 800 000 two-channel samples: 18 MiB as lists, more than budget and margin together.
  constexpr int samples = 800000;
  std::string csv;
  csv.reserve(std::size_t{samples} * 40);
  for (int i = 0; i < samples; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "2025-03-%02dT%02d:%02d:%02d.250,G,%d.5V,-%dV\n",
                  5 + i / 86400, i / 3600 % 24, i / 60 % 60, i % 60, i % 1000, i % 7);
    csv += line;
  }
  const std::string header =
      "#ddfTXT0\n[info]\n date{5.3.2025 0:0:0}\n sampling{1s}\n file{base_2025}\n"
      "[channel]\n channel{1} length{" + std::to_string(samples) + "} code{f4} file{base_2025.1}\n"
      "[channel]\n channel{2} length{" + std::to_string(samples) + "} code{u2} file{base_2025.2}\n"
      "[]\n";
  auto runIn = [&](const TempDir& dir, const char* budgetText, long limit) {
    dir.write("part.csv", csv);
    dir.write("base_2025.ddf", header);
    ProcessOptions o;
    o.cwd = dir.path();
    o.env = {std::string("TARVIMOX_READ_BUDGET=") + budgetText};
    o.addressSpaceLimit = limit;
    return runProcess(TARVIMOX_BINARY, standardArgs(), o);
  };

  TempDir free, limited, whole;
  const ProcessResult a = runIn(free, "256K", -1);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.err, countMsg(samples));
  const ProcessResult b = runIn(limited, "256K", budget + margin);
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(b.err, a.err);
  EXPECT_TRUE(limited.contents() == free.contents()) << "the files differ";
  // The limit is tight enough to matter: holding every sample does not fit in it.
  const ProcessResult c = runIn(whole, "1G", budget + margin);
  EXPECT_NE(c.status, 0);
}

}  // namespace
