// The data set container: open and create, add and remove, writes, the failed state, close
// forms, and the durable header replace (a failed header write leaves the old header).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "ddf/ddf.h"
#include "fixture.h"

namespace {

// A valid header in a layout of its own, so that any rewrite of it shows.
const std::string handWritten =
    "#ddfTXT0\n[info] version{100} date{1.1.2023 0:0:0} sampling{1s} file{set}\n"
    "[channel] channel{1} code{u2} file{set.1} length{2}\n"
    "[channel] channel{2} code{f4} file{set.2}\n[]\n";

// The header that the writer makes of handWritten with length 2 and the given channel lengths.
std::string written(int length, int len1, int len2) {
  // The fields that handWritten leaves out (name, scale, delay and so on) are spelled out here
  // with their defaults, so each comparison also pins what the reader assumes for a missing field.
  auto section = [](int ch, const char* code, int len) {
    return "[channel]\n offset{0}\n length{" + std::to_string(len) + "}\n channel{" +
           std::to_string(ch) +
           "}\n name{}\n unit{}\n sensitivity{1}\n scale{1}\n base{0}\n rotation{0}\n"
           " delay{0s}\n code{" + code + "}\n comment*{}\n file{set." + std::to_string(ch) +
           "}\n";
  };
  // The [info] length is a parameter of its own because it does not follow the channels: a set
  // opened with length 2 still says 2 after its channels have grown to 4 and 3. The date is the
  // normalised form of 1.1.2023 0:0:0.
  return "#ddfTXT0\n[info]\n version{100}\n date{01.01.2023 00:00:00.000000}\n sampling{1s}\n"
         " length{" + std::to_string(length) +
         "}\n channels{2}\n site{}\n latitude{}\n longitude{}\n height{}\n comment*{}\n"
         " file{set}\n" + section(1, "u2", len1) + section(2, "f4", len2) + "[]\n";
}

// Channel 1 ends with four samples: the one already on disk, index 1 filled as part of the window,
// index 2 filled as the gap before index 3, and the value 1, stored as 0x8000. Channel 2 gets 1
// and 2 at the start, then write appends another 2 at the cursor.
TEST(Container, OpenWriteCloseGivesExactFiles) {
  TempDir d;
  writeFile(d / "set.ddf", handWritten);
  writeFile(d / "set.1", bytes({0x01, 0x02}));  // one sample of two: the window is filled up
  {
    ddf set;
    // The suffix is given in capitals on purpose: open drops it whatever its case, and File()
    // gives the name without it.
    ASSERT_TRUE(set.open(d / "set.DDF"));
    EXPECT_EQ(set.File(), d / "set");
    EXPECT_EQ(set.Mode(), 1);
    EXPECT_EQ(set.Length(), 2);
    const double v[2] = {1, 2};
    EXPECT_EQ(set.rewrite(1, 1, v, 3), 0);
    EXPECT_EQ(set.rewrite(2, 2, v, 0), 0);
    EXPECT_EQ(set.write(2, 1, v + 1), 0);
  }  // the destructor closes
  EXPECT_EQ(readFile(d / "set.ddf"), written(2, 4, 3));
  EXPECT_EQ(readFile(d / "set.1"), bytes({0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80}));
  EXPECT_EQ(readFile(d / "set.2"), bytes({0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00,
                                          0x00, 0x00, 0x40}));
  // The lock file is not deleted when the lock is let go, so it belongs in the listing after a
  // close.
  EXPECT_EQ(listing(d), "set.1 set.2 set.ddf set.lock ");
}

TEST(Container, OpenStatuses) {
  TempDir d;
  struct Case {
    std::string bytes;
    int status;
  };
  // The signature is eight characters long, so substr(8) keeps all that follows it and only the
  // signature differs. The cut at 60 characters falls inside "sampling{1", before the closing
  // brace. Of the last two bad headers, one names another data set than the one opened and the
  // other has a zero sampling interval.
  const Case cases[] = {
      {"", 4},
      {"#ddfBZ20" + handWritten.substr(8), 7},
      {"#ddfTXT1" + handWritten.substr(8), 6},
      {handWritten.substr(0, 60), 18},
      {"#ddfTXT0[info] file{other}[]", 19},
      {"#ddfTXT0[info] file{set} sampling{0s}[]", 20},
      {handWritten, 0},
  };
  for (const Case& c : cases) {
    writeFile(d / "set.ddf", c.bytes);
    ddf set;
    EXPECT_EQ(set.open(d / "set"), c.status == 0);
    EXPECT_EQ(set.Status(), c.status) << c.bytes;
  }
  // A failed open still records the name it was given, and it does not create the header.
  ddf missing;
  EXPECT_FALSE(missing.open(d / "none"));
  EXPECT_EQ(missing.Status(), 3);
  EXPECT_EQ(missing.File(), d / "none");
  EXPECT_FALSE(exists(d / "none.ddf"));
}

// Channel files that a data set open for writing may not have; reading such a header works.
TEST(Container, ChannelFilesThatAreRefusedForWriting) {
  TempDir d;
  std::filesystem::create_directory(d / "sub");
  // 27 is for a name that is the header or another channel's file, also when spelled with "./". 28
  // is for an absolute path or one with a ".." component, even where it leads back inside, as
  // "sub/../set.2" does. A plain subdirectory is accepted, and so is "..set.2", which merely
  // begins with two dots.
  const struct {
    const char* file2;  // channel 2's "file" value
    int status;
  } cases[] = {
      {"set.ddf", 27},  {"set.1", 27},   {"./set.1", 27}, {"../set.2", 28},
      {"sub/../set.2", 28}, {"/tmp/set.2", 28}, {"sub/set.2", 0}, {"..set.2", 0},
  };
  for (const auto& c : cases) {
    std::string h = handWritten;
    // "file{set.2}" is 11 characters, so the whole field is swapped and the rest of the header
    // stays as it is.
    h.replace(h.find("file{set.2}"), 11, std::string("file{") + c.file2 + "}");
    writeFile(d / "set.ddf", h);
    writeFile(d / "set.1", "");
    ddf set;
    EXPECT_EQ(set.open(d / "set"), c.status == 0) << c.file2;
    EXPECT_EQ(set.Status(), c.status) << c.file2;
    iddf read;
    EXPECT_TRUE(read.open(d / "set")) << c.file2;
    // This has to be compared while set is still in scope: where the open succeeded, the
    // destructor writes the header in its own layout. The next round puts the file back.
    EXPECT_EQ(readFile(d / "set.ddf"), h);
  }
}

// Only a regular file holds samples; a FIFO is refused at once, for reading and for writing.
TEST(Container, ADataFileThatIsNotARegularFileIsRefusedAtOnce) {
  TempDir d;
  writeFile(d / "set.ddf", handWritten);
  // Nothing opens the other end of the FIFO, so a plain blocking open for reading only or writing
  // only would wait forever instead of giving a status.
  ASSERT_EQ(::mkfifo((d / "set.1").c_str(), 0644), 0);
  {
    ddf set;
    ASSERT_TRUE(set.open(d / "set"));
    const double v = 1;
    EXPECT_EQ(set.rewrite(1, 1, &v, 0), 29);
  }
  iddf read;
  ASSERT_TRUE(read.open(d / "set"));
  double out[2];
  EXPECT_EQ(read.Chan(0)->read(2, out, 0), 29);
  // The status 29 is a failure of the whole data set, so the destructor above left the header
  // alone.
  EXPECT_EQ(readFile(d / "set.ddf"), handWritten);
  // Nor does a header that is a FIFO hold the open up.
  ASSERT_EQ(::mkfifo((d / "pipe.ddf").c_str(), 0644), 0);
  iddf pipe;
  EXPECT_FALSE(pipe.open(d / "pipe"));
  EXPECT_EQ(pipe.Status(), 3);
  ddf pipeSet;
  EXPECT_FALSE(pipeSet.open(d / "pipe"));
  EXPECT_EQ(pipeSet.Status(), 3);
}

// A data set open for writing holds its lock until it is closed; a second writer is refused
// with 30 (EWOULDBLOCK) meanwhile, and gets in afterwards.
TEST(Container, OneWriterAtATime) {
  TempDir d;
  writeFile(d / "set.ddf", handWritten);
  // Both writers are in one process, so the lock must hold between two objects. A POSIX record
  // lock, which belongs to the process, would let the second one in.
  ddf first, second;
  ASSERT_TRUE(first.open(d / "set"));
  EXPECT_EQ(ddf::lockPath(first.File()), d / "set.lock");
  EXPECT_FALSE(second.open(d / "set"));
  EXPECT_EQ(second.Status(), 30);
  EXPECT_EQ(second.SysError(), EWOULDBLOCK);
  EXPECT_EQ(second.SysErrorFile(), d / "set.lock");
  EXPECT_FALSE(second.create(d / "set"));  // nor may it make the header afresh
  EXPECT_EQ(second.Status(), 30);
  EXPECT_EQ(readFile(d / "set.ddf"), handWritten);
  iddf reader;  // readers take no lock
  EXPECT_TRUE(reader.open(d / "set"));
  ASSERT_TRUE(first.close());
  // The writer that gets the lock stamps the lock file: since when it is held.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  // Both times of the lock file are set far back, so that the later modification time can only
  // come from the second open. The check below asks for a stamp at least 100000000 seconds newer,
  // which any sensible clock passes.
  ASSERT_EQ(::utimensat(AT_FDCWD, (d / "set.lock").c_str(), old, 0), 0);
  EXPECT_TRUE(second.open(d / "set"));
  struct stat st;
  ASSERT_EQ(::stat((d / "set.lock").c_str(), &st), 0);
  EXPECT_GT(st.st_mtim.tv_sec, 1000000000 + 100000000L);
  EXPECT_EQ(st.st_size, 0);
}

TEST(Container, AnAbandonedDataSetKeepsItsHeaderAndLetsTheLockGo) {
  TempDir d;
  writeFile(d / "set.ddf", handWritten);
  struct stat before, after;
  ASSERT_EQ(::stat((d / "set.ddf").c_str(), &before), 0);
  {
    ddf set;
    ASSERT_TRUE(set.open(d / "set"));
    const double v[2] = {1, 2};
    EXPECT_EQ(set.rewrite(2, 2, v, 5), 0);  // the header would now say length 7
    set.abandon();
    EXPECT_EQ(set.Status(), 1);
    EXPECT_EQ(set.Channels(), 0);
    EXPECT_TRUE(set.close());  // closed already: nothing to write
    // This set must be abandoned too, or its destructor would rewrite the header that is compared
    // below.
    ddf other;
    EXPECT_TRUE(other.open(d / "set"));  // the lock is free
    other.abandon();
  }  // nor does the destructor write
  ASSERT_EQ(::stat((d / "set.ddf").c_str(), &after), 0);
  // The inode is compared besides the text, since a header replaced by renaming a temporary file
  // over it would get another one.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(readFile(d / "set.ddf"), handWritten);
  // The samples are not taken back: set.2 was made by the rewrite and stays, while set.1 was never
  // opened.
  EXPECT_EQ(listing(d), "set.2 set.ddf set.lock ");
}

TEST(Container, ACleanOpenAndCloseRewritesTheHeaderInTheWritersForm) {
  TempDir d;
  writeFile(d / "set.ddf", handWritten);
  ddf set;
  ASSERT_TRUE(set.open(d / "set"));
  EXPECT_TRUE(set.close());
  EXPECT_EQ(set.Status(), 1);
  // The lengths are those of handWritten, where channel 2 gives none and so counts as 0; only the
  // layout changes.
  EXPECT_EQ(readFile(d / "set.ddf"), written(2, 2, 0));
  EXPECT_EQ(listing(d), "set.ddf set.lock ") << "data files open only at a write";
  // The hand-made layout is put back so that a second header write would show.
  writeFile(d / "set.ddf", handWritten);
  EXPECT_TRUE(set.close()) << "closing a closed data set does nothing";
  EXPECT_EQ(readFile(d / "set.ddf"), handWritten);
}

TEST(Container, OtherFormsAreRefusedAndNothingIsWritten) {
  TempDir d;
  // Form 1 has a status of its own, 5, while the other values tried here, 2 and -1, share 6.
  for (const auto& [form, status] : {std::pair{1, 5}, std::pair{2, 6}, std::pair{-1, 6}}) {
    writeFile(d / "set.ddf", handWritten);
    {
      ddf set;
      ASSERT_TRUE(set.open(d / "set"));
      const double v = 1;
      EXPECT_EQ(set.rewrite(1, 1, &v, 0), 0);
      EXPECT_FALSE(set.close(form));
      EXPECT_EQ(set.Status(), status);
    }
    // The destructor has run by now as well, so this also shows that it does not make up for the
    // refused close by writing the header in the default form.
    EXPECT_EQ(readFile(d / "set.ddf"), handWritten) << form;
    EXPECT_EQ(readFile(d / "set.1"), bytes({0x00, 0x80, 0xFF, 0xFF})) << "samples still flushed";
  }
}

// A positive status sticks. After the call for channel 7, which does not exist, even calls for
// channel 1 give 2 and touch nothing, so set.1 is never created and close does not write the
// header.
TEST(Container, AMissingChannelFailsTheDataSetForGood) {
  TempDir d;
  writeFile(d / "set.ddf", handWritten);
  {
    ddf set;
    ASSERT_TRUE(set.open(d / "set"));
    const double v = 1;
    EXPECT_EQ(set.rewrite(7, 1, &v, 0), 2);
    EXPECT_EQ(set.rewrite(1, 1, &v, 0), 2);
    EXPECT_EQ(set.write(1, 1, &v), 2);
    EXPECT_EQ(set.add(9, 0, 0), nullptr);
    EXPECT_FALSE(set.remove(1));
    EXPECT_EQ(set.Channels(), 2);
    EXPECT_FALSE(set.close());
    EXPECT_EQ(set.Status(), 2);
    iddf other;
    EXPECT_FALSE(set.create(d / "new", other, false));
    EXPECT_EQ(set.Status(), 16) << "the previous data set did not close";
  }
  EXPECT_EQ(readFile(d / "set.ddf"), handWritten);
  EXPECT_FALSE(exists(d / "set.1"));
  EXPECT_FALSE(exists(d / "new.ddf"));
}

// The first failure is kept for the whole data set: channel 2 could open its file, yet its rewrite
// gives 9 as well and set.2 is never made.
TEST(Container, AChannelThatCannotOpenItsFileFailsTheDataSet) {
  TempDir d;
  std::filesystem::create_directory(d / "set.1");  // a directory where the data file should be
  writeFile(d / "set.ddf", handWritten);
  {
    ddf set;
    ASSERT_TRUE(set.open(d / "set"));
    const double v = 1;
    EXPECT_EQ(set.rewrite(1, 1, &v, 0), 9);
    EXPECT_EQ(set.rewrite(2, 1, &v, 0), 9);
  }
  EXPECT_EQ(readFile(d / "set.ddf"), handWritten);
  EXPECT_FALSE(exists(d / "set.2"));
}

TEST(Container, CreateNamesAndWritesTheHeaderOnlyAtClose) {
  TempDir d;
  ddf set;
  ASSERT_TRUE(set.create(d / "x.ddf"));
  // Unlike open, create keeps a ".ddf" in the given name as part of it, so the header becomes
  // x.ddf.ddf.
  EXPECT_EQ(set.File(), d / "x.ddf");
  EXPECT_FALSE(exists(d / "x.ddf.ddf")) << "nothing on disk before close";
  EXPECT_EQ(set.Mode(), 2);
  EXPECT_EQ(set.Length(), 0);
  EXPECT_TRUE(set.close());
  EXPECT_EQ(readFile(d / "x.ddf.ddf").substr(0, 16), "#ddfTXT0\n[info]\n");
  // Although the header is written only at close, a place where it could not be written is
  // reported by create itself.
  EXPECT_FALSE(set.create(d / "missing/x"));
  EXPECT_EQ(set.Status(), 16);
  makeDir(d / "dir.ddf");
  EXPECT_FALSE(set.create(d / "dir")) << "a header that is a directory cannot be replaced";
  EXPECT_EQ(set.Status(), 16);
}

TEST(Container, CreateOverAnExistingHeaderKeepsItUntilClose) {
  TempDir d;
  writeFile(d / "set.ddf", handWritten);
  {
    ddf set;
    ASSERT_TRUE(set.create(d / "set"));
    EXPECT_EQ(readFile(d / "set.ddf"), handWritten);
    // A stop before close: the channels go without the header being written.
    set.add(1, ddf_code::u2, 0);
    const double v = 1;
    set.rewrite(9, 1, &v, 0);  // no channel 9: the data set fails
  }
  EXPECT_EQ(readFile(d / "set.ddf"), handWritten) << "the old header stays whole";
  ddf set;
  ASSERT_TRUE(set.create(d / "set"));
  // With no failure in between, this close does replace the header: reading it back gives no
  // channels where handWritten had two.
  EXPECT_TRUE(set.close());
  EXPECT_EQ(iddf(d / "set").Channels(), 0) << "replaced at close";
}

TEST(Container, CreateWithStartSamplingAndLength) {
  TempDir d;
  // The array starts with day, month and year, as the header text below shows. The interval of
  // 500000 is in microseconds and is written as .5s.
  const int f[7] = {5, 3, 2025, 0, 0, 0, 0};
  {
    ddf set;
    ASSERT_TRUE(set.create(d / "set", DT::date(f), DT::time(500000L), 7));
    EXPECT_NE(set.add(1, ddf_code::u3, 0), nullptr);
    EXPECT_EQ(set.Length(), 7);
  }
  const std::string h = readFile(d / "set.ddf");
  EXPECT_NE(h.find(" date{05.03.2025 00:00:00.000000}\n sampling{.5s}\n length{7}\n"),
            std::string::npos)
      << h;
  ddf bad;
  EXPECT_FALSE(bad.create(d / "missing/set", DT::date(f), DT::time(500000L), 7));
  EXPECT_EQ(bad.Status(), 16);
}

TEST(Container, CreateFromATemplate) {
  TempDir d;
  writeFile(d / "set.ddf", handWritten);
  // Six old bytes, more than the test writes, so that leftovers would show if the file were not
  // emptied.
  writeFile(d / "new.1", bytes({1, 2, 3, 4, 5, 6}));
  {
    ddf set;
    ASSERT_TRUE(set.create(d / "new", d / "set", true));
    EXPECT_EQ(set.Length(), 2) << "the template's length";
    ASSERT_EQ(set.Channels(), 2);
    EXPECT_EQ(set.Chan(0)->Channel(), 1);
    EXPECT_EQ(set.Chan(0)->Code(), 0);
    EXPECT_EQ(set.Chan(1)->Code(), 3);
    EXPECT_EQ(set.Chan(1)->Samples(), 0);
    EXPECT_EQ(set.Chan(0)->Path(), d / "new.1");
    EXPECT_EQ(set.Chan(0)->Mode(), 2);
    EXPECT_EQ(set.Date().getstr(0), "01.01.2023 00:00:00");
    const double v = 0;
    EXPECT_EQ(set.rewrite(1, 1, &v, 1), 0);  // the data file is emptied at the first write
  }
  // Index 0 is filled with the undefined word, and the value 0 at index 1 is stored as 32767, the
  // bytes FF 7F.
  EXPECT_EQ(readFile(d / "new.1"), bytes({0xFF, 0xFF, 0xFF, 0x7F}));
  EXPECT_FALSE(exists(d / "new.2"));
  // Channel 1 is back at length 2 through the filled sample and the written one. The closing brace
  // in "file{set}" keeps that search from matching the channels' file names.
  std::string expect = written(2, 2, 0);
  expect.replace(expect.find("file{set}"), 9, "file{new}");
  expect.replace(expect.find("file{set.1}"), 11, "file{new.1}");
  expect.replace(expect.find("file{set.2}"), 11, "file{new.2}");
  EXPECT_EQ(readFile(d / "new.ddf"), expect);

  ddf bare;
  // With false as the last argument the template's channels are not taken over.
  ASSERT_TRUE(bare.create(d / "bare", d / "set.ddf", false));
  EXPECT_EQ(bare.Channels(), 0);
  EXPECT_FALSE(exists(d / "bare.ddf")) << "a create from a template writes at close only";
  ddf none;
  EXPECT_FALSE(none.create(d / "none", d / "missing", true));
  EXPECT_EQ(none.Status(), 1) << "a template that cannot be read leaves the status";
}

// Negative statuses are notes: the call that left one is refused, but the data set goes on
// working, unlike after a positive status. A note stays until a later operation clears it, which
// is why a remove that does its work can still return false.
TEST(Container, AddAndRemove) {
  TempDir d;
  ddf set;
  ASSERT_TRUE(set.create(d / "s"));
  chan* one = set.add(1, 0, 0);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Path(), d / "s.1");
  EXPECT_EQ(set.add(1, 3, 0), nullptr);
  EXPECT_EQ(set.Status(), -23);
  chan* two = set.add(one, 2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->Code(), 0);
  EXPECT_EQ(set.add(one, -1), nullptr) << "src's own number exists";
  for (int code : {-1, 5, 7}) {
    EXPECT_EQ(set.add(9, code, 0), nullptr) << code;
    EXPECT_EQ(set.Status(), ddf_status::codeRefused) << code;
  }
  // Number 9 is still free here, so only the code 7 can be the reason for the refusal.
  const chan odd(d / "other", 9, 7, 0, ddf_mode::create);
  EXPECT_EQ(set.add(&odd, -1), nullptr) << "a source with a code outside the table";
  EXPECT_EQ(set.Status(), -31);
  EXPECT_NE(set.add(9, ddf_code::txt, 0), nullptr) << "txt is in the table";
  EXPECT_FALSE(set.remove(9)) << "removed, under the note";
  ASSERT_NE(set.add(3, 3, 0), nullptr);
  EXPECT_FALSE(set.remove(2)) << "removed, but the status is a note";
  EXPECT_EQ(set.Channels(), 2);
  EXPECT_FALSE(set.remove(2));
  EXPECT_EQ(set.Status(), -24);
  const double v = 1;
  // This successful write clears the note -24, so the remove after it can return true.
  EXPECT_EQ(set.rewrite(3, 1, &v, 0), 0);
  EXPECT_TRUE(set.remove(3));
  EXPECT_TRUE(exists(d / "s.3")) << "the data file stays";
  ASSERT_EQ(set.Channels(), 1);
  EXPECT_EQ(set.Chan(0)->Channel(), 1);
  EXPECT_TRUE(set.close());
  iddf back(d / "s");
  ASSERT_EQ(back.Status(), 0);
  EXPECT_EQ(back.Channels(), 1);
}

