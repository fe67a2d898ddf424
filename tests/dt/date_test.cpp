#include <gtest/gtest.h>
#include "dts.h"
TEST(Date, Placeholder) { EXPECT_FALSE(DT::date().good()); }
