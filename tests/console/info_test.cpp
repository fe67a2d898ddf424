#include "console/info.h"

#include <gtest/gtest.h>

namespace {

TEST(Info, FiveLinesNoFinalLineEnd) {
  const std::string rule(42, '-');
  EXPECT_EQ(Info(std::string("1.1"), std::string("2026-01-02"), std::string("someone")),
            rule + "\ntarvimox, v. 1.1, " + OwnerNotice +
                "\nLast modification: 2026-01-02\nAuthor: someone\n" + rule);
}

TEST(Info, ArgumentsUseDefaultStreamFormatting) {
  const std::string rule(42, '-');
  EXPECT_EQ(Info(2.5, 1234567.0, -3.0),
            rule + "\ntarvimox, v. 2.5, " + OwnerNotice +
                "\nLast modification: 1.23457e+06\nAuthor: -3\n" + rule);
}

}  // namespace
