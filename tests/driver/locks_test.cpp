// Waiting for locks: a run that finds a lock held says so once, waits, and gives up at its
// limit naming the file; a data set whose lock is held is opened once it is free.
#include "driver/locks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "io/fd.h"
#include "io/lock.h"
#include "support/files.h"

namespace {

const std::string header = "#ddfTXT0[info] file{set}[]";

TEST(LockWait, GivesUpAtItsLimitNamingTheFile) {
  TempDir d;
  io::UniqueFd holder;
  ASSERT_EQ(io::openLockFile(d / "long.csv", holder), 0);
  ASSERT_EQ(io::tryLock(holder.get()), 0);
  io::UniqueFd mine;
  ASSERT_EQ(io::openLockFile(d / "long.csv", mine), 0);
  LockWait wait(60);
  testing::internal::CaptureStderr();
  EXPECT_EQ(wait.lockFile(mine.get(), d / "long.csv"), ETIMEDOUT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Waiting for " + d / "long.csv" + ": another run holds its lock\n"
            "Gave up waiting for " + d / "long.csv" + ": another run still holds its lock after 60 ms\n");
  EXPECT_TRUE(wait.timedOut());

  // The same run's next wait has no time left: it gives up at once.
  writeFile(d / "set.ddf", header);
  io::UniqueFd setHolder;
  ASSERT_EQ(io::openLockFile(ddf::lockPath(d / "set"), setHolder), 0);
  ASSERT_EQ(io::tryLock(setHolder.get()), 0);
  ddf set;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(wait.openDataSet(set, d / "set"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Gave up waiting for " + d / "set.lock"), std::string::npos) << err;
  EXPECT_EQ(set.Status(), 30);
}

TEST(LockWait, ADataSetIsOpenedOnceItsLockIsFree) {
  TempDir d;
  writeFile(d / "set.ddf", header);
  io::UniqueFd holder;
  ASSERT_EQ(io::openLockFile(ddf::lockPath(d / "set"), holder), 0);
  ASSERT_EQ(io::tryLock(holder.get()), 0);
  std::thread release([&] {
    ::usleep(50000);
    holder.close();
  });
  LockWait wait;
  ddf set;
  testing::internal::CaptureStderr();
  const bool opened = wait.openDataSet(set, d / "set");
  const std::string err = testing::internal::GetCapturedStderr();
  release.join();
  EXPECT_TRUE(opened) << set.Status();
  EXPECT_FALSE(wait.timedOut());
  EXPECT_EQ(err, "Waiting for " + d / "set.lock" + ": another run holds its lock\n");
  EXPECT_TRUE(set.close());
}

TEST(LockWait, AFreeLockIsTakenWithoutAWord) {
  TempDir d;
  io::UniqueFd fd;
  ASSERT_EQ(io::openLockFile(d / "long.csv", fd), 0);
  LockWait wait;
  testing::internal::CaptureStderr();
  EXPECT_EQ(wait.lockFile(fd.get(), d / "long.csv"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
