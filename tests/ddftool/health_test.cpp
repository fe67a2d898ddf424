// checkHealth of a station whose data set is made anew while it is read: the health says so
// (madeAnew, and ddf check and ddf report read again), whatever the header at its place holds
// by the end, and the sizes it looks at are those of the files it read.
#include <gtest/gtest.h>

#include <functional>

#include "ddf/ddf.h"
#include "ddftool/health.h"
#include "support/files.h"

using namespace ddftool;

namespace {

DT::date at(int day, int hour) {
  const int f[7] = {day, 3, 2025, hour, 0, 0, 0};
  return DT::date(f);
}

// ST_2025 of one channel from 05.03.2025 00:00, 1 s over an hour, every sample 7.
void make(const std::string& name, int code, bool force) {
  iddf h;
  h.init();
  h.setDate(at(5, 0));
  h.setSampling(DT::time(1000000L));
  h.setLength(3600);
  ddf_channel c;
  c.code = code;
  ddf set;
  ASSERT_TRUE(set.createFilled(name, h, {c}, force)) << set.Status();
  const std::vector<double> v(3600, 7.0);
  set.rewrite(1, 3600, v.data(), 0);
  ASSERT_TRUE(set.close());
}

// Runs a step when the reading begins and one after the first block it reads.
struct Steps : SampleSink {
  std::function<void()> atBegin, afterBlock;
  void begin(const iddf&, const Health&) override {
    if (atBegin) atBegin();
  }
  void dataSet(const iddf&, long long, long long) override {}
  void block(const chan&, long long, const double*, int, int) override {
    if (afterBlock) afterBlock();
    afterBlock = nullptr;
  }
};

bool names(const Health& h, const std::string& text) {
  for (const std::string& p : h.problems)
    if (p.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(HealthMadeAnew, TheReadingSaysSoAndTheNextReadIsWhole) {
  TempDir d;
  const std::string name = d / "ST_2025";
  const auto toF4 = [&] { make(name, ddf_code::f4, true); };
  const auto toU2 = [&] { make(name, ddf_code::u2, true); };
  struct Case {
    const char* what;
    std::function<void()> atBegin, afterBlock;
  };
  const Case cases[] = {
      // The read meets the new data set; by the end the header holds the old values again.
      {"made anew before the read, back before the end", toF4, toU2},
      // The window was read from the old files, which the replace has removed since.
      {"made anew after the window was read", nullptr, toF4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make(name, ddf_code::u2, true);
    HealthOptions o;
    o.now = at(5, 1);
    o.days = 1;
    Steps steps;
    steps.atBegin = c.atBegin;
    steps.afterBlock = c.afterBlock;
    const Health h = checkHealth(d / "ST", o, &steps);
    EXPECT_TRUE(h.madeAnew);
    EXPECT_FALSE(names(h, "missing"));
    const Health again = checkHealth(d / "ST", o);
    EXPECT_FALSE(again.madeAnew);
    EXPECT_EQ(again.state, Health::ok);
    for (const std::string& p : again.problems) ADD_FAILURE() << p;
  }
}
