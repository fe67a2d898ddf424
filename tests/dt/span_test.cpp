#include <gtest/gtest.h>
#include "dts.h"
TEST(Span, Placeholder) { EXPECT_EQ(DT::time("1s").get(), "1s"); }