TEST(Container, OpenOnAnOpenDataSetClosesItFirst) {
  TempDir d;
  writeFile(d / "set.ddf", handWritten);
  ddf set;
  ASSERT_TRUE(set.create(d / "a"));
  ASSERT_NE(set.add(4, 1, 0), nullptr);
  // The open first closes the created set, and that close writes a.ddf with its one channel, which
  // is read back below.
  ASSERT_TRUE(set.open(d / "set"));
  EXPECT_EQ(set.Channels(), 2);
  iddf a(d / "a");
  EXPECT_EQ(a.Status(), 0);
  EXPECT_EQ(a.Channels(), 1);
}

TEST(Container, AHeaderWriteThatFailsLeavesTheOldHeaderAndNoTemporaryFile) {
  TempDir d;
  writeFile(d / "set.ddf", handWritten);
  // The size limit is set in a child so that it does not bind the tests that follow. The 100 marks
  // a failed setup, apart from the status under test.
  const int status = inChild([&] {
    ddf set;
    if (!set.open(d / "set")) return 100;
    limitFileSize(64);  // the header text is longer
    set.close();
    return set.Status();
  });
  EXPECT_EQ(status, 17);
  EXPECT_EQ(readFile(d / "set.ddf"), handWritten);
  EXPECT_EQ(listing(d), "set.ddf set.lock ");
}

