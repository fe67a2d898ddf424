// Opening beneath a folder: the kernel's resolution and the component walk agree on what
// stays inside, and what would leave is refused with nothing made outside.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "beneath.h"
#include "durable.h"
#include "support/files.h"

namespace {

TEST(Beneath, WhatStaysInsideOpensAndWhatLeavesIsRefused) {
  TempDir d;
  ::mkdir((d / "set").c_str(), 0777);
  ::mkdir((d / "set/sub").c_str(), 0777);
  ::mkdir((d / "out").c_str(), 0777);
  writeFile(d / "set/a", "a");
  writeFile(d / "out/victim", "keep");
  ::symlink("a", (d / "set/inside").c_str());
  ::symlink("../out/victim", (d / "set/up").c_str());
  ::symlink((d / "out/victim").c_str(), (d / "set/absolute").c_str());
  ::symlink("../out/made", (d / "set/dangling").c_str());
  ::symlink((d / "out").c_str(), (d / "set/folder").c_str());
  const struct {
    const char* rel;
    int kernel;  // 0: opens; else the errno
    int walk;    // the walk refuses every link
  } cases[] = {
      {"a", 0, 0},
      {"sub/new", 0, 0},
      {"./sub/../a", 0, EXDEV},  // the kernel takes ".." inside the folder; the walk none
      {"inside", 0, EXDEV},
      {"up", EXDEV, EXDEV},
      {"absolute", EXDEV, EXDEV},
      {"dangling", EXDEV, EXDEV},
      {"folder/made", EXDEV, EXDEV},
      {"../out/made", EXDEV, EXDEV},
      {"/etc/passwd", EXDEV, EXDEV},
      {"missing/x", ENOENT, ENOENT},
  };
  for (bool kernel : {true, false}) {
    for (const auto& c : cases) {
      const int want = kernel ? c.kernel : c.walk;
      const int fd = io::openBeneath(d / "set", c.rel, O_RDWR | O_CREAT | O_CLOEXEC, 0644, kernel);
      const int got = fd >= 0 ? 0 : errno;
      if (fd >= 0) ::close(fd);
      EXPECT_EQ(got, want) << c.rel << (kernel ? " (kernel)" : " (walk)");
    }
  }
  EXPECT_EQ(readFile(d / "out/victim"), "keep");
  EXPECT_EQ(listDir(d / "out"), std::vector<std::string>{"victim"});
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
