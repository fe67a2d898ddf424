// The tarvimox program run on fixture files: standard output, standard error (escape
// sequences included), exit status and the files it leaves.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "expected.h"
#include "io/fd.h"
#include "io/lock.h"

namespace {

using namespace expected;

// A complete call has five arguments, so a run with any other count must stop before it opens a
// file.
TEST(Run, WrongArgumentCountShowsUsageAndTouchesNothing) {
  // Lists of 0, 1, 4 and 6 entries; 4 and 6 are the nearest wrong counts on either side of five.
  const std::vector<std::vector<std::string>> argLists = {
      {}, {"part.csv"}, {"a", "b", "c", "d"}, {"part.csv", "base", "long.csv", "dt.log", "2", "x"}};
  for (const auto& args : argLists) {
    TempDir dir;
    dir.write("part.csv", kEight);
    const ProcessResult r = run(dir, args);
    EXPECT_EQ(r.out, kBanner + kUsage) << args.size();
    EXPECT_EQ(r.err, kArgumentList);
    // Status 2 is kept for a wrong call; the tests below expect 1 when a run with five arguments
    // fails.
    EXPECT_EQ(r.status, 2);
    // The whole directory is compared, so a long file or log created too early would show up as an
    // extra entry.
    EXPECT_EQ(dir.contents(), (Files{{"part.csv", kEight}}));
  }
}

TEST(Run, SuccessAppendsReadsAndWritesTheLog) {
  struct Case {
    const char* name;
    Files before;
  };
  // The second case tells the two outputs apart: the long file grows, while both old log lines
  // give way to the single new one.
  const Case cases[] = {
      {"long file missing", {{"part.csv", kEight}}},
      {"long file and log exist",
       {{"part.csv", kEight}, {"long.csv", "old\n"}, {"dt.log", "01.01.2000 00:00:00.000\nx\n"}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& [name, bytes] : c.before) dir.write(name, bytes);
    addEmptySet(dir);
    const ProcessResult r = run(dir, standardArgs());
    EXPECT_EQ(r.out, successOut()) << c.name;
    EXPECT_EQ(r.err, countMsg(8)) << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
    // Stays empty when the long file did not exist, so one expression covers both cases: "old\n" +
    // kEight for an existing file, plain kEight for a new one.
    const std::string oldLong = c.before.count("long.csv") ? c.before.at("long.csv") : "";
    EXPECT_EQ(withoutEmptySet(dir.contents()), (Files{{"part.csv", kEight},
                                                      {"long.csv", oldLong + kEight},
                                                      {"dt.log", kLast + "\n"}}))
        << c.name;
  }
}

// Bad counts fall into two groups with different streams: text that is not made up of digits alone
// is reported on standard output, a number outside the accepted range on standard error. Signs and
// a leading blank belong to the first group, although stream or strtol parsing would take them.
// 999999999999 does not fit a 32-bit int and must land in the second group instead of wrapping
// round to some other count.
TEST(Run, ChannelCount) {
  struct Case {
    const char* arg;
    const char* out;  // message on standard output, "" for none
    const char* err;  // message on standard error
    int status;
  };
  const Case cases[] = {
      {"abc", kNotANumber.c_str(), "", 1},  {"+3", kNotANumber.c_str(), "", 1},
      {"3.0", kNotANumber.c_str(), "", 1},  {" 3", kNotANumber.c_str(), "", 1},
      {"-1", kNotANumber.c_str(), "", 1},   {"0", "", kBadCount.c_str(), 1},
      {"7", "", kBadCount.c_str(), 1},      {"", "", kBadCount.c_str(), 1},
      {"999999999999", "", kBadCount.c_str(), 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("part.csv", kEight);
    const ProcessResult r = run(dir, standardArgs(c.arg));
    EXPECT_EQ(r.out, kBanner + appendMsg("long.csv") + c.out) << '"' << c.arg << '"';
    EXPECT_EQ(r.err, c.err) << '"' << c.arg << '"';
    EXPECT_EQ(r.status, c.status) << '"' << c.arg << '"';
    // The append comes before the check; the log is untouched.
    EXPECT_EQ(dir.contents(), (Files{{"part.csv", kEight}, {"long.csv", kEight}})) << c.arg;
  }
}

// Leading zeros do not make the text a different number or an octal one: "02" gives the same
// output as the default arguments.
TEST(Run, LeadingZerosInTheChannelCount) {
  TempDir dir;
  dir.write("part.csv", kEight);
  addEmptySet(dir);
  const ProcessResult r = run(dir, standardArgs("02"));
  EXPECT_EQ(r.out, successOut());
  EXPECT_EQ(r.status, 0);
}

// Six is accepted here and 7 is refused in ChannelCount, which together pin the upper limit.
TEST(Run, SixChannels) {
  TempDir dir;
  std::string csv;
  // The digit i completes the seconds, 50 to 57, which gives the range expected below. More than
  // ten lines would break this, as i = 10 would write second "510".
  for (int i = 0; i < 8; ++i)
    csv += "2025-12-31T23:59:5" + std::to_string(i) + ".000,G,1V,2V,3V,4V,5V,6V\n";
  dir.write("part.csv", csv);
  addEmptySet(dir);
  const ProcessResult r = run(dir, standardArgs("6"));
  EXPECT_EQ(r.out, successOut("31.12.2025 23:59:50.000", "31.12.2025 23:59:57.000"));
  EXPECT_EQ(r.err, countMsg(8));
  EXPECT_EQ(r.status, 0);
}

// A failed append costs the run its status, but not its other work: where part.csv can be read,
// the range, the data set and the DT log still follow. The case with a directory as the latest
// file is different, as its output ends with the refusal.
TEST(Run, AppendFailuresAreReportedAndTheRunGoesOn) {
  struct Case {
    const char* name;
    Files before;
    std::vector<std::string> args;
    std::string out;  // whole standard output
    std::string err;
    Files after;
    const char* subdir;  // directory made before the run, or nullptr
  };
  const std::string noData = readingMsg("part.csv");
  // With the latest file missing, an empty long.csv is still left behind. The two same-file cases
  // expect part.csv unchanged; the second spells the path "./part.csv", so comparing the path
  // strings would not be enough to refuse it. A key ending in a slash, such as "sub/", stands for
  // a directory and has empty contents.
  const Case cases[] = {
      {"latest file missing",
       {},
       standardArgs(),
       kBanner + appendMsg("long.csv") +
           "Something wrong -> append of part.csv to long.csv failed: cannot open part.csv: "
           "No such file or directory\n" +
           noData,
       kTooFew + "  the latest CSV file could not be opened: part.csv: No such file or directory\n",
       {{"long.csv", ""}},
       nullptr},
      {"latest path is a directory",
       {},
       {"sub", "base", "long.csv", "dt.log", "2"},
       kBanner + appendMsg("long.csv") +
           "Something wrong -> append of sub to long.csv refused: sub is not a regular file\n",
       "",
       {{"sub/", ""}},
       "sub"},
      {"long path in a missing directory",
       {{"part.csv", kEight}},
       {"part.csv", "base", "no/long.csv", "dt.log", "2"},
       kBanner + appendMsg("no/long.csv") +
           "Something wrong -> append of part.csv to no/long.csv failed: cannot open "
           "no/long.csv: No such file or directory\n" +
           readingMsg("part.csv") + rangeMsg(kFirst, kLast) + ddfMsg("base_2025") + logMsg("dt.log"),
       countMsg(8),
       {{"part.csv", kEight}, {"dt.log", kLast + "\n"}},
       nullptr},
      {"same path twice",
       {{"part.csv", kEight}},
       {"part.csv", "base", "part.csv", "dt.log", "2"},
       kBanner + appendMsg("part.csv") +
           "Something wrong -> append of part.csv to part.csv refused: both name the same "
           "file\n" +
           readingMsg("part.csv") + rangeMsg(kFirst, kLast) + ddfMsg("base_2025") + logMsg("dt.log"),
       countMsg(8),
       {{"part.csv", kEight}, {"dt.log", kLast + "\n"}},
       nullptr},
      {"same file by another path",
       {{"part.csv", kEight}},
       {"part.csv", "base", "./part.csv", "dt.log", "2"},
       kBanner + appendMsg("./part.csv") +
           "Something wrong -> append of part.csv to ./part.csv refused: both name the same "
           "file\n" +
           readingMsg("part.csv") + rangeMsg(kFirst, kLast) + ddfMsg("base_2025") + logMsg("dt.log"),
       countMsg(8),
       {{"part.csv", kEight}, {"dt.log", kLast + "\n"}},
       nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& [name, bytes] : c.before) dir.write(name, bytes);
    addEmptySet(dir);
    if (c.subdir) ::mkdir((dir / c.subdir).c_str(), 0755);
    const ProcessResult r = run(dir, c.args);
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(withoutEmptySet(dir.contents()), c.after) << c.name;
  }
}

// /dev/full can be opened, but writes to it fail with ENOSPC, so this reaches the "cannot write"
// message where the cases above reach "cannot open".
TEST(Run, AppendWriteFailureOnAFullDevice) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  dir.write("part.csv", kEight);
  addEmptySet(dir);
  const ProcessResult r = run(dir, {"part.csv", "base", "/dev/full", "dt.log", "2"});
  EXPECT_EQ(r.out, kBanner + appendMsg("/dev/full") +
                       "Something wrong -> append of part.csv to /dev/full failed: cannot write "
                       "/dev/full: No space left on device\n" +
                       readingMsg("part.csv") + rangeMsg(kFirst, kLast) + ddfMsg("base_2025") + logMsg("dt.log"));
  EXPECT_EQ(r.err, countMsg(8));
  EXPECT_EQ(r.status, 1);
}

// /dev/null as the archive (an operator who keeps none) holds nothing for a lock to keep still,
// and any user may open it and hold its lock: the run takes no lock on it and never waits,
// here while this test holds the lock of /dev/null.
TEST(Run, ADeviceArchiveIsNotLocked) {
  // The descriptor stays open to the end of the test, which keeps the lock held during the run.
  // O_CLOEXEC stops the started program from inheriting it.
  const io::UniqueFd null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(io::lock(null.get(), 60'000), 0) << "another process held the lock of /dev/null for a minute";
  TempDir dir;
  dir.write("part.csv", kEight);
  addEmptySet(dir);
  ProcessOptions o;
  o.cwd = dir.path();
  // 30 seconds in microseconds. A run that does wait for the lock then ends as timedOut instead of
  // hanging the test.
  o.timeoutUs = 30'000'000;
  const ProcessResult r = runProcess(TARVIMOX_BINARY, {"part.csv", "base", "/dev/null", "dt.log", "2"}, o);
  ASSERT_FALSE(r.timedOut) << "waited for the lock of /dev/null";
  EXPECT_EQ(r.out, kBanner + appendMsg("/dev/null") + readingMsg("part.csv") + rangeMsg(kFirst, kLast) +
                       ddfMsg("base_2025") + logMsg("dt.log"));
  EXPECT_EQ(r.err, countMsg(8));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readFile(dir / "dt.log"), kLast + "\n");
}

// A FIFO is still locked: its reader gets each run's bytes in one piece, so the run waits
// until the test lets the lock go (after 0.5 s: left out of the memcheck step, whose traced
// program may not have started by then).
TEST(Run, AFifoArchiveIsLocked) {
  TempDir dir;
  dir.write("part.csv", kEight);
  addEmptySet(dir);
  ASSERT_EQ(::mkfifo((dir / "long.fifo").c_str(), 0600), 0);
  // Without O_NONBLOCK this open would block until a writer came, and the program that writes is
  // started only later. With a read end already open, the program's own open for writing need not
  // wait for one.
  const io::UniqueFd reader(::open((dir / "long.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_EQ(io::tryLock(reader.get()), 0);
  // run() does not return until the program has ended, so the lock has to be released from another
  // thread.
  std::thread letGo([&] {
    ::usleep(500'000);
    io::unlock(reader.get());
  });
  const ProcessResult r = run(dir, {"part.csv", "base", "long.fifo", "dt.log", "2"});
  letGo.join();
  // The waiting line proves that the run met the lock; a program that reached it after the release
  // would not print it.
  EXPECT_EQ(r.err, "Waiting for long.fifo: another run holds its lock\n" + countMsg(8));
  EXPECT_EQ(r.status, 0);
  // One byte longer than expected, so that surplus output shows as a larger read count. The bytes
  // outlive the program because this test still holds the read end open.
  std::string got(kEight.size() + 1, '\0');
  EXPECT_EQ(::read(reader.get(), got.data(), got.size()), static_cast<ssize_t>(kEight.size()));
  EXPECT_EQ(got.substr(0, kEight.size()), kEight);
}

TEST(Run, PartialAppendIsTakenBack) {
  // The file-size limit stops the long file at 1000 bytes, in the middle of the latest file;
  // the failed append cuts it back to its old bytes, so no half line is left for the next
  // append to run on from. The DT log and the data set header stay below the limit.
  const std::string old(910, 'x');
  TempDir dir;
  dir.write("part.csv", kEight);
  dir.write("long.csv", old);
  addEmptySet(dir);
  // With 910 of 1000 bytes used, 90 bytes of the latest file still fit before a write fails. The
  // default action of SIGXFSZ would end the process at that point, so the message below also shows
  // that the signal does not kill the run.
  const ProcessResult r = run(dir, standardArgs(), 1000);
  EXPECT_EQ(r.out, kBanner + appendMsg("long.csv") +
                       "Something wrong -> append of part.csv to long.csv failed: cannot write "
                       "long.csv: File too large\n" +
                       readingMsg("part.csv") + rangeMsg(kFirst, kLast) + ddfMsg("base_2025") + logMsg("dt.log"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutEmptySet(dir.contents()), (Files{{"part.csv", kEight},
                                                    {"long.csv", old},
                                                    {"dt.log", kLast + "\n"}}));
}

// The log is written last, so its failure leaves the long file already extended and changes only
// the messages and the status.
TEST(Run, DtLogFailures) {
  struct Case {
    const char* name;
    const char* log;
    Files after;
    int cause;  // named on standard error after the count
  };
  const Case cases[] = {
      {"missing directory", "no/dt.log", {{"part.csv", kEight}, {"long.csv", kEight}}, ENOENT},
      {"log path is a directory",
       "logdir",
       {{"part.csv", kEight}, {"long.csv", kEight}, {"logdir/", ""}},
       EISDIR},
      {"log path ends in a slash", "./", {{"part.csv", kEight}, {"long.csv", kEight}}, EISDIR},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("part.csv", kEight);
    addEmptySet(dir);
    ::mkdir((dir / "logdir").c_str(), 0755);
    const ProcessResult r = run(dir, {"part.csv", "base", "long.csv", c.log, "2"});
    EXPECT_EQ(r.out, kBanner + appendMsg("long.csv") + readingMsg("part.csv") +
                         rangeMsg(kFirst, kLast) + ddfMsg("base_2025") + logMsg(c.log) +
                         "\n Can't open DT log file " + c.log)
        << c.name;
    // strerror supplies the expected wording, so the table needs just the errno value.
    EXPECT_EQ(r.err, countMsg(8) + "  " + c.log + ": " + std::strerror(c.cause) + "\n") << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    Files after = c.after;
    after["logdir/"] = "";
    // The data set is closed all the same; no temporary file is left anywhere.
    after["base_2025.ddf"] = "";
    Files got = dir.contents();
    // This must come before the assignment below: operator[] would create a missing entry and hide
    // that the file is absent. Blanking the contents then leaves only its presence to compare.
    ASSERT_EQ(got.count("base_2025.ddf"), 1u) << c.name;
    got["base_2025.ddf"] = "";
    EXPECT_EQ(got, after) << c.name;
  }
}

TEST(Run, DtLogReplacementKeepsTheFileMode) {
  TempDir dir;
  dir.write("part.csv", kEight);
  // Longer than the new line, so writing over it without truncating would leave a visible tail.
  dir.write("dt.log", "old contents, longer than the new line\n");
  addEmptySet(dir);
  // chmod is not subject to the umask, so the mode is exactly 0640, which a newly created file
  // would not have under the common umask 022.
  ASSERT_EQ(::chmod((dir / "dt.log").c_str(), 0640), 0);
  const ProcessResult r = run(dir, standardArgs());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readFile(dir / "dt.log"), kLast + "\n");
  struct stat st;
  ASSERT_EQ(::stat((dir / "dt.log").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
