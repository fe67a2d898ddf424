// ddf report writes its pages into -o DIR and nowhere else: a symbolic link that someone who
// may write the folder planted at a page's name, or at the name of its temporary file, is
// replaced by the page, never followed; a page there is replaced by a rename, never rewritten
// in place. Run as root (a root cron job over a folder a web user owns) and as another user.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "run_helpers.h"

namespace {

constexpr int nobody = 65534;

bool isRegular(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void chownTree(const std::string& path, int uid) {
  ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    for (const std::string& n : listDir(path)) chownTree(path + "/" + n, uid);
  }
}

// The station LB, a report folder www with the plants of its writer, and outside it the files
// they point at, which the writer could change itself. uid: the user that runs ddf report and
// owns www and outside (-1: the caller, who owns them anyway).
void reportIntoAPlantedFolder(int uid) {
  TempDir t;
  ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
  const ProcessResult made =
      ddfRun({"create", t / "LB_2026", "--year", "2026", "--channels", "1", "--sampling", "1h"});
  ASSERT_EQ(made.status, 0) << made.err;
  makeDir(t / "www");
  makeDir(t / "outside");
  writeFile(t / "outside/victim.conf", "secret\n");
  writeFile(t / "outside/old", "an old page\n");
  ASSERT_EQ(::symlink("../outside/victim.conf", (t / "www/index.html").c_str()), 0);
  ASSERT_EQ(::symlink("../outside/new", (t / "www/LB.html").c_str()), 0);
  ASSERT_EQ(::symlink("../outside/temp", (t / "www/.index.html.tmp").c_str()), 0);
  ASSERT_EQ(::mkfifo((t / "www/.LB.html.tmp").c_str(), 0666), 0);
  ASSERT_EQ(::link((t / "outside/old").c_str(), (t / "www/old.html").c_str()), 0);
  if (uid >= 0) {
    chownTree(t / "www", uid);
    chownTree(t / "outside", uid);
  }
  ProcessOptions o;
  o.uid = uid;
  const std::vector<std::string> report = {"report", t / "LB", "--now", "2026-03-01T00:00:00", "-o"};
  std::vector<std::string> args = report;
  args.push_back(t / "www");
  ProcessResult r = runProcess(DDF_BINARY, args, o);
  EXPECT_EQ(r.status, 2) << r.out << r.err;  // CRITICAL: no sample in the window
  EXPECT_EQ(r.err, "");
  for (const std::string page : {"www/index.html", "www/LB.html"}) {
    EXPECT_TRUE(isRegular(t / page)) << page;
    EXPECT_EQ(readFile(t / page).substr(0, 15), "<!DOCTYPE html>") << page;
  }
  EXPECT_EQ(listDir(t / "www"), (std::vector<std::string>{"LB.html", "index.html", "old.html"}));
  EXPECT_EQ(dirContents(t / "outside"),
            (std::map<std::string, std::string>{{"old", "an old page\n"}, {"victim.conf", "secret\n"}}));

  // A page that is there is replaced by a rename: its other name keeps the old bytes.
  ASSERT_EQ(::unlink((t / "www/index.html").c_str()), 0);
  ASSERT_EQ(::link((t / "outside/old").c_str(), (t / "www/index.html").c_str()), 0);
  r = runProcess(DDF_BINARY, args, o);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(readFile(t / "outside/old"), "an old page\n");
  EXPECT_EQ(readFile(t / "www/index.html").substr(0, 15), "<!DOCTYPE html>");

  // DIR given as a link is the folder it names; one that is a file is refused.
  ASSERT_EQ(::symlink("www", (t / "pages").c_str()), 0);
  ASSERT_EQ(::unlink((t / "www/LB.html").c_str()), 0);
  args.back() = t / "pages";
  if (uid >= 0) {
    ASSERT_EQ(::lchown((t / "pages").c_str(), uid, uid), 0);
  }
  r = runProcess(DDF_BINARY, args, o);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_TRUE(isRegular(t / "www/LB.html"));
  args.back() = t / "outside/old";
  r = runProcess(DDF_BINARY, args, o);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "ddf report: cannot make the folder '" + t / "outside/old" + "': Not a directory\n");
  EXPECT_EQ(readFile(t / "outside/old"), "an old page\n");
}

TEST(ReportFolder, PlantedLinksAreReplacedNeverFollowedAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "not run as root: the report as root is not tried";
  reportIntoAPlantedFolder(-1);
}

TEST(ReportFolder, PlantedLinksAreReplacedNeverFollowedAsAnotherUser) {
  if (::geteuid() != 0) {
    reportIntoAPlantedFolder(-1);  // the caller is the other user
    return;
  }
  ProcessOptions o;
  o.uid = nobody;
  const ProcessResult probe = runProcess(DDF_BINARY, {"--version"}, o);
  if (probe.status != 0) {
    GTEST_SKIP() << "ddf cannot be run as uid " << nobody << " here (exit " << probe.status
                 << "): the report as another user is not tried";
  }
  reportIntoAPlantedFolder(nobody);
}

}  // namespace
