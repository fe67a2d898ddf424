// Opening beneath a folder: the kernel's resolution and the component walk give the same
// outcome for every shape of path, and what would leave is refused with nothing made outside.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "io/beneath.h"
#include "faults.h"
#include "io/durable.h"
#include "support/files.h"

namespace {

// Every entry below dir by relative path: a file's bytes, a folder's "/", a link's "-> TEXT"
// (never followed).
void treeOf(const std::string& dir, const std::string& rel, std::map<std::string, std::string>& out) {
  for (const std::string& n : listDir(dir + "/" + rel)) {
    const std::string r = rel.empty() ? n : rel + "/" + n, p = dir + "/" + r;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char text[4096];
      const ssize_t k = ::readlink(p.c_str(), text, sizeof text);
      out[r] = "-> " + std::string(text, k > 0 ? static_cast<std::size_t>(k) : 0);
    } else if (S_ISDIR(st.st_mode)) {
      out[r] = "/";
      treeOf(dir, r, out);
    } else {
      out[r] = readFile(p);
    }
  }
}

std::map<std::string, std::string> treeOf(const std::string& dir) {
  std::map<std::string, std::string> out;
  treeOf(dir, "", out);
  return out;
}

// The tree every case starts from: set/ with a file, a folder and links of every shape, and
// out/ beside it with the file that nothing may reach.
void plantTree(const TempDir& d) {
  for (const char* f : {"set", "set/sub", "set/sub/deep", "out"}) ::mkdir((d / f).c_str(), 0777);
  writeFile(d / "set/a", "a");
  writeFile(d / "out/victim", "keep");
  const struct {
    const char* text;
    const char* link;
  } links[] = {
      {"a", "set/inside"},           {"../out/victim", "set/up"},  {"../out/made", "set/dangling"},
      {"../a", "set/sub/back"},      {"..", "set/sub/inlink"},     {"../../out", "set/sub/out"},
      {"loop", "set/loop"},          {"made", "set/later"},        {"a/", "set/slashlink"},
      {"sub//deep", "set/dslink"},   {".", "set/dot"},             {"inside", "set/chain"},
      {"sub/deep/..", "set/updown"}, {"sub", "set/dirlink"},       {"sub/", "set/dirslash"},
      {"deep/../../a", "set/sub/via"},
  };
  for (const auto& l : links) ::symlink(l.text, (d / l.link).c_str());
  ::symlink((d / "out/victim").c_str(), (d / "set/absolute").c_str());
  ::symlink((d / "out").c_str(), (d / "set/folder").c_str());
}

