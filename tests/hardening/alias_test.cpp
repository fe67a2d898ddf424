// Paths that name the wrong file, as a table: the DT log given as another file of the run, a
// header whose channels name the header, each other, or files outside its folder, a latest
// CSV without its last line end, names with '\' or ':', a DT log that is a symbolic link, a
// data file that is a FIFO. Each case states the exit status, the message, and every file
// that must be kept byte for byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "ddf/ddf.h"
#include "harness.h"
#include "station.h"

namespace hardening {
namespace {

std::string dtLogRefused(const Station& s) { return "\n Can't open DT log file " + s.dtLogPath; }

std::string archiveRefused(const Station& s) {
  return "Something wrong -> append of " + s.csvPath + " to " + s.archivePath + " refused: " +
         s.archivePath + " is a file of the data set " + s.dataDir + "/ST_2025\n";
}

std::string latestRefused(const Station& s) {
  return "Something wrong -> append of " + s.csvPath + " to " + s.archivePath + " refused: " +
         s.csvPath + " is not a regular file\n";
}

std::string openRefused(const Station& s) { return "Can not open output file file : " + s.name + "\n"; }

// The header with channel 2's "file" value replaced by value.
std::string channelFile(const std::string& value) {
  std::string header =
      dataSetHeader("ST_2025", "05.03.2025 00:00:00.000000", {{1, "f4", 1000}, {2, "u2", 0}});
  return header.replace(header.find("file{ST_2025.2}"), 15, "file{" + value + "}");
}

// A data set refused at open: its header and first data file as they were, no DT log.
void expectUntouched(const Station& s) {
  EXPECT_BYTES(s.headerPath, s.headerBefore);
  EXPECT_BYTES(s.dataPath(1), s.dataBefore(1));
  EXPECT_FALSE(exists(s.dtLogPath));
}

// Every file of the data set as a clean run leaves it, and the archive with the latest file.
void expectClean(const Station& s) {
  EXPECT_BYTES(s.headerPath, s.headerAfter());
  EXPECT_BYTES(s.dataPath(1), s.dataAfter(1));
  EXPECT_BYTES(s.dataPath(2), s.dataAfter(2));
  EXPECT_BYTES(s.archivePath, s.archiveBefore + s.csv);
}

struct Case {
  const char* name;
  std::function<void(Station&)> change;  // paths and header bytes, before the files are written
  std::function<void(Station&)> onDisk;  // after the files are written
  int status;
  std::function<std::string(const Station&)> message;  // in standard output or error
  std::function<void(const Station&)> check;
};

const Case cases[] = {
    {"DtLogIsTheArchive", [](Station& s) { s.dtLogPath = s.archivePath; }, [](Station&) {}, 1,
     dtLogRefused, expectClean},
    {"DtLogIsALinkToTheArchive", [](Station&) {},
     [](Station& s) { ::link(s.archivePath.c_str(), s.dtLogPath.c_str()); }, 1, dtLogRefused,
     expectClean},
    {"DtLogIsTheLatestCsv", [](Station& s) { s.dtLogPath = s.csvPath; }, [](Station&) {}, 1,
     dtLogRefused,
     [](const Station& s) {
       expectClean(s);
       EXPECT_BYTES(s.csvPath, s.csv);
     }},
    {"DtLogIsTheHeader", [](Station& s) { s.dtLogPath = s.headerPath; }, [](Station&) {}, 1,
     dtLogRefused, expectClean},
    {"DtLogIsADataFile", [](Station& s) { s.dtLogPath = s.dataPath(1); }, [](Station&) {}, 1,
     dtLogRefused, expectClean},
    {"ChannelFileIsTheHeader", [](Station& s) { s.headerBefore = channelFile("ST_2025.ddf"); },
     [](Station&) {}, 1,
     openRefused, expectUntouched},
    {"ChannelFileIsAnotherChannelsFile", [](Station& s) { s.headerBefore = channelFile("ST_2025.1"); },
     [](Station&) {}, 1,
     openRefused, expectUntouched},
    {"ChannelFileLinkedToAnotherChannelsFile", [](Station&) {},
     [](Station& s) { ::link(s.dataPath(1).c_str(), s.dataPath(2).c_str()); }, 1,
     openRefused, expectUntouched},
    {"ChannelFileUpAndOut", [](Station& s) { s.headerBefore = channelFile("../in/victim"); },
     [](Station& s) { writeFile(s.tmp / "in/victim", "keep"); }, 1,
     openRefused,
     [](const Station& s) {
       EXPECT_BYTES(s.tmp / "in/victim", "keep");
       expectUntouched(s);
       iddf h;  // reading such a data set stays possible
       EXPECT_TRUE(h.open(s.name)) << h.Status();
     }},
    {"ChannelFileAbsolute", [](Station& s) { s.headerBefore = channelFile(s.tmp / "in/made"); },
     [](Station&) {}, 1,
     openRefused,
     [](const Station& s) {
       EXPECT_FALSE(exists(s.tmp / "in/made"));
       EXPECT_BYTES(s.headerPath, s.headerBefore);
       EXPECT_FALSE(exists(s.dtLogPath));
     }},
    {"ChannelFileInASubfolderIsFine",
     [](Station& s) { s.headerBefore = channelFile("sub/ST_2025.2"); },
     [](Station& s) { makeDir(s.dataDir + "/sub"); }, 0, [](const Station&) { return ""; },
     [](const Station& s) {
       EXPECT_BYTES(s.dataDir + "/sub/ST_2025.2", s.dataAfter(2));
       EXPECT_BYTES(s.dtLogPath, s.dtLogAfter());
     }},
    {"LatestCsvWithoutFinalLineEnd", [](Station& s) { s.csv.pop_back(); }, [](Station&) {}, 0,
     [](const Station&) { return ""; },
     [](const Station& s) {
       EXPECT_BYTES(s.archivePath, s.archiveBefore + s.csv + "\n");
       EXPECT_BYTES(s.headerPath, s.headerAfter());
       EXPECT_BYTES(s.dataPath(1), s.dataAfter(1));
       EXPECT_BYTES(s.dataPath(2), s.dataAfter(2));
       EXPECT_BYTES(s.csvPath, s.csv);  // the latest file itself is only read
     }},
    {"DtLogIsASymbolicLink", [](Station&) {},
     [](Station& s) {
       writeFile(s.tmp / "out/real.log", "old\n");
       ::symlink("real.log", s.dtLogPath.c_str());
     },
     0, [](const Station&) { return ""; },
     [](const Station& s) {
       struct stat st;
       ASSERT_EQ(::lstat(s.dtLogPath.c_str(), &st), 0);
       EXPECT_TRUE(S_ISLNK(st.st_mode));
       EXPECT_BYTES(s.tmp / "out/real.log", s.dtLogAfter());
       expectClean(s);
     }},
    // Writes stay beneath the header's folder, links included; the targets are in the
    // test's own tree (in/), and nothing there is made or changed.
    {"DataFileLinksOutOfTheFolder", [](Station&) {},
     [](Station& s) {
       writeFile(s.tmp / "in/victim", "keep");
       ::unlink(s.dataPath(1).c_str());
       ::symlink((s.tmp / "in/victim").c_str(), s.dataPath(1).c_str());
     },
     1, openRefused,
     [](const Station& s) {
       EXPECT_BYTES(s.tmp / "in/victim", "keep");
       EXPECT_BYTES(s.headerPath, s.headerBefore);
       EXPECT_FALSE(exists(s.dtLogPath));
     }},
    {"DataFileIsADanglingLinkOut", [](Station&) {},
     [](Station& s) { ::symlink("../in/made", s.dataPath(2).c_str()); }, 1, openRefused,
     [](const Station& s) {
       EXPECT_FALSE(exists(s.tmp / "in/made"));
       expectUntouched(s);
     }},
    {"ChannelFileInASymlinkedFolder", [](Station& s) { s.headerBefore = channelFile("sub/x.2"); },
     [](Station& s) { ::symlink((s.tmp / "in").c_str(), (s.dataDir + "/sub").c_str()); }, 1,
     openRefused,
     [](const Station& s) {
       EXPECT_FALSE(exists(s.tmp / "in/x.2"));
       expectUntouched(s);
     }},
    {"LockFileIsADanglingLinkOut", [](Station&) {},
     [](Station& s) { ::symlink((s.tmp / "in/lock").c_str(), (s.name + ".lock").c_str()); }, 1,
     openRefused,
     [](const Station& s) {
       EXPECT_FALSE(exists(s.tmp / "in/lock"));
       expectUntouched(s);
     }},
    {"DataFileLinkInsideTheFolderIsFine", [](Station&) {},
     [](Station& s) {
       ::rename(s.dataPath(1).c_str(), (s.dataDir + "/real.1").c_str());
       ::symlink("real.1", s.dataPath(1).c_str());
     },
     0, [](const Station&) { return ""; },
     [](const Station& s) {
       EXPECT_BYTES(s.dataDir + "/real.1", s.dataAfter(1));
       EXPECT_BYTES(s.dataPath(2), s.dataAfter(2));
       ::unlink((s.dataDir + "/real.1").c_str());
     }},
    // A header that is a link: the data set is the one where it points, its lock and data
    // files beside the real header; nothing is made beside the link.
    {"HeaderIsALinkToAnotherFolder", [](Station&) {},
     [](Station& s) {
       makeDir(s.tmp / "store");
       for (const std::string f : {".ddf", ".1"})
         ::rename((s.name + f).c_str(), (s.tmp / "store/ST_2025" + f).c_str());
       ::symlink("../store/ST_2025.ddf", s.headerPath.c_str());
     },
     0, [](const Station&) { return ""; },
     [](const Station& s) {
       EXPECT_BYTES(s.tmp / "store/ST_2025.ddf", s.headerAfter());
       EXPECT_BYTES(s.tmp / "store/ST_2025.1", s.dataAfter(1));
       EXPECT_BYTES(s.tmp / "store/ST_2025.2", s.dataAfter(2));
       EXPECT_EQ(listDir(s.dataDir), std::vector<std::string>{"ST_2025.ddf"});
       EXPECT_EQ(listDir(s.tmp / "store"),
                 (std::vector<std::string>{"ST_2025.1", "ST_2025.2", "ST_2025.ddf", "ST_2025.lock"}));
     }},
    // The archive ends in a cut-off line (a kill during an append): a line end goes first.
    {"ArchiveWithoutFinalLineEnd", [](Station& s) { s.archiveBefore = "2025-03-04T23:59:59.0"; },
     [](Station&) {}, 0, [](const Station&) { return ""; },
     [](const Station& s) {
       EXPECT_BYTES(s.archivePath, s.archiveBefore + "\n" + s.csv);
       EXPECT_BYTES(s.headerPath, s.headerAfter());
       EXPECT_BYTES(s.dtLogPath, s.dtLogAfter());
     }},
    // The archive named as a file of the run's data set: nothing appended, nothing written.
    {"ArchiveIsTheHeader", [](Station& s) { s.archivePath = s.headerPath; }, [](Station&) {}, 1,
     archiveRefused, expectUntouched},
    {"ArchiveIsADataFile", [](Station& s) { s.archivePath = s.dataPath(1); }, [](Station&) {}, 1,
     archiveRefused, expectUntouched},
    {"ArchiveIsTheLockFile", [](Station& s) { s.archivePath = s.name + ".lock"; }, [](Station&) {},
     1, archiveRefused,
     [](const Station& s) {
       EXPECT_BYTES(s.name + ".lock", s.archiveBefore);
       expectUntouched(s);
     }},
    {"ArchiveIsANewDataFile", [](Station& s) { s.archivePath = s.dataPath(2); },
     [](Station& s) { ::unlink(s.dataPath(2).c_str()); }, 1, archiveRefused,
     [](const Station& s) {
       EXPECT_FALSE(exists(s.dataPath(2)));
       expectUntouched(s);
     }},
    // A latest file that is no regular file is refused before the archive is touched.
    {"LatestCsvIsAFifo", [](Station&) {},
     [](Station& s) {
       ::unlink(s.csvPath.c_str());
       ::mkfifo(s.csvPath.c_str(), 0644);
     },
     1, latestRefused,
     [](const Station& s) {
       EXPECT_BYTES(s.archivePath, s.archiveBefore);
       expectUntouched(s);
     }},
    // A DT log that is a FIFO is written in place, never replaced; without a reader it
    // cannot be opened, at once.
    {"DtLogIsAFifoWithoutReader", [](Station&) {},
     [](Station& s) { ::mkfifo(s.dtLogPath.c_str(), 0644); }, 1, dtLogRefused,
     [](const Station& s) {
       struct stat st;
       ASSERT_EQ(::lstat(s.dtLogPath.c_str(), &st), 0);
       EXPECT_TRUE(S_ISFIFO(st.st_mode));
       EXPECT_EQ(listDir(s.tmp / "out"), (std::vector<std::string>{"dt.log", "long.csv"}));
       expectClean(s);
     }},
    // The longest DT log name there is: its temporary name beside it still fits.
    {"DtLogNameOfTheLongestLength", [](Station& s) { s.dtLogPath = s.tmp / ("out/" + std::string(255, 'd')); },
     [](Station&) {}, 0, [](const Station&) { return ""; },
     [](const Station& s) {
       EXPECT_BYTES(s.dtLogPath, s.dtLogAfter());
       EXPECT_EQ(listDir(s.tmp / "out"), (std::vector<std::string>{std::string(255, 'd'), "long.csv"}));
       expectClean(s);
     }},
    {"DataFileIsAFifo", [](Station&) {},
     [](Station& s) {
       ::unlink(s.dataPath(1).c_str());
       ::mkfifo(s.dataPath(1).c_str(), 0644);
     },
     1,
     [](const Station& s) { return "Error writing DDF -> " + s.name + ", status 29\n"; },
     [](const Station& s) {
       EXPECT_BYTES(s.headerPath, s.headerBefore);
       const ProcessResult info = runProcess(DDF_BINARY, {"info", s.name});
       EXPECT_FALSE(info.timedOut);
       EXPECT_NE(info.out.find("not a regular file"), std::string::npos) << info.out << info.err;
       ::unlink(s.dataPath(1).c_str());
     }},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Alias : public testing::TestWithParam<Case> {};

TEST_P(Alias, StatusMessageAndEveryByteKept) {
  const Case& c = GetParam();
  Station s(50, 1000);
  c.change(s);
  s.reset();
  c.onDisk(s);
  ProcessOptions o;
  o.timeoutUs = 20'000'000;
  const ProcessResult r = runProcess(TARVIMOX_BINARY, s.args(), o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, c.status) << r.err;
  const std::string want = c.message(s);
  if (!want.empty()) {
    EXPECT_NE((r.out + r.err).find(want), std::string::npos) << r.out << r.err;
  }
  c.check(s);
  auto stray = strayFiles(s);
  std::erase(stray, "sub");
  EXPECT_EQ(stray, std::vector<std::string>{});
}

// A DT log that is a FIFO with a reader gets the line through it and stays a FIFO.
TEST(Alias, DtLogFifoWithAReaderGetsTheLine) {
  Station s(50, 1000);
  ::mkfifo(s.dtLogPath.c_str(), 0644);
  const int reader = ::open(s.dtLogPath.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const ProcessResult r = runProcess(TARVIMOX_BINARY, s.args());
  EXPECT_EQ(r.status, 0) << r.err;
  char buf[64] = {};
  const ssize_t n = ::read(reader, buf, sizeof buf);
  ::close(reader);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), s.dtLogAfter());
  struct stat st;
  ASSERT_EQ(::lstat(s.dtLogPath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  expectClean(s);
}

INSTANTIATE_TEST_SUITE_P(Table, Alias, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The 2026 header copied from the 2025 one, its channel files left as they were: a run across
// the new year, and a run in 2026 alone, stop before any sample is written, naming both data
// sets and the file.
TEST(Alias, YearsSharingADataFileStopBeforeAnySample) {
  const struct {
    const char* name;
    std::string csv;
  } cases[] = {
      {"across the new year", csvLines(2025, 12, 31, 23, 59, 50, 20, 2)},
      {"2026 alone", csvLines(2026, 1, 1, 0, 0, 0, 20, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const std::string h2025 = dataSetHeader("ST_2025", "31.12.2025 23:50:00.000000",
                                            {{1, "f4", 1200}, {2, "u2", 0}});
    std::string h2026 = dataSetHeader("ST_2026", "01.01.2026 00:00:00.000000",
                                      {{1, "f4", 1200}, {2, "u2", 0}});
    for (const char* ch : {"1", "2"}) {
      const std::string from = std::string("file{ST_2026.") + ch + "}";
      h2026.replace(h2026.find(from), from.size(), std::string("file{ST_2025.") + ch + "}");
    }
    writeFile(d / "ST_2025.ddf", h2025);
    writeFile(d / "ST_2026.ddf", h2026);
    writeFile(d / "ST_2025.1", undefinedSamples("f4", 1200));
    writeFile(d / "latest.csv", c.csv);
    const ProcessResult r = runProcess(
        TARVIMOX_BINARY, {d / "latest.csv", d / "ST", d / "long.csv", d / "dt.log", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Data sets " + d / "ST_2025" + " and " + d / "ST_2026" +
                         " share the file " + d / "ST_2025.1\n"),
              std::string::npos)
        << r.err;
    EXPECT_BYTES(d / "ST_2025.ddf", h2025);
    EXPECT_BYTES(d / "ST_2026.ddf", h2026);
    EXPECT_BYTES(d / "ST_2025.1", undefinedSamples("f4", 1200));
    EXPECT_FALSE(exists(d / "ST_2025.2"));
    EXPECT_FALSE(exists(d / "dt.log"));
    EXPECT_BYTES(d / "long.csv", c.csv);
  }
}

// Every year of the base counts, not only the neighbours of the run's: a 2025 header copied
// from 2023's with no 2024 between, a later year's header copied from this one, a data file
// hard-linked to an old year's. Each stops before any sample, naming both data sets and the
// file; the archive given as a file of a year far off is refused before the append.
TEST(Alias, AnyYearSharingAFileWithTheRunsStopsBeforeAnySample) {
  const struct {
    const char* name;
    int otherYear;
    bool otherNamesRunsFiles;  // the other year's header names ST_2025's files, else the reverse
    bool hardLink;             // ST_2025.1 is a hard link of the other year's data file
    const char* shared;
  } cases[] = {
      {"2025 copied from 2023", 2023, false, false, "ST_2023.1"},
      {"2027 copied from 2025", 2027, true, false, "ST_2025.1"},
      {"2025.1 a link of 2021.1", 2021, false, true, "ST_2025.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const std::string other = "ST_" + std::to_string(c.otherYear);
    const std::string otherStart = "01.01." + std::to_string(c.otherYear) + " 00:00:00.000000";
    std::string h2025 =
        dataSetHeader("ST_2025", "05.03.2025 00:00:00.000000", {{1, "f4", 1200}, {2, "u2", 0}});
    std::string hOther = dataSetHeader(other, otherStart, {{1, "f4", 1200}, {2, "u2", 0}});
    if (!c.hardLink) {
      std::string& copy = c.otherNamesRunsFiles ? hOther : h2025;
      const std::string from = c.otherNamesRunsFiles ? other : "ST_2025";
      const std::string to = c.otherNamesRunsFiles ? "ST_2025" : other;
      for (const char* ch : {"1", "2"}) {
        const std::string was = "file{" + from + "." + ch + "}";
        copy.replace(copy.find(was), was.size(), "file{" + to + "." + ch + "}");
      }
    }
    writeFile(d / "ST_2025.ddf", h2025);
    writeFile(d / (other + ".ddf"), hOther);
    writeFile(d / (other + ".1"), undefinedSamples("f4", 1200));
    if (c.hardLink) {
      ASSERT_EQ(::link((d / (other + ".1")).c_str(), (d / "ST_2025.1").c_str()), 0);
    }
    if (c.otherNamesRunsFiles) writeFile(d / "ST_2025.1", undefinedSamples("f4", 1200));
    const std::string csv = csvLines(2025, 3, 5, 0, 0, 0, 20, 2);
    writeFile(d / "latest.csv", csv);
    const ProcessResult r = runProcess(
        TARVIMOX_BINARY, {d / "latest.csv", d / "ST", d / "long.csv", d / "dt.log", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Data sets " + d / other + " and " + d / "ST_2025" + " share the file " +
                         d / c.shared + "\nExit ... \n"),
              std::string::npos)
        << r.err;
    EXPECT_BYTES(d / "ST_2025.ddf", h2025);
    EXPECT_BYTES(d / (other + ".ddf"), hOther);
    EXPECT_BYTES(d / (other + ".1"), undefinedSamples("f4", 1200));
    EXPECT_FALSE(exists(d / "ST_2025.2"));
    EXPECT_FALSE(exists(d / (other + ".2")));
    EXPECT_FALSE(exists(d / "dt.log"));
    EXPECT_BYTES(d / "long.csv", csv);
  }
  // The archive as a data file of a year four years off.
  TempDir d;
  writeFile(d / "ST_2021.ddf", dataSetHeader("ST_2021", "01.01.2021 00:00:00.000000", {{1, "f4", 10}}));
  writeFile(d / "ST_2025.ddf", dataSetHeader("ST_2025", "05.03.2025 00:00:00.000000", {{1, "f4", 10}}));
  writeFile(d / "ST_2021.1", undefinedSamples("f4", 10));
  writeFile(d / "latest.csv", csvLines(2025, 3, 5, 0, 0, 0, 5, 1));
  const ProcessResult r = runProcess(
      TARVIMOX_BINARY, {d / "latest.csv", d / "ST", d / "ST_2021.1", d / "dt.log", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(" refused: " + d / "ST_2021.1" + " is a file of the data set " + d / "ST_2021\n"),
            std::string::npos)
      << r.out;
  EXPECT_BYTES(d / "ST_2021.1", undefinedSamples("f4", 10));
}

// Base names with '\' or ':' are plain file names here: the header's folder is where the
// run is, and the header is replaced there.
TEST(Alias, BaseNamesWithBackslashOrColon) {
  for (const std::string base : {"a\\ST", "x:ST"}) {
    SCOPED_TRACE(base);
    TempDir d;
    const std::string before =
        dataSetHeader("ST_2025", "05.03.2025 00:00:00.000000", {{1, "f4", 1000}, {2, "u2", 0}});
    const std::string prefix = base.substr(0, 2);  // "a\\" or "x:"
    writeFile(d / (base + "_2025.ddf"), before);
    writeFile(d / (prefix + "ST_2025.1"), undefinedSamples("f4", 1000));
    writeFile(d / "latest.csv", csvLines(2025, 3, 5, 0, 0, 0, 20, 2));
    ProcessOptions o;
    o.cwd = d.path();
    const ProcessResult r =
        runProcess(TARVIMOX_BINARY, {"latest.csv", base, "long.csv", "dt.log", "2"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_BYTES(d / (base + "_2025.ddf"),
                 dataSetHeader("ST_2025", "05.03.2025 00:00:00.000000", {{1, "f4", 1000}, {2, "u2", 20}}));
    EXPECT_EQ(readFile(d / (prefix + "ST_2025.2")).size(), 40u);
  }
}

}  // namespace
}  // namespace hardening
