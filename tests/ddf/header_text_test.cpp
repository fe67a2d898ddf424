// The header text: the example header read and written back byte for byte, the reader's
// statuses, section headers and the writer's exact bytes.
#include <gtest/gtest.h>

#include <sstream>

#include "ddf/ddf.h"
#include "fixture.h"

namespace {

// This is exactly the form the writer produces: its key order, six decimals in the date, no spare
// digits. The info section's length and channels also agree with the channel sections, because
// they are derived from those; any other value would not come back byte for byte.
const std::string example =
    "#ddfTXT0\n"
    "[info]\n"
    " version{100}\n"
    " date{01.01.2023 00:00:00.000000}\n"
    " sampling{1s}\n"
    " length{86400}\n"
    " channels{2}\n"
    " site{North slope hut}\n"
    " latitude{50.25}\n"
    " longitude{19.5}\n"
    " height{350 m}\n"
    " comment*{Logger channels 1 and 2}\n"
    " file{ST01_2023}\n"
    "[channel]\n"
    " offset{0}\n"
    " length{86400}\n"
    " channel{1}\n"
    " name{U1}\n"
    " unit{V}\n"
    " sensitivity{1}\n"
    " scale{1}\n"
    " base{0}\n"
    " rotation{0}\n"
    " delay{0s}\n"
    " code{f4}\n"
    " comment*{}\n"
    " file{ST01_2023.1}\n"
    "[channel]\n"
    " offset{0}\n"
    " length{86400}\n"
    " channel{2}\n"
    " name{U2}\n"
    " unit{V}\n"
    " sensitivity{0.5}\n"
    " scale{1}\n"
    " base{0}\n"
    " rotation{0}\n"
    " delay{0s}\n"
    " code{u3}\n"
    " comment*{}\n"
    " file{ST01_2023.2}\n"
    "[]\n";

// Gives the header as the writer would put it out now, without closing the data set or reading its
// file.
std::string textOf(const ddf& d) {
  std::ostringstream os;
  d.wrs(os, 0);
  return os.str();
}

TEST(HeaderText, TheExampleReadsAndIsWrittenBackUnchanged) {
  TempDir d;
  writeFile(d / "ST01_2023.ddf", example);
  ddf set;
  ASSERT_TRUE(set.open(d / "ST01_2023"));
  EXPECT_EQ(set.Length(), 86400);
  EXPECT_EQ(set.Site(), "North slope hut");
  EXPECT_EQ(set.Date().getstr(6), "01.01.2023 00:00:00.000000");
  ASSERT_EQ(set.Channels(), 2);
  // The file key is taken relative to the folder of the header, not the current directory.
  EXPECT_EQ(set.Chan(1)->Path(), d / "ST01_2023.2");
  EXPECT_EQ(set.Chan(1)->Sensitivity(), 0.5);
  EXPECT_EQ(set.Chan(1)->Code(), 1);
  EXPECT_EQ(set.Chan(0)->Mode(), 1);
  EXPECT_EQ(set.EDate().getstr(6), "01.01.2023 23:59:59.000000");
  EXPECT_EQ(textOf(set), example);
  EXPECT_TRUE(set.close());
  // Opening for update and closing without a change must leave the header's bytes as they were.
  EXPECT_EQ(readFile(d / "ST01_2023.ddf"), example);
  EXPECT_EQ(listing(d), "ST01_2023.ddf ST01_2023.lock ") << "no data file opened, no temporary file left";
}

// Reads a header text in memory as the data set /d/ST01_2023.
int statusOf(const std::string& text) {
  // Nothing is read from /d. The name matters only because its last part must equal the text's
  // file key, or the status would be 19 whatever else the text holds.
  iddf h;
  h.open("/d/ST01_2023", text.c_str());
  return h.Status();
}

// The example with one piece of text replaced.
std::string edited(const std::string& from, const std::string& to) {
  // Only the first match is replaced, so an edit of " offset{0}" reaches channel 1 alone. The
  // closing brace in " file{ST01_2023}" keeps that search off the channels' file keys. A piece
  // that is not found is reported, and replace() then throws std::out_of_range.
  std::string s = example;
  const std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return s.replace(at, from.size(), to);
}

TEST(HeaderText, ReaderStatuses) {
  struct Case {
    std::string text;
    int status;
    const char* what;
  };
  // Takes off the last three characters, "[]" and the line end, so that only the end marker is
  // missing.
  const std::string cut = example.substr(0, example.size() - 3);
  // Statuses 4 to 6 concern the type id, 18 text that does not parse, 19 a file key that is
  // missing or names another data set, and 20 a sampling that reads well but is zero. That is why
  // "-1s" gives 18 and not 20: the text form has no negative spans. A section is known by its
  // first letter in either case; one of an unknown kind is passed over only while it is empty.
  const Case cases[] = {
      {example, 0, "the example"},
      {"#ddfTXT", 4, "shorter than the type id"},
      {"", 4, "empty"},
      {"#ddfBZ20" + example.substr(8), 5, "the second type id"},
      {"#ddftxt0" + example.substr(8), 6, "lower-case type id"},
      {cut, 18, "no end marker"},
      {example.substr(0, 300), 18, "cut off"},
      {"#ddfTXT0", 18, "nothing after the type id"},
      {"#ddfTXT0 x[info][]", 18, "text before the first section"},
      {edited(" file{ST01_2023}\n", ""), 19, "no file key"},
      {edited(" file{ST01_2023}\n", " file{ST01_2024}\n"), 19, "another data set"},
      {edited("sampling{1s}", "sampling{0s}"), 20, "zero sampling"},
      {edited("sampling{1s}", "sampling{-1s}"), 18, "negative span text"},
      {edited("[info]", "[ INFO  ]"), 0, "capitals and blanks"},
      {edited("[info]", "[i]"), 0, "the first letter only"},
      {edited("[info]", "[x]\n[info]"), 0, "an empty section of another kind"},
      {edited("[info]", "[x] a{1}\n[info]"), 18, "a pair in a passed-over section"},
      {edited("[]\n", "[ ]\ntrailing text"), 0, "blank end marker, text after it"},
      {edited("comment*{Logger", "comment{Logger"), 18, "key not in the info table"},
      {edited(" offset{0}", " sampling{1s}"), 18, "key not in the channel table"},
      {edited("code{f4}", "code{F4}"), 18, "code in capitals"},
      {edited(" code{f4}\n", ""), 18, "no code"},
      {edited("code{f4}", "code{***}"), 18, "the writer's mark of a bad code"},
      {edited("version{100}", "version{}"), 18, "an empty number"},
      {edited("\n[channel]\n offset{0}", "\n[channel]\n offset{0x}"), 18, "letter after a number"},
      {edited("date{01.01.2023 00:00:00.000000}", "date{1 jan 2000 0:0:0}"), 0, "named date"},
      {edited("date{01.01.2023 00:00:00.000000}", "date{32.01.2023 0:0:0}"), 18, "bad date"},
  };
  for (const Case& c : cases) EXPECT_EQ(statusOf(c.text), c.status) << c.what;
}

TEST(HeaderText, CarriageReturnsAreWhitespaceExceptInRawValues) {
  // Turns every line end into CR LF. The example has no line break inside a value, so each CR
  // falls between pairs or sections, where it has to be skipped like a blank.
  std::string crlf;
  for (char ch : example) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  iddf h;
  ASSERT_TRUE(h.open("/d/ST01_2023", crlf.c_str()));
  EXPECT_EQ(h.Site(), "North slope hut");
  EXPECT_EQ(h.Comment(), "Logger channels 1 and 2");
  EXPECT_EQ(h.Chan(0)->Comment(), "");
  EXPECT_EQ(h.Length(), 86400);
}

TEST(HeaderText, LengthComesFromTheChannelsAndDuplicatesAreKept) {
  // The second channel now has number 1 too, and a second offset key after its offset{0}. The
  // later key wins, so the channel ends at 100 + 86400 = 86500.
  const std::string text = edited(" channel{2}", " channel{1}\n offset{100}");
  iddf h;
  ASSERT_TRUE(h.open("/d/ST01_2023", text.c_str()));
  EXPECT_EQ(h.Length(), 86500);
  ASSERT_EQ(h.Channels(), 2);
  // Both channels of number 1 are kept, and lchan() gives the index of the last one.
  EXPECT_EQ(h.lchan(1), 1);
  EXPECT_EQ(h.lchan(2), -1);
  // With no channel section the length is 0, whatever the info section says. The same object is
  // used again, so the two channels read before must be gone as well.
  const std::string none = "#ddfTXT0[info] length{77} file{ST01_2023}[]";
  ASSERT_TRUE(h.open("/d/ST01_2023", none.c_str()));
  EXPECT_EQ(h.Length(), 0);
  EXPECT_EQ(h.Channels(), 0);
}

TEST(HeaderText, AFailedChannelIsDroppedTheOnesBeforeStay) {
  // u5 is no known code, so reading stops in the second channel section. The header's status is
  // 18, not the status chan::init() sets for a bad code. Channel 1, complete by then, stays until
  // close().
  const std::string text = edited("code{u3}", "code{u5}");
  iddf h;
  EXPECT_FALSE(h.open("/d/ST01_2023", text.c_str()));
  EXPECT_EQ(h.Status(), 18);
  EXPECT_EQ(h.Channels(), 1);
  EXPECT_EQ(h.File(), "/d/ST01_2023");
  h.close();
  EXPECT_EQ(h.Status(), 1);
  EXPECT_EQ(h.Channels(), 0);
}

TEST(HeaderText, ChannelSectionStatuses) {
  struct Case {
    const char* text;
    int result;
    int status;
  };
  // Each text starts where the section header has ended, and the '[' of the next section ends it.
  // A section that reads well gives 0 and leaves the channel at -8, not opened, even without a
  // file key. A missing or unknown code gives -5 with status 22. A key outside the channel table
  // gives -3 and a text that stops inside a value -4, both with status 21.
  const Case cases[] = {
      {"code{u2} file{a}[", 0, -8},
      {"code{txt}[", 0, -8},
      {"code{u 2}[", -5, 22},
      {"[", -5, 22},
      {"code{u2} sampling{1s}[", -3, 21},
      {"code{u2", -4, 21},
  };
  for (const Case& c : cases) {
    std::istringstream is(c.text);
    chan ch("S", 1, 0, 0, 0);
    EXPECT_EQ(ch.init(is, "dir/"), c.result) << c.text;
    EXPECT_EQ(ch.Status(), c.status) << c.text;
  }
}

TEST(HeaderText, SectionHeaders) {
  struct Case {
    const char* text;
    char result;
  };
  // The result is the first letter of the name in lower case, a blank for the end marker, and 0
  // when no section header can be read: other text stands before the '[' or the ']' is missing.
  // Blank and 0 must stay apart, since one is the proper end of a header and the other an error. A
  // byte outside ASCII comes back unchanged.
  const Case cases[] = {
      {"[info]", 'i'}, {" \n[ Channel ]", 'c'}, {"[]", ' '},    {"[  ]", ' '},
      {"[Xyz]", 'x'},  {"x[info]", 0},          {"[info", 0},   {"", 0},
      {"[", 0},        {"[ \n", 0},             {"[\xC4]", '\xC4'},
  };
  for (const Case& c : cases) {
    std::istringstream is(c.text);
    EXPECT_EQ(iddf::rds(is), c.result) << c.text;
  }
}

TEST(HeaderText, WriterFormatsDoublesEscapesTextsAndMarksBadCodes) {
  TempDir d;
  ddf set;
  ASSERT_TRUE(set.create(d / "X"));
  set.setSite("two  blanks");
  set.setLatitude("a}b");
  set.setComment("line 1\n  line 2}");
  set.setSampling(DT::time(1500000L));
  // The arguments are channel number, code and offset. The refused call must leave no channel
  // behind: the next one uses number 3 again, and the header then counts one channel.
  EXPECT_EQ(set.add(3, 7, 5), nullptr) << "a code outside the table is refused";
  EXPECT_EQ(set.Status(), ddf_status::codeRefused);
  chan* c = set.add(3, ddf_code::f4, 5);
  ASSERT_NE(c, nullptr);
  c->setSensitivity(0.123456789);
  c->setScale(1234567);
  c->setBase(-0.5);
  c->setRotation(1e-7);
  c->setName("n}}");
  // A '}' inside a value is doubled, and the closing brace follows: the name "n}}" is written with
  // four braces and then a fifth. Line breaks and repeated blanks are written as they are. Doubles
  // keep 6 significant digits, so 0.123456789 becomes 0.123457 and 1234567 becomes 1.23457e+06.
  const std::string expect =
      "#ddfTXT0\n[info]\n version{100}\n date{01.01.2000 00:00:00.000000}\n"
      " sampling{1.5s}\n length{0}\n channels{1}\n site{two  blanks}\n latitude{a}}b}\n"
      " longitude{}\n height{}\n comment*{line 1\n  line 2}}}\n file{X}\n"
      "[channel]\n offset{5}\n length{0}\n channel{3}\n name{n}}}}}\n unit{}\n"
      " sensitivity{0.123457}\n scale{1.23457e+06}\n base{-0.5}\n rotation{1e-07}\n"
      " delay{0s}\n code{f4}\n comment*{}\n file{X.3}\n[]\n";
  EXPECT_EQ(textOf(set), expect);
  EXPECT_TRUE(set.close());
  EXPECT_EQ(readFile(d / "X.ddf"), expect);
  iddf back(d / "X");
  EXPECT_EQ(back.Status(), 0);

  // Only a channel made outside a data set can hold such a code; it is written as "***",
  // which does not read back.
  const chan bad(d / "Y", 1, 7, 0, ddf_mode::create);
  std::ostringstream os;
  bad.wrs(os);
  EXPECT_NE(os.str().find(" code{***}\n"), std::string::npos) << os.str();
  writeFile(d / "Y.ddf", "#ddfTXT0\n[info]\n file{Y}\n" + os.str() + "[]\n");
  EXPECT_EQ(iddf(d / "Y").Status(), 18) << "the *** code does not read back";
}

TEST(HeaderText, WrittenValuesReadBack) {
  TempDir d;
  {
    // There is no close() here. The header must be complete on disk once the block ends and the
    // object is destroyed, as it is read back right after.
    ddf set;
    ASSERT_TRUE(set.create(d / "X"));
    set.setSite("two  blanks");
    set.setComment("a}b\nsecond line ");
    ASSERT_NE(set.add(1, 0, 0), nullptr);
  }
  iddf h(d / "X");
  ASSERT_EQ(h.Status(), 0);
  // In a plain value the reader folds a run of blanks into one. A key with a star, such as
  // comment*, is raw: its line break and the blank at its end survive, and only the doubled '}' is
  // undone.
  EXPECT_EQ(h.Site(), "two blanks");
  EXPECT_EQ(h.Comment(), "a}b\nsecond line ");
}

// Every text key of the key list is written under its key, in list order, and read back into
// the same value; the named accessors are the same values.
TEST(HeaderText, EveryTextKeyIsWrittenAndReadBack) {
  TempDir d;
  std::string want;
  {
    ddf set;
    ASSERT_TRUE(set.create(d / "K"));
    // Each value carries the name of its own key, so two keys exchanged by the writer or the
    // reader would show. The name is not always the key: the comment is named "comment" but
    // written under "comment*".
    for (int k = 0; k < iddf::textKeys; ++k) {
      set.setText(k, std::string("value ") + iddf::textKey[k].name);
      want += std::string(" ") + iddf::textKey[k].key + "{value " + iddf::textKey[k].name + "}\n";
    }
    // The text keys are searched for as one piece between the channels and file lines, so a key
    // that is missing, added or out of order fails.
    EXPECT_NE(textOf(set).find(" channels{0}\n" + want + " file{K}\n"), std::string::npos);
  }
  iddf h(d / "K");
  ASSERT_EQ(h.Status(), 0);
  for (int k = 0; k < iddf::textKeys; ++k)
    EXPECT_EQ(h.Text(k), std::string("value ") + iddf::textKey[k].name) << k;
  // The named accessors must give what Text(k) gives for their key, so they depend on the order of
  // the key list.
  EXPECT_EQ(h.Site(), "value site");
  EXPECT_EQ(h.Latitude(), "value latitude");
  EXPECT_EQ(h.Longitude(), "value longitude");
  EXPECT_EQ(h.Height(), "value height");
  EXPECT_EQ(h.Comment(), "value comment");
}

TEST(HeaderText, DataFilesInSubdirectoriesAreNamedAsRead) {
  TempDir d;
  std::filesystem::create_directory(d / "data");
  const std::string text = edited("file{ST01_2023.1}", "file{data/ST01_2023.1}");
  writeFile(d / "ST01_2023.ddf", text);
  ddf set;
  ASSERT_TRUE(set.open(d / "ST01_2023"));
  EXPECT_EQ(set.Chan(0)->Path(), d / "data/ST01_2023.1");
  const double v = 1;
  // Writes one sample into the last slot of channel 1, whose data file does not exist yet. The
  // file must come out at full length, 86400 samples of 4 bytes, and the header keeps its text
  // because the channel's end has not moved.
  EXPECT_EQ(set.rewrite(1, 1, &v, 86399), 0);
  EXPECT_TRUE(set.close());
  EXPECT_EQ(readFile(d / "ST01_2023.ddf"), text);
  EXPECT_EQ(readFile(d / "data/ST01_2023.1").size(), 86400u * 4);
}

}  // namespace