// One table for both ways of opening beneath a folder: the kernel's (openat2 with
// RESOLVE_BENEATH) and the component walk must each give the errno of the table and leave the
// tree as the table says, for every shape of path: trailing and repeated slashes, "." and
// ".." components, links inside, up, out, absolute, dangling, looping, ending in a slash.
// Where the kernel has no openat2 (memcheck) both ways walk, and the table still holds; so it
// does where openat2 keeps answering EAGAIN, as it does for a path with ".." while files are
// renamed anywhere on the system.
TEST(Beneath, KernelAndWalkGiveTheTablesOutcome) {
  constexpr int rw = O_RDWR | O_CREAT, ro = O_RDONLY, path = O_PATH, excl = O_RDWR | O_CREAT | O_EXCL;
  const struct {
    const char* rel;
    int flags;
    int want;           // 0: opens; else the errno
    const char* made;   // the file the open makes beneath set/, or ""
  } cases[] = {
      {"a", rw, 0, ""},
      {"sub/new", rw, 0, "sub/new"},
      {"./sub/../a", rw, 0, ""},
      {"inside", rw, 0, ""},
      {"sub/back", rw, 0, ""},  // a link whose ".." stays inside
      {"sub/inlink/x", rw, 0, "x"},
      {"up", rw, EXDEV, ""},
      {"absolute", rw, EXDEV, ""},
      {"dangling", rw, EXDEV, ""},
      {"folder/made", rw, EXDEV, ""},
      {"sub/out/made", rw, EXDEV, ""},
      {"../out/made", rw, EXDEV, ""},
      {"/etc/passwd", rw, EXDEV, ""},
      {"missing/x", rw, ENOENT, ""},
      {"a/x", rw, ENOTDIR, ""},
      {"loop", rw, ELOOP, ""},
      {"later", rw, 0, "made"},  // a dangling link inside makes its target
      // Slashes after the last name ask for a folder.
      {"a/", rw, EISDIR, ""},  // a data file name "X_2025.1/": nothing written
      {"a/", ro, ENOTDIR, ""},
      {"a/", path, ENOTDIR, ""},
      {"new/", rw, EISDIR, ""},
      {"new/", ro, ENOENT, ""},
      {"sub/", ro, 0, ""},
      {"sub/", rw, EISDIR, ""},
      {"sub/", excl, EISDIR, ""},
      {"a//", ro, ENOTDIR, ""},
      {"inside/", ro, ENOTDIR, ""},
      {"slashlink", ro, ENOTDIR, ""},  // the link's own text ends in a slash
      {"dangling/", rw, EISDIR, ""},
      {"dirlink/", ro | O_NOFOLLOW, 0, ""},  // a slash follows the link all the same
      // Repeated slashes are one.
      {"sub//new", rw, 0, "sub/new"},  // a data file name "d//e///X_2025.1": written
      {"sub///deep//new", rw, 0, "sub/deep/new"},
      {"dslink", ro, 0, ""},
      {"dslink/", rw, EISDIR, ""},
      {"sub/deep//..//../a", rw, 0, ""},
      {".//a", ro, 0, ""},
      // "." and "..", and links among them.
      {".", ro, 0, ""},
      {"..", ro, EXDEV, ""},
      {"sub/..", ro, 0, ""},
      {"a/.", ro, ENOTDIR, ""},
      {"a/..", ro, ENOTDIR, ""},
      {"dot/a", ro, 0, ""},
      {"dot/..", ro, EXDEV, ""},
      {"dirlink/../a", ro, 0, ""},  // ".." of the folder the link led to
      {"updown/back", ro, 0, ""},  // sub/deep/.. is sub
      {"sub/via", ro, 0, ""},
      {"sub/inlink/sub/inlink/a", ro, 0, ""},
      {"chain", ro, 0, ""},
      {"", ro, ENOENT, ""},
      // The caller's O_NOFOLLOW, O_DIRECTORY and O_EXCL on the last name.
      {"inside", ro | O_NOFOLLOW, ELOOP, ""},
      {"absolute", path | O_NOFOLLOW, 0, ""},  // the link itself, never its target
      {"loop", path | O_NOFOLLOW, 0, ""},
      {"dirlink", ro | O_DIRECTORY, 0, ""},
      {"a", ro | O_DIRECTORY, ENOTDIR, ""},
      {"dangling", ro | O_DIRECTORY, EXDEV, ""},
      {"inside", excl, EEXIST, ""},
      {"new", excl, 0, "new"},
  };
  const struct {
    const char* name;
    bool kernel;
    const char* plan;  // of the fault injector, or null
  } ways[] = {{"kernel", true, nullptr}, {"walk", false, nullptr}, {"kernel, EAGAIN", true, "eagain@openat2"}};
  for (const auto& c : cases) {
    for (const auto& way : ways) {
      TempDir d;
      plantTree(d);
      const auto before = treeOf(d.path());
      io::UniqueFd fd;
      faults::Plan plan;
      if (way.plan != nullptr) {
        ASSERT_TRUE(faults::parse(way.plan, plan));
        faults::install(&plan);
      }
      const int got = io::openBeneath(d / "set", c.rel, c.flags | O_CLOEXEC, 0644, fd, way.kernel);
      if (way.plan != nullptr) faults::uninstall();
      const std::string what =
          std::string("\"") + c.rel + "\" flags " + std::to_string(c.flags) + " (" + way.name + ")";
      EXPECT_EQ(fd.ok(), got == 0) << what;
      EXPECT_EQ(got, c.want) << what << ": " << std::strerror(got);
      auto after = treeOf(d.path());
      if (*c.made) {
        EXPECT_EQ(after.count(std::string("set/") + c.made), 1u) << what;
        after.erase(std::string("set/") + c.made);
      }
      EXPECT_EQ(after, before) << what << ": nothing else is made or changed, outside above all";
    }
  }
}

TEST(Beneath, PartBeneathIsWhatFollowsTheRoot) {
  TempDir d;
  EXPECT_EQ(io::partBeneath(d / "set/a", d / "set"), "a");
  EXPECT_EQ(io::partBeneath("x/y", "."), "x/y");
  EXPECT_EQ(io::partBeneath("/a", "/"), "a");
  EXPECT_EQ(io::partBeneath("/elsewhere/a", d / "set"), "");
}

// Temporary names beside a file stay within NAME_MAX, one per name.
TEST(Beneath, HiddenSiblingsFitAFileName) {
  const std::string longName(255, 'n');
  const std::string a = io::hiddenSibling("dir/" + longName, ".tmp");
  const std::string b = io::hiddenSibling("dir/" + longName.substr(1) + "m", ".tmp");
  EXPECT_EQ(a.size(), 4u + 255u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
  EXPECT_EQ(io::hiddenSibling("dir/dt.log", ".tmp"), "dir/.dt.log.tmp");
  TempDir d;
  const std::string target = d / std::string(253, 'x');
  const std::string text = "line\n";
  EXPECT_EQ(io::replaceFile(target, text.data(), text.size()), 0);
  EXPECT_EQ(readFile(target), text);
}

}  // namespace
