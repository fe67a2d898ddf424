// The small data set that several `ddf` tests read: a fixture made through `ddf create` and the
// library.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ddf/ddf.h"
#include "run_helpers.h"

// A data set of two "u3" channels, six slots of half a second from 05.03.2025 14:07:09.250;
// channel 2 has sensitivity 0.001. Channel 1 holds 5, -7, 100 at slots 1 to 3, channel 2
// holds 12.345, -0.071 at slots 2 and 3; everything else is undefined.
class SmallSet : public ::testing::Test {
 protected:
  void SetUp() override {
    const ProcessResult r = ddfRun({"create", name, "--start", "2025-03-05T14:07:09.250", "--length", "6",
                                    "--channels", "2", "--code", "u3", "--sampling", ".5s"});
    ASSERT_EQ(r.status, 0) << r.err;
    replaceInFile(name + ".ddf", " sensitivity{1}\n", " sensitivity{0.001}\n", 1);
    ddf d;
    ASSERT_TRUE(d.open(name));
    const double a[] = {5, -7, 100};
    const double b[] = {12.345, -0.071};
    EXPECT_EQ(d.rewrite(1, 3, a, 1), 0);
    EXPECT_EQ(d.rewrite(2, 2, b, 2), 0);
    ASSERT_TRUE(d.close());
  }

  TempDir dir;
  const std::string name = dir / "st";
};
