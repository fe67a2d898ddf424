// The table of system calls under the fault injector (tests/support/faults.h): plans read as
// written; every function of io makes an interrupted call again and carries on after a short
// count; a failed call comes back as its errno, and a replace that fails at any of its calls
// leaves the old file or the new one and nothing beside.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "io/beneath.h"
#include "io/durable.h"
#include "faults.h"
#include "io/fd.h"
#include "io/lock.h"
#include "io/paths.h"
#include "support/files.h"

namespace {

// The injector put in with plan for the life of the object (null: counting only).
struct Injected {
  explicit Injected(const char* plan) {
    faults::Plan p;
    if (plan != nullptr) {
      EXPECT_TRUE(faults::parse(plan, p)) << plan;
    }
    faults::install(plan != nullptr ? &p : nullptr);
  }
  ~Injected() { faults::uninstall(); }
};

TEST(Seam, PlansReadAsWritten) {
  const struct {
    const char* text;
    faults::Action action;
    long at;
    const char* name;
    bool every;
  } cases[] = {
      {"eio@7", faults::Action::eio, 7, "", false},
      {"enospc@fsync", faults::Action::enospc, 0, "fsync", true},
      {"eintr@*", faults::Action::eintr, 0, "", true},
      {"short@pwrite#3", faults::Action::cut, 3, "pwrite", false},
      {"kill@renameat", faults::Action::kill, 0, "renameat", true},
      {"enosys@openat2", faults::Action::enosys, 0, "openat2", true},
      {"eperm@openat2#2", faults::Action::eperm, 2, "openat2", false},
      {"eagain@openat2#1", faults::Action::eagain, 1, "openat2", false},
  };
  for (const char* bad : {"eio@0", "eio@-1", "eio@7x", "eio@", "eio", "boom@3", "eio@nosuchcall",
                          "eio@fsync#0", "eio@fsync#"}) {
    faults::Plan p;
    EXPECT_FALSE(faults::parse(bad, p)) << bad;
  }
  std::vector<faults::Plan> plans;
  ASSERT_TRUE(faults::parseAll("short@write#1,enospc@write#2", plans));
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_EQ(plans[1].action, faults::Action::enospc);
  EXPECT_EQ(plans[1].at, 2);
  EXPECT_FALSE(faults::parseAll("eio@3,", plans));
  for (const auto& c : cases) {
    faults::Plan p;
    ASSERT_TRUE(faults::parse(c.text, p)) << c.text;
    EXPECT_EQ(p.action, c.action) << c.text;
    EXPECT_EQ(p.at, c.at) << c.text;
    EXPECT_EQ(p.name, c.name) << c.text;
    EXPECT_EQ(p.every, c.every) << c.text;
  }
}

// Work through every kind of call of io in the folder dir; each step must give 0.
void workload(const std::string& dir) {
  const std::string text = "the new contents of a file, long enough to be cut short a few times\n";
  EXPECT_EQ(io::replaceFile(dir + "/a", text.data(), text.size()), 0);  // new
  EXPECT_EQ(io::replaceFile(dir + "/a", text.data(), 10), 0);           // over an old one
  EXPECT_EQ(io::rewriteInPlace(dir + "/a", text.data(), text.size()), 0);
  EXPECT_EQ(io::makeFolder(dir + "/sub", 0755), 0);
  for (const bool kernel : {true, false}) {
    io::UniqueFd fd;
    const std::string name = kernel ? "sub/k" : "sub/w";
    EXPECT_EQ(io::openBeneath(dir, name, O_RDWR | O_CREAT | O_CLOEXEC, 0644, fd, kernel), 0) << name;
    EXPECT_EQ(io::writeAllAt(fd.get(), text.data(), text.size(), 3), 0);
    char back[128] = {};
    std::size_t got = 0;
    EXPECT_EQ(io::readAt(fd.get(), back, sizeof back, 3, got), 0);
    EXPECT_EQ(std::string(back, got), text);
    EXPECT_EQ(io::truncateFile(fd.get(), 20), 0);
    EXPECT_EQ(io::syncData(fd.get()), 0);
    EXPECT_EQ(fd.close(), 0);
  }
  io::UniqueFd lockFd;
  EXPECT_EQ(io::openLockFile(dir + "/set.lock", lockFd, true), 0);
  EXPECT_EQ(io::tryLock(lockFd.get()), 0);
  bool held = false;
  double taken = 0;
  EXPECT_EQ(io::probeLock(dir + "/set.lock", held, taken), 0);
  io::UniqueFd whole;
  std::string all;
  EXPECT_EQ(io::openFile(dir + "/a", O_RDONLY | O_CLOEXEC, 0, whole), 0);
  EXPECT_EQ(io::readToEnd(whole.get(), all), 0);
  EXPECT_EQ(all, text);
  EXPECT_EQ(::symlink("a", (dir + "/link").c_str()), 0);
  std::string target;
  EXPECT_EQ(io::followLinks(dir + "/link", target), 0);
  EXPECT_EQ(target, dir + "/a");
  bool same = false;
  EXPECT_EQ(io::sameFile(dir + "/link", dir + "/a", same), 0);
  EXPECT_TRUE(same);
  EXPECT_EQ(io::renamePath(dir + "/sub/k", dir + "/sub/moved"), 0);
  EXPECT_EQ(io::removeFile(dir + "/sub/w"), 0);
  std::vector<std::string> names;
  EXPECT_EQ(io::listFolder(dir + "/sub", names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"moved"});
  EXPECT_EQ(io::syncDirectory(dir), 0);
}

TEST(Seam, InterruptedCallsAreMadeAgainAndCutCountsCarriedOn) {
  TempDir plain;
  long calls = 0;
  {
    const Injected counting(nullptr);
    workload(plain.path());
    calls = faults::calls();
  }
  ASSERT_GT(calls, 40);
  for (const char* plan : {"eintr@*", "short@*"}) {
    SCOPED_TRACE(plan);
    TempDir d;
    long made = 0;
    {
      const Injected injected(plan);
      workload(d.path());
      made = faults::calls();
    }
    EXPECT_EQ(d.contents(), plain.contents());
    // Every interrupted call was made once more; every cut one at least once more.
    EXPECT_GT(made, calls + (std::string(plan) == "eintr@*" ? calls / 2 : 5));
  }
}

// A replace over an old file failed at each of its calls in turn: the errno comes back, with
// the target as the file's name, and the old file or the new one is there, nothing beside.
TEST(Seam, EachFailedCallOfAReplaceLeavesTheOldFileOrTheNew) {
  TempDir d;
  const std::string path = d / "f", old = "old\n", neu = "new contents\n";
  long calls = 0;
  writeFile(path, old);
  {
    const Injected counting(nullptr);
    ASSERT_EQ(io::replaceFile(path, neu.data(), neu.size()), 0);
    calls = faults::calls();
  }
  ASSERT_GT(calls, 10);
  for (long n = 1; n <= calls; ++n) {
    writeFile(path, old);
    const std::string plan = "eio@" + std::to_string(n);
    std::string where;
    int e;
    {
      const Injected injected(plan.c_str());
      e = io::replaceFile(path, neu.data(), neu.size(), &where);
    }
    const std::string now = readFile(path);
    EXPECT_TRUE(now == old || now == neu) << plan;
    EXPECT_EQ(listDir(d.path()), std::vector<std::string>{"f"}) << plan;
    if (e == 0) {
      EXPECT_EQ(now, neu) << plan << ": a failure left unreported must change nothing";
    } else {
      EXPECT_EQ(e, EIO) << plan;
      EXPECT_EQ(where, path) << plan;
    }
  }
}

}  // namespace