TEST(Container, ADataFileThatCannotBeFlushedFailsTheCloseAndKeepsTheHeader) {
  TempDir d;
  writeFile(d / "set.ddf", handWritten);
  const int status = inChild([&] {
    ddf set;
    if (!set.open(d / "set")) return 100;
    // The limit stops the 4000 bytes of samples but would let the header through, which is under
    // 500 bytes, so a missing header write can only come from the failed flush. The rewrite still
    // returns 0, because the error appears when close empties the buffer.
    limitFileSize(1000);
    std::vector<double> v(2000, 1.0);  // 4000 bytes, still in the channel's buffer
    if (set.rewrite(1, 2000, v.data(), 0) != 0) return 101;
    set.close();
    return set.Status();
  });
  EXPECT_EQ(status, 14);
  EXPECT_EQ(readFile(d / "set.ddf"), handWritten);
  EXPECT_EQ(listing(d), "set.1 set.ddf set.lock ");
}

TEST(Container, TheHeaderKeepsItsPermissionsAndSymbolicLinks) {
  TempDir d;
  std::filesystem::create_directory(d / "real");
  writeFile(d / "real/set.ddf", "#ddfTXT0[info] file{set}[]");
  ::chmod((d / "real/set.ddf").c_str(), 0640);
  std::filesystem::create_symlink(d / "real/set.ddf", d / "set.ddf");
  ddf set;
  ASSERT_TRUE(set.open(d / "set"));
  ASSERT_TRUE(set.close());
  // Renaming a new file onto the link's own path would have replaced the link with a regular file,
  // so the header must be replaced at the link's target.
  EXPECT_TRUE(std::filesystem::is_symlink(d / "set.ddf"));
  EXPECT_EQ(readFile(d / "real/set.ddf").substr(0, 17), "#ddfTXT0\n[info]\n ");
  struct stat st;
  ASSERT_EQ(::stat((d / "real/set.ddf").c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits, which a newly made file would not
  // have by itself.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The data set lives where its header is: its one lock file is beside the real header.
  EXPECT_EQ(listing(d), "real set.ddf ");
  EXPECT_EQ(listing(d / "real"), "set.ddf set.lock ");
  EXPECT_EQ(set.File(), d / "real/set");
}

TEST(Container, AHeaderThatMayNotBeWrittenStays) {
  // Root passes the permission check, so the refusal could not be seen.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  TempDir d;
  writeFile(d / "set.ddf", handWritten);
  ::chmod((d / "set.ddf").c_str(), 0444);
  ddf set;
  ASSERT_TRUE(set.open(d / "set"));
  // The open succeeds and the refusal comes at close. A rename needs write permission only on the
  // directory, so the header's own mode has to be respected separately.
  EXPECT_FALSE(set.close());
  EXPECT_EQ(set.Status(), 17);
  EXPECT_EQ(readFile(d / "set.ddf"), handWritten);
}

}  // namespace