namespace {

// The value text forms at the points the format page spells out: white space between a month
// name and the year, a term's letter after blanks, and doubles written as %g writes them.
TEST(HeaderText, TextFormsAtTheirDocumentedEdges) {
  // Each row sets one of the two values; the other comes back as the default, 01.01.2000 or 1s.
  // Terms of a span are added up, and one without a letter counts as seconds, so "1 5" is 6s.
  // Seconds merge into one term, as 1s and .5s give 1.5s, while minutes stay a term of their own.
  // Between day and month blanks are accepted but a tab is not.
  const struct {
    const char* info;  // pairs of the info section
    const char* date;  // as written back (form 6); null: the header does not read
    const char* sampling;
  } reads[] = {
      {"date{5 mar\t2025 1:2:3}", "05.03.2025 01:02:03.000000", "1s"},
      {"date{5 mar\n 2025 1:2:3}", "05.03.2025 01:02:03.000000", "1s"},
      {"date{5 mar2025 1:2:3}", "05.03.2025 01:02:03.000000", "1s"},
      {"date{5  mar 2025 1:2:3}", "05.03.2025 01:02:03.000000", "1s"},
      {"date{5\tmar 2025 1:2:3}", nullptr, nullptr},
      {"sampling{1 m .5s}", "01.01.2000 00:00:00.000000", "1m .5s"},
      {"sampling{1s .5s}", "01.01.2000 00:00:00.000000", "1.5s"},
      {"sampling{1 5}", "01.01.2000 00:00:00.000000", "6s"},
      {"sampling{1 .5s}", nullptr, nullptr},  // '.' is taken as the first term's letter
  };
  for (const auto& c : reads) {
    ddf d;
    const std::string text = std::string("#ddfTXT0[info] file{F} ") + c.info + "[]";
    // Calls the open() of the base class, which reads the header from the text in memory. The
    // object is still a ddf because textOf() needs one.
    ASSERT_EQ(d.iddf::open("F", text.c_str()), c.date != nullptr) << c.info;
    if (c.date == nullptr) {
      EXPECT_EQ(d.Status(), ddf_status::badHeader) << c.info;
      continue;
    }
    const std::string written = textOf(d);
    EXPECT_NE(written.find(std::string(" date{") + c.date + "}\n"), std::string::npos) << written;
    EXPECT_NE(written.find(std::string(" sampling{") + c.sampling + "}\n"), std::string::npos) << written;
    d.clear_chans();
  }
  // Doubles: 6 significant digits, the exponent form below 1e-4 and from 1e6 on (after the
  // rounding), trailing zeros dropped; the header's length is the channels' largest end.
  ddf d;
  // The values sit on both sides of the limits: 0.0001 stays a plain number and 0.00001 becomes
  // 1e-05; 100000 stays, while 999999.5 rounds to 1000000 at six digits and so becomes 1e+06.
  ASSERT_TRUE(d.iddf::open("F", "#ddfTXT0[info] file{F} length{99}"
                                "[c] code{u2} length{10} scale{0.0001} sensitivity{0.00001}"
                                " base{100000} rotation{999999.5}[]"));
  const std::string written = textOf(d);
  // Each piece spans neighbouring lines, so the order of the keys is checked along with the
  // values. length{10} is the channel's end and replaces the 99 that was read.
  for (const char* line : {" length{10}\n channels{1}", " sensitivity{1e-05}\n scale{0.0001}\n base{100000}\n"
                           " rotation{1e+06}\n"})
    EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;
  d.clear_chans();
}

}  // namespace
