// Durable file work on real files: atomic replace with its links, modes and refusals, the
// temporary file a dead writer left, path splitting, same-file tests and locks.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>

#include <pthread.h>

#include "io/durable.h"
#include "io/fd.h"
#include "io/lock.h"
#include "support/files.h"

namespace {

int replace(const std::string& path, const std::string& text, std::string* where = nullptr) {
  return io::replaceFile(path, text.data(), text.size(), where);
}

// The lock file at path, opened (invalid when it cannot be).
io::UniqueFd lockFile(const std::string& path) {
  io::UniqueFd fd;
  (void)io::openLockFile(path, fd);
  return fd;
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(Io, PathsSplitAtSlashOnly) {
  const struct {
    const char* path;
    const char* dir;
    const char* temp;
  } cases[] = {
      {"a", ".", ".a.tmp"},
      {"/a", "/", "/.a.tmp"},
      {"d/a", "d", "d/.a.tmp"},
      {"/d/e/a.ddf", "/d/e", "/d/e/.a.ddf.tmp"},
      {"a\\LB_2025.ddf", ".", ".a\\LB_2025.ddf.tmp"},
      {"x:LB_2025.ddf", ".", ".x:LB_2025.ddf.tmp"},
      {"d/x:a\\b", "d", "d/.x:a\\b.tmp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(io::directoryOf(c.path), c.dir) << c.path;
    EXPECT_EQ(io::tempFileFor(c.path), c.temp) << c.path;
  }
}

TEST(Io, ReplaceWritesNewAndExistingFilesKeepingTheirMode) {
  TempDir d;
  const mode_t mask = ::umask(022);
  EXPECT_EQ(replace(d / "new", "one\n"), 0);
  EXPECT_EQ(readFile(d / "new"), "one\n");
  EXPECT_EQ(modeOf(d / "new"), 0644u);
  ::chmod((d / "new").c_str(), 0640);
  EXPECT_EQ(replace(d / "new", "two\n"), 0);
  EXPECT_EQ(readFile(d / "new"), "two\n");
  EXPECT_EQ(modeOf(d / "new"), 0640u);
  ::umask(mask);
  EXPECT_EQ(listDir(d.path()), std::vector<std::string>{"new"});
}

TEST(Io, ASymbolicLinkIsReplacedWhereItPoints) {
  TempDir d;
  makeDir(d / "real");
  writeFile(d / "real/log", "old\n");
  ASSERT_EQ(::symlink("real/log", (d / "log").c_str()), 0);
  ASSERT_EQ(::symlink("real/later", (d / "dangling").c_str()), 0);
  EXPECT_EQ(replace(d / "log", "new\n"), 0);
  EXPECT_EQ(replace(d / "dangling", "made\n"), 0);
  struct stat st;
  ASSERT_EQ(::lstat((d / "log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readFile(d / "real/log"), "new\n");
  EXPECT_EQ(readFile(d / "real/later"), "made\n");
  EXPECT_EQ(listDir(d / "real"), (std::vector<std::string>{"later", "log"}));
}

TEST(Io, AFileThatMayNotBeWrittenIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  TempDir d;
  writeFile(d / "ro", "keep\n");
  ::chmod((d / "ro").c_str(), 0444);
  std::string where;
  EXPECT_EQ(replace(d / "ro", "lost\n", &where), EACCES);
  EXPECT_EQ(where, d / "ro");
  EXPECT_EQ(readFile(d / "ro"), "keep\n");
  EXPECT_EQ(listDir(d.path()), std::vector<std::string>{"ro"});
}

TEST(Io, AFailedReplaceNamesTheFileAndLeavesNothing) {
  TempDir d;
  std::string where;
  EXPECT_EQ(replace(d / "missing/f", "x", &where), ENOENT);
  EXPECT_EQ(where, d / "missing/f");
  EXPECT_EQ(listDir(d.path()), std::vector<std::string>{});
}

// A writer killed between making its temporary file and the rename leaves it; the next
// replace of the same target takes it over, so nothing stays.
TEST(Io, TheTemporaryFileOfADeadWriterIsTakenOver) {
  TempDir d;
  writeFile(d / "f", "old\n");
  writeFile(d / ".f.tmp", "half a wri");
  ::chmod((d / ".f.tmp").c_str(), 0600);
  ::chmod((d / "f").c_str(), 0664);
  EXPECT_EQ(replace(d / "f", "new\n"), 0);
  EXPECT_EQ(readFile(d / "f"), "new\n");
  EXPECT_EQ(modeOf(d / "f"), 0664u);
  EXPECT_EQ(listDir(d.path()), std::vector<std::string>{"f"});
}

// Whoever may write the folder can make the temporary file and hold its lock for ever: the
// replace gives up after tempLockWaitMs, names that file and leaves it to its holder; once the
// lock is let go the next replace takes it over. The replace runs on a thread of its own, so a
// replace that waits for ever fails the test instead of hanging it.
TEST(Io, ATemporaryFileHeldLockedStopsTheReplaceInSeconds) {
  TempDir d;
  writeFile(d / "f", "old\n");
  writeFile(d / ".f.tmp", "planted");
  io::UniqueFd planted(::open((d / ".f.tmp").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(io::tryLock(planted.get()), 0);
  std::string where;
  const auto start = std::chrono::steady_clock::now();
  auto done = std::async(std::launch::async, [&] { return replace(d / "f", "new\n", &where); });
  if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    planted.close();  // lets the replace end, so the test can
    done.wait();
    FAIL() << "the replace waited on the lock of .f.tmp for more than 30 s";
  }
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(done.get(), EWOULDBLOCK);
  EXPECT_EQ(where, d / ".f.tmp");
  EXPECT_GE(waited, io::tempLockWaitMs / 1000.0 - 0.1);
  EXPECT_EQ(dirContents(d.path()), (std::map<std::string, std::string>{{".f.tmp", "planted"}, {"f", "old\n"}}));
  planted.close();
  EXPECT_EQ(replace(d / "f", "new\n"), 0);
  EXPECT_EQ(listDir(d.path()), std::vector<std::string>{"f"});
  EXPECT_EQ(readFile(d / "f"), "new\n");
}

// Inside a folder held open nothing is followed: a link at the name, or whatever stands at
// the temporary file's name, is replaced; a name that is not one component is refused.
TEST(Io, ReplaceInAFolderHeldFollowsNoLink) {
  TempDir d;
  makeDir(d / "in");
  writeFile(d / "outside", "kept\n");
  ASSERT_EQ(::symlink("../outside", (d / "in/page").c_str()), 0);
  ASSERT_EQ(::symlink("../made", (d / "in/.page.tmp").c_str()), 0);
  ASSERT_EQ(::mkfifo((d / "in/.other.tmp").c_str(), 0600), 0);
  makeDir(d / "in/folder");
  const io::UniqueFd dir(::open((d / "in").c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(dir.ok());
  const std::string text = "new\n";
  EXPECT_EQ(io::replaceIn(dir.get(), "page", text.data(), text.size()), 0);
  EXPECT_EQ(io::replaceIn(dir.get(), "other", text.data(), text.size()), 0);
  for (const char* bad : {"", ".", "..", "folder/x", "../outside"}) {
    EXPECT_EQ(io::replaceIn(dir.get(), bad, text.data(), text.size()), EINVAL) << bad;
  }
  EXPECT_EQ(io::replaceIn(dir.get(), "folder", text.data(), text.size()), EISDIR);
  struct stat st;
  ASSERT_EQ(::lstat((d / "in/page").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(dirContents(d.path()), (std::map<std::string, std::string>{
                                       {"in/", ""}, {"in/folder/", ""}, {"in/other", "new\n"},
                                       {"in/page", "new\n"}, {"outside", "kept\n"}}));
}

TEST(Io, SameFileFollowsLinksAndNeedsBothToExist) {
  TempDir d;
  writeFile(d / "a", "x");
  writeFile(d / "b", "x");
  ASSERT_EQ(::link((d / "a").c_str(), (d / "hard").c_str()), 0);
  ASSERT_EQ(::symlink("a", (d / "soft").c_str()), 0);
  const auto same = [](const std::string& x, const std::string& y) {
    bool s = false;
    EXPECT_EQ(io::sameFile(x, y, s), 0) << x << " " << y;
    return s;
  };
  EXPECT_TRUE(same(d / "a", d / "hard"));
  EXPECT_TRUE(same(d / "a", d / "soft"));
  EXPECT_TRUE(same(d / "a", d.path() + "/./a"));
  EXPECT_FALSE(same(d / "a", d / "b"));
  EXPECT_FALSE(same(d / "missing", d / "missing"));
  // A path that cannot be looked at is no answer: its errno, and the path.
  bool s = true;
  std::string failed;
  EXPECT_EQ(io::sameFile(d / "a", d / "a/x", s, &failed), ENOTDIR);
  EXPECT_FALSE(s);
  EXPECT_EQ(failed, d / "a/x");
}

TEST(Io, LocksExcludeOtherOpenFilesAndDieWithTheirHolder) {
  TempDir d;
  io::UniqueFd first = lockFile(d / "set.lock");
  io::UniqueFd second = lockFile(d / "set.lock");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(io::tryLock(first.get()), 0);
  EXPECT_EQ(io::tryLock(second.get()), EWOULDBLOCK);
  EXPECT_EQ(io::lock(second.get(), 30), ETIMEDOUT);
  // A holder that dies drops its lock: a child takes it, and is killed holding it.
  first.close();
  const pid_t child = ::fork();
  if (child == 0) {
    const io::UniqueFd fd = lockFile(d / "set.lock");
    if (io::tryLock(fd.get()) != 0) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  while (io::tryLock(second.get()) == 0) {  // until the child holds it
    io::unlock(second.get());
    ::usleep(1000);
  }
  ::kill(child, SIGKILL);
  int ws;
  ::waitpid(child, &ws, 0);
  EXPECT_EQ(io::lock(second.get(), 5000), 0);
  EXPECT_EQ(readFile(d / "set.lock"), "");
}

TEST(Io, ALockFileThatMayNotBeWrittenStillLocks) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  TempDir d;
  writeFile(d / "set.lock", "");
  ::chmod((d / "set.lock").c_str(), 0444);
  io::UniqueFd fd = lockFile(d / "set.lock");
  ASSERT_TRUE(fd.ok());
  EXPECT_EQ(io::tryLock(fd.get()), 0);
  ::chmod(d.path().c_str(), 0555);
  io::UniqueFd other;
  EXPECT_EQ(io::openLockFile(d / "other.lock", other), EACCES);
  EXPECT_FALSE(other.ok());
  ::chmod(d.path().c_str(), 0755);
}

}  // namespace

// The question ddf check asks: held or not, since when, and nothing made or changed.
TEST(Io, ProbeLockTellsHeldAndSinceWhenWithoutMakingTheFile) {
  TempDir dir;
  const std::string path = dir / "set.lock";
  bool held = true;
  double taken = -1;
  EXPECT_EQ(io::probeLock(path, held, taken), ENOENT);
  EXPECT_FALSE(held);
  EXPECT_FALSE(exists(path));

  const io::UniqueFd held_ = lockFile(path);
  const int holder = held_.get();
  ASSERT_GE(holder, 0);
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::futimens(holder, old), 0);
  EXPECT_EQ(io::probeLock(path, held, taken), 0);
  EXPECT_FALSE(held) << "nobody holds it yet";

  ASSERT_EQ(io::tryLock(holder), 0);
  EXPECT_EQ(io::probeLock(path, held, taken), 0);
  EXPECT_TRUE(held);
  EXPECT_EQ(taken, 1000000000.0) << "the time stays the holder's";
  io::markTaken(holder);
  EXPECT_EQ(io::probeLock(path, held, taken), 0);
  EXPECT_GT(taken, 1000000000.0 + 1e8) << "markTaken stamps now";

  // The probe let its shared lock go: the holder can let go and another take it at once.
  io::unlock(holder);
  const io::UniqueFd other = lockFile(path);
  EXPECT_EQ(io::tryLock(other.get()), 0);
  EXPECT_EQ(readFile(path), "") << "no byte written";
}

namespace {

void onSignal(int) {}

// Interrupts a blocking call of the calling thread once, shortly after it starts, with a
// signal whose handler does not restart it (the call sees EINTR), then runs feed.
template <class Call, class Feed>
auto interrupted(Call call, Feed feed) {
  struct sigaction sa = {};
  sa.sa_handler = onSignal;  // no SA_RESTART
  struct sigaction old;
  ::sigaction(SIGUSR1, &sa, &old);
  const pthread_t me = ::pthread_self();
  std::thread other([&] {
    ::usleep(30000);
    ::pthread_kill(me, SIGUSR1);
    ::usleep(30000);
    feed();
  });
  const auto r = call();
  other.join();
  ::sigaction(SIGUSR1, &old, nullptr);
  return r;
}

}  // namespace

TEST(Io, ReadsGoOnAfterASignal) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  char got[4] = {};
  std::size_t n = 0;
  EXPECT_EQ(interrupted([&] { return io::readSome(p[0], got, sizeof got, n); },
                        [&] { (void)!::write(p[1], "abc", 3); }),
            0);
  EXPECT_EQ(n, 3u);
  EXPECT_STREQ(got, "abc");
  ::close(p[0]);
  ::close(p[1]);
}

TEST(Io, PositionedReadsAndWritesLeaveTheFilePositionAlone) {
  TempDir d;
  writeFile(d / "f", "0123456789");
  io::UniqueFd fd(::open((d / "f").c_str(), O_RDWR));
  ASSERT_TRUE(fd.ok());
  ASSERT_EQ(::lseek(fd.get(), 2, SEEK_SET), 2);
  EXPECT_EQ(io::writeAllAt(fd.get(), "AB", 2, 7), 0);
  EXPECT_EQ(io::writeAllAt(fd.get(), "CD", 2, 12), 0);  // past the end: a hole of zeros
  char buf[16] = {};
  std::size_t n = 99;
  EXPECT_EQ(io::readAt(fd.get(), buf, 4, 6, n), 0);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, 4), "6AB9");
  EXPECT_EQ(io::readAt(fd.get(), buf, 16, 10, n), 0);  // fewer only where the file ends
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, 4), std::string("\0\0CD", 4));
  EXPECT_EQ(io::readSomeAt(fd.get(), buf, 4, 14, n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 2);
  EXPECT_EQ(io::readSome(fd.get(), buf, 3, n), 0);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::string(buf, 3), "234");
  EXPECT_EQ(io::writeAllAt(fd.get(), "x", 1, -1), EINVAL);
  EXPECT_EQ(io::readAt(-1, buf, 1, 0, n), EBADF);
  EXPECT_EQ(readFile(d / "f"), std::string("0123456AB9\0\0CD", 14));
}
