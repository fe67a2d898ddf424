// Opening beneath a folder: the kernel's resolution and the component walk give the same
// outcome for what stays inside, and what would leave is refused with nothing made outside.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "io/beneath.h"
#include "io/durable.h"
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
  ::symlink("../a", (d / "set/sub/back").c_str());
  ::symlink("..", (d / "set/sub/inlink").c_str());
  ::symlink("../../out", (d / "set/sub/out").c_str());
  ::symlink("loop", (d / "set/loop").c_str());
  const struct {
    const char* rel;
    int want;  // 0: opens; else the errno
  } cases[] = {
      {"a", 0},
      {"sub/new", 0},
      {"./sub/../a", 0},
      {"inside", 0},
      {"sub/back", 0},  // a link whose ".." stays inside
      {"sub/inlink/x", 0},
      {"up", EXDEV},
      {"absolute", EXDEV},
      {"dangling", EXDEV},
      {"folder/made", EXDEV},
      {"sub/out/made", EXDEV},
      {"../out/made", EXDEV},
      {"/etc/passwd", EXDEV},
      {"missing/x", ENOENT},
      {"a/x", ENOTDIR},
      {"loop", ELOOP},
  };
  for (bool kernel : {true, false}) {
    for (const auto& c : cases) {
      const int want = c.want;
      io::UniqueFd fd;
      const int got = io::openBeneath(d / "set", c.rel, O_RDWR | O_CREAT | O_CLOEXEC, 0644, fd, kernel);
      EXPECT_EQ(fd.ok(), got == 0);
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
