/*
 * Feeds TIC texts to ReadTicFile and checks the result code, the TicFile and the NewFileRec it
 * fills. Most tests write the text to a fake host and read it back through the fixture, which
 * keeps one TicFile across reads so that leftovers of an earlier TIC would show. The value rules,
 * TicValue and TicHexValue, are tested directly with small tables. Two tests use real files
 * instead: one reads a received TIC if it is present, the other checks that a symbolic link is
 * refused.
 */
#include "tic/tic_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/testing/fake_host.h"

#ifndef _WIN32
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/posix_host.h"
#endif

namespace zam {
namespace {

constexpr char kTicPath[] = "C:\\IN\\A.TIC";
// The four keywords a TIC needs in secure mode and nothing more. It ends with a line end, so tests
// can append further lines directly; a repeated keyword then overrides the value given here.
constexpr char kHead[] =
    "Area TEST\r\nFrom 2:5020/1\r\nFile A.ZIP\r\nPw SECRET\r\n";

FidoAddress A(int16_t zone, int16_t net, int16_t node, int16_t point = 0) {
  return FidoAddress{zone, net, node, point};
}

class TicReaderTest : public ::testing::Test {
 protected:
  // Writes `text` as the TIC and reads it. The record is replaced before the read because
  // ReadTicFile sets just the fields the TIC names; the TicFile is left as it was, since
  // ReadTicFile resets it itself.
  TicReadResult Read(std::string_view text, bool secure = true) {
    host_.WriteFile(kTicPath, text);
    rec_ = NewFileRec();
    return ReadTicFile(kTicPath, secure, &tic_, &rec_);
  }

  FakeHost host_;
  // ReadTicFile takes its host from CurrentHost(), not from a parameter. Declared after host_, so
  // that the host is built before this object gets its address and is destroyed after it.
  ScopedHost scoped_{&host_};
  TicFile tic_;
  NewFileRec rec_;
};

// Which TICs are usable, in secure mode and without it.
struct UsableCase {
  const char* name;
  std::string text;
  // The two results differ just where the password is the sole thing missing, because the password
  // is checked last and in secure mode alone.
  TicReadResult secure;
  TicReadResult insecure;
};

// Failure messages name the case, not its bytes.
void PrintTo(const UsableCase& c, std::ostream* os) { *os << c.name; }

// Takes the fixture from TicReaderTest and adds the parameter through WithParamInterface;
// TestWithParam would bring in a second ::testing::Test base.
class TicReaderUsableTest : public TicReaderTest,
                            public ::testing::WithParamInterface<UsableCase> {};

TEST_P(TicReaderUsableTest, Decides) {
  const UsableCase& c = GetParam();
  EXPECT_EQ(Read(c.text, true), c.secure);
  EXPECT_EQ(Read(c.text, false), c.insecure);
}

// When several keywords are missing, the first in the order area, from, file, password decides, so
// an empty file reports kNoArea. In "EmptyPwBeforeFile" reading stops at the third line, the File
// line is never seen, and the result is kNoFile in both modes, not kNoPassword.
INSTANTIATE_TEST_SUITE_P(
    Cases, TicReaderUsableTest,
    ::testing::Values(
        UsableCase{"Complete", kHead, TicReadResult::kUsable,
                   TicReadResult::kUsable},
        UsableCase{"AnyLetterCase",
                   "aREA TEST\nFROM 2:5020/1\nfile A.ZIP\npW x\n",
                   TicReadResult::kUsable, TicReadResult::kUsable},
        UsableCase{"LfOnlyAndLastLineUnterminated",
                   "Area TEST\nFrom 2:5020/1\nFile A.ZIP\nPw x",
                   TicReadResult::kUsable, TicReadResult::kUsable},
        UsableCase{"NoPassword", "Area TEST\nFrom 2:5020/1\nFile A.ZIP\n",
                   TicReadResult::kNoPassword, TicReadResult::kUsable},
        UsableCase{"NoArea", "From 2:5020/1\nFile A.ZIP\nPw x\n",
                   TicReadResult::kNoArea, TicReadResult::kNoArea},
        UsableCase{"NoFrom", "Area TEST\nFile A.ZIP\nPw x\n",
                   TicReadResult::kNoFrom, TicReadResult::kNoFrom},
        UsableCase{"NoFile", "Area TEST\nFrom 2:5020/1\nPw x\n",
                   TicReadResult::kNoFile, TicReadResult::kNoFile},
        // A tab does not end a keyword: "Area\tTEST" is an unknown one.
        UsableCase{"TabAfterKeyword",
                   "Area\tTEST\nFrom 2:5020/1\nFile A.ZIP\nPw x\n",
                   TicReadResult::kNoArea, TicReadResult::kNoArea},
        UsableCase{"EmptyAreaEvenAfterAGoodOne",
                   "Area TEST\nFrom 2:5020/1\nFile A.ZIP\nPw x\nArea  \n",
                   TicReadResult::kNoArea, TicReadResult::kNoArea},
        UsableCase{"EmptyFileStopsReading",
                   "Area TEST\nFrom 2:5020/1\nFile\nFile A.ZIP\nPw x\n",
                   TicReadResult::kNoFile, TicReadResult::kNoFile},
        UsableCase{"FromWithoutWord", "Area TEST\nFile A.ZIP\nPw x\nFrom   \n",
                   TicReadResult::kNoFrom, TicReadResult::kNoFrom},
        // An empty Pw ends the reading: what came before counts.
        UsableCase{"EmptyPwAfterTheRest",
                   "Area TEST\nFrom 2:5020/1\nFile A.ZIP\nPw\nPw late\n",
                   TicReadResult::kNoPassword, TicReadResult::kUsable},
        UsableCase{"EmptyPwBeforeFile",
                   "Area TEST\nFrom 2:5020/1\nPw \nFile A.ZIP\n",
                   TicReadResult::kNoFile, TicReadResult::kNoFile},
        UsableCase{"EmptyFile", "", TicReadResult::kNoArea,
                   TicReadResult::kNoArea}),
    [](const auto& info) { return std::string(info.param.name); });

// One line for each way a value is taken. Area drops the blanks and the tab around it, File ends
// at the blank after the closing quote, From uses its first word, and Pw keeps its letter case.
// The Area line also shows that blanks before a keyword are allowed.
TEST_F(TicReaderTest, StoresTheControlValues) {
  ASSERT_EQ(Read("  Area   MY_AREA  \t\r\n"
                 "Origin 2:5020/9.3@fidonet\r\n"
                 "From 2:5020/1 extra words\r\n"
                 "File \"my file.zip\" ignored\r\n"
                 "CRC af083b2d\r\n"
                 "Replaces OLD.ZIP  \r\n"
                 "Pw SeCrEt\r\n"),
            TicReadResult::kUsable);
  EXPECT_EQ(rec_.area_tag, "MY_AREA");
  EXPECT_EQ(rec_.file_name, "my file.zip");
  // The "@fidonet" after the point does not disturb the four numbers.
  EXPECT_EQ(rec_.origin, A(2, 5020, 9, 3));
  EXPECT_EQ(tic_.from, A(2, 5020, 1));
  EXPECT_TRUE(tic_.crc_present);
  EXPECT_EQ(tic_.crc, 0xAF083B2Du);
  EXPECT_EQ(tic_.replaces, "OLD.ZIP");
  EXPECT_EQ(tic_.pw, "SeCrEt");
  // The reader does not touch size and status; these are the values of a fresh record.
  EXPECT_EQ(rec_.size, 0);
  EXPECT_EQ(rec_.status, TicStatus::kAccepted);
}

// The values in kHead are the first occurrences here. Origin, CRC and Replaces are not in it, so
// they appear twice in the added text.
TEST_F(TicReaderTest, LastOccurrenceWins) {
  ASSERT_EQ(Read(std::string(kHead) +
                 "Area OTHER\nFile B.ZIP\nFrom 1:2/3\nOrigin 1:1/1\n"
                 "Origin 1:1/2\nPw NEW\nCRC 1\nCRC 2\nReplaces X\n"
                 "Replaces Y\n"),
            TicReadResult::kUsable);
  EXPECT_EQ(rec_.area_tag, "OTHER");
  EXPECT_EQ(rec_.file_name, "B.ZIP");
  EXPECT_EQ(tic_.from, A(1, 2, 3));
  EXPECT_EQ(rec_.origin, A(1, 1, 2));
  EXPECT_EQ(tic_.pw, "NEW");
  EXPECT_EQ(tic_.crc, 2u);
  EXPECT_EQ(tic_.replaces, "Y");
}

// "From fidonet" has a word, which is enough for the TIC to be usable; the failed parse is ignored
// and From keeps the zeros of the reset. An Origin line without a word is skipped and, unlike such
// a From line, does not end the reading.
TEST_F(TicReaderTest, AddressesThatDoNotParseLeaveZeros) {
  ASSERT_EQ(Read("Area TEST\nFile A.ZIP\nPw x\nFrom fidonet\nOrigin 2:5020\n"
                 "Origin\n"),
            TicReadResult::kUsable);
  EXPECT_EQ(tic_.from, FidoAddress());
  EXPECT_EQ(rec_.origin, FidoAddress());
}

struct ValueCase {
  const char* text;  // what follows the keyword
  const char* expected;
};

// Quotes may open and close within one token: in "a b"c d the blank inside is kept, the c joins on
// after the closing quote, and the next blank ends the value, giving a bc. A doubled quote inside
// quotes gives one quote. Without a closing quote the value runs to the end of the text.
TEST(TicValueTest, QuotedAndPlainValues) {
  const ValueCase cases[] = {
      {" A.ZIP", "A.ZIP"},
      {" \t A.ZIP \t ", "A.ZIP"},
      {" my long name.zip   ", "my long name.zip"},
      {" \"my file.zip\"", "my file.zip"},
      {" \"my file.zip\" more", "my file.zip"},
      {" \"a\tb\"", "a b"},
      {" \"a\"\"b\"", "a\"b"},
      {" \"a b\"c d", "a bc"},
      {" \"unterminated value", "unterminated value"},
      {" \"\"", ""},
      {"", ""},
      {"   ", ""},
  };
  for (const ValueCase& c : cases) {
    EXPECT_EQ(TicValue(c.text), c.expected) << '[' << c.text << ']';
  }
  // The cut applies to the finished value, so the leading blank does not count towards the three
  // characters.
  EXPECT_EQ(TicValue(" abcdef", 3), "abc");
}

// "0x" is skipped just when a hex digit follows. For " 0x" alone the 0 is read as a digit and the
// x stops the loop, giving 0. " 123456789" passes 32 bits at its ninth digit and gives 0xFFFFFFFF,
// while leading zeros add nothing, so sixteen digits can still fit.
TEST(TicHexValueTest, ReadsLikeTheBase16Conversion) {
  const std::pair<const char*, uint32_t> cases[] = {
      {" AF083B2D", 0xAF083B2D},
      {" af083b2d", 0xAF083B2D},
      {"", 0},
      {"   ", 0},
      {" 0x1F", 0x1F},
      {" 0X1f", 0x1F},
      {" 0x", 0},
      {" 12G4", 0x12},
      {"\t\t7", 7},
      {" xyz", 0},
      {" FFFFFFFF", 0xFFFFFFFF},
      {" 123456789", 0xFFFFFFFF},
      {" 00000000AF083B2D", 0xAF083B2D},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(TicHexValue(text), value) << '[' << text << ']';
  }
}

// The crc_present flag is what tells a CRC of 0 from a TIC without a CRC line. The second read
// uses the same TicFile and must clear the flag again.
TEST_F(TicReaderTest, CrcLineWithoutValueIsPresentAndZero) {
  ASSERT_EQ(Read(std::string(kHead) + "Crc\n"), TicReadResult::kUsable);
  EXPECT_TRUE(tic_.crc_present);
  EXPECT_EQ(tic_.crc, 0u);
  ASSERT_EQ(Read(kHead), TicReadResult::kUsable);
  EXPECT_FALSE(tic_.crc_present);
}

// Both lines are far below kTicLineMax, so the cut comes from the length limit given to TicValue
// and not from the line reader.
TEST_F(TicReaderTest, CutsReplacesAndPassword) {
  ASSERT_EQ(Read(std::string(kHead) + "Replaces " + std::string(300, 'r') +
                 "\nPw " + std::string(100, 'p') + "\n"),
            TicReadResult::kUsable);
  EXPECT_EQ(tic_.replaces, std::string(259, 'r'));
  EXPECT_EQ(tic_.pw, std::string(79, 'p'));
}

// Lines are stored whole, with their inner and trailing blanks, the letter case of the keyword and
// blanks in front of it; just the line end is replaced by LF. The groups are mixed in the text to
// show that each buffer keeps its own order.
TEST_F(TicReaderTest, KeepsVerbatimLinesByGroupInOrder) {
  ASSERT_EQ(Read(std::string(kHead) +
                 "Desc First  line  \r\n"
                 "Lfile A Long File Name.zip\r\n"
                 "Path 2:5020/9 1591287303 Thu Jun 04 16:15:03 2020 UTC\r\n"
                 "Seenby 2:5020/9\r\n"
                 "LDesc long one\r\n"
                 "Created by somebody\r\n"
                 "To 2:5020/2\r\n"
                 "dest 2:5020/2\r\n"
                 "  Areadesc  spaced   out\r\n"
                 "Area\tTAB\r\n"
                 "desc second\r\n"
                 "Path 2:5020/1 1591287395 Thu Jun 04 16:16:35 2020 UTC\r\n"
                 "SEENBY 2:5020/1\r\n"
                 "Seenby garbage\r\n"
                 "ldesc two\r\n"),
            TicReadResult::kUsable);
  EXPECT_EQ(tic_.desc_lines.text(), "Desc First  line  \ndesc second\n");
  EXPECT_EQ(tic_.ldesc_lines.text(), "LDesc long one\nldesc two\n");
  EXPECT_EQ(tic_.path_lines.text(),
            "Path 2:5020/9 1591287303 Thu Jun 04 16:15:03 2020 UTC\n"
            "Path 2:5020/1 1591287395 Thu Jun 04 16:16:35 2020 UTC\n");
  EXPECT_EQ(tic_.seenby_lines.text(),
            "Seenby 2:5020/9\nSEENBY 2:5020/1\nSeenby garbage\n");
  // Created, To and Dest are not passed on; unknown keywords are, as they
  // stood (long-name keywords included: they are text, never a path).
  EXPECT_EQ(tic_.other_lines.text(),
            "Lfile A Long File Name.zip\n  Areadesc  spaced   out\n"
            "Area\tTAB\n");
  // "Seenby garbage" yields no address for the set, yet its line is kept above.
  EXPECT_EQ(tic_.seen_by.size(), 2u);
  EXPECT_TRUE(tic_.seen_by.Contains(A(2, 5020, 9)));
  EXPECT_TRUE(tic_.seen_by.Contains(A(2, 5020, 1)));
  // The Ldesc text is not longer than the Desc text.
  EXPECT_EQ(rec_.description, "    First  line  \r    second");
}

// The default line is put in before the announcement is formatted, so it appears in the record's
// description too, with the keyword replaced by four blanks.
TEST_F(TicReaderTest, SuppliesAMissingDescription) {
  ASSERT_EQ(Read(kHead), TicReadResult::kUsable);
  EXPECT_EQ(tic_.desc_lines.text(), "Desc (Description Missing)\n");
  EXPECT_EQ(rec_.description, "    (Description Missing)");
}

// The Ldesc lines together are longer than the Desc text and replace it in the announcement. Their
// keywords give way to four blanks, and a CR separates the lines.
TEST_F(TicReaderTest, AnnouncesTheLongerLdesc) {
  ASSERT_EQ(Read(std::string(kHead) +
                 "Desc short\nLdesc the long description\nLdesc second\n"),
            TicReadResult::kUsable);
  EXPECT_EQ(rec_.description, "    the long description\r    second");
}

// Two limits apply in turn. The line of 3005 characters is cut to 2099 by the line reader, then to
// 2046 plus an LF by the buffer. That From is found afterwards shows that the dropped rest is not
// taken for a new line.
TEST_F(TicReaderTest, CutsLongLinesAndReadsOn) {
  const std::string long_desc = "Desc " + std::string(3000, 'd');
  ASSERT_EQ(Read("Area TEST\n" + long_desc +
                 "\r\nFrom 2:5020/1\n"
                 "File A.ZIP\nPw x\n"),
            TicReadResult::kUsable);
  EXPECT_EQ(tic_.desc_lines.text(), long_desc.substr(0, 2046) + "\n");
  EXPECT_EQ(tic_.from, A(2, 5020, 1));
}

// The set of addresses stops at 500, but a Seenby line is appended to its buffer whether or not
// its address was added.
TEST_F(TicReaderTest, Seenby501IsKeptAsLineButNotInTheSet) {
  std::string text = kHead;
  for (int i = 1; i <= 501; ++i) {
    text += "Seenby 1:1/" + std::to_string(i) + "\r\n";
  }
  ASSERT_EQ(Read(text), TicReadResult::kUsable);
  EXPECT_EQ(tic_.seen_by.size(), 500u);
  EXPECT_TRUE(tic_.seen_by.Contains(A(1, 1, 500)));
  EXPECT_FALSE(tic_.seen_by.Contains(A(1, 1, 501)));
  // 501 lines of at most 15 characters fit the 8096-byte buffer.
  EXPECT_NE(tic_.seenby_lines.text().find("Seenby 1:1/501\n"),
            std::string_view::npos);
}

TEST_F(TicReaderTest, ResetsTheRecordBetweenTics) {
  ASSERT_EQ(Read(std::string(kHead) +
                 "Desc one\nLdesc l\nPath p\nSeenby 1:1/1\nX y\nCRC 5\n"
                 "Replaces R\n"),
            TicReadResult::kUsable);
  // Read without secure mode because this TIC has no Pw. In secure mode the read would end with
  // kNoPassword before the default description is filled in.
  ASSERT_EQ(Read("Area B\nFrom 1:2/3\nFile B.ZIP\n", false),
            TicReadResult::kUsable);
  EXPECT_EQ(tic_.desc_lines.text(), "Desc (Description Missing)\n");
  EXPECT_TRUE(tic_.ldesc_lines.empty());
  EXPECT_TRUE(tic_.path_lines.empty());
  EXPECT_TRUE(tic_.seenby_lines.empty());
  EXPECT_TRUE(tic_.other_lines.empty());
  EXPECT_EQ(tic_.seen_by.size(), 0u);
  EXPECT_FALSE(tic_.crc_present);
  EXPECT_TRUE(tic_.replaces.empty());
  EXPECT_TRUE(tic_.pw.empty());
}

// Calls ReadTicFile directly, since the fixture's Read would create the file first.
TEST_F(TicReaderTest, MissingTicIsLogged) {
  NewFileRec rec;
  EXPECT_EQ(ReadTicFile("C:\\IN\\NONE.TIC", true, &tic_, &rec),
            TicReadResult::kCannotOpen);
  // The exclamation mark that starts the log format is not part of the text on the screen.
  EXPECT_EQ(host_.stdout_text(), "Error: can't open C:\\IN\\NONE.TIC\n");
}

// Uses no fixture, so no fake host is installed and the path is looked up through the default
// host.
TEST(TicReaderRealDataTest, ReadsAReceivedTic) {
  const std::string path =
      std::string(ZAM_SHARED_DIR) + "/realdata/tic/fsxinfo.tic";
  FileInfo info;
  // The data file may be absent from a checkout; the test is then skipped, not failed.
  if (CurrentHost().Stat(path, &info) != IoError::kOk) {
    GTEST_SKIP() << "no " << path;
  }
  TicFile tic;
  NewFileRec rec;
  ASSERT_EQ(ReadTicFile(path, true, &tic, &rec), TicReadResult::kUsable);
  EXPECT_EQ(rec.area_tag, "fsx_info");
  EXPECT_EQ(rec.file_name, "fsxinfo.zip");
  EXPECT_EQ(rec.origin, A(21, 1, 1));
  EXPECT_EQ(tic.from, A(21, 2, 100));
  EXPECT_TRUE(tic.crc_present);
  EXPECT_EQ(tic.crc, 0xAF083B2Du);
  EXPECT_EQ(tic.replaces, "fsxinfo.zip");
  EXPECT_EQ(tic.pw, "WELCOME");
  EXPECT_EQ(tic.desc_lines.text(), "Desc Weekly infopack for fsxNet\n");
  // Counted in the callback, so that an empty buffer, which gives no calls, fails the comparison
  // below.
  int ldesc = 0;
  ForEachTicLine(tic.ldesc_lines.text(), [&](std::string_view line) {
    EXPECT_EQ(line.substr(0, 6), "LDesc ");
    ++ldesc;
  });
  EXPECT_EQ(ldesc, 18);
  // Path and Seenby lines interleave in the file; each group keeps its
  // order.
  std::vector<std::string> paths;
  ForEachTicLine(tic.path_lines.text(), [&](std::string_view line) {
    // The search starts at 5, just past "Path ", and finds the blank after the address. Keyword
    // and address remain, and the time stamp is cut off.
    paths.emplace_back(line.substr(0, line.find(' ', 5)));
  });
  EXPECT_EQ(paths, (std::vector<std::string>{"Path 21:1/1", "Path 21:1/100",
                                             "Path 21:2/100"}));
  EXPECT_EQ(tic.seenby_lines.text(),
            "Seenby 21:1/1\nSeenby 21:1/2\nSeenby 21:1/100\nSeenby 21:1/101\n"
            "Seenby 21:1/151\n");
  EXPECT_EQ(tic.seen_by.size(), 5u);
  // Areadesc and Size are unknown keywords to the reader: they are kept as lines, and the number
  // in Size goes into no field.
  EXPECT_EQ(tic.other_lines.text(),
            "Areadesc Weekly Infopacks (fsxNet, etc.)\nSize 12\n");
  // The Ldesc art is longer than the Desc line and is what is announced.
  EXPECT_EQ(rec.description.substr(0, 4), "    ");
  EXPECT_NE(rec.description.find("fsxnet.txt  -- Info & App"),
            std::string::npos);
}

#ifndef _WIN32
// A TIC is never read through a link in the inbound, also one made after
// the inbound was listed: a link there may lead to any file.
TEST(TicReaderLinkTest, ATicThatIsALinkIsNotRead) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the six X characters in place, so the path has to be a writable string;
  // afterwards it holds the real directory name.
  std::string dir = (fs::temp_directory_path() / "zam_tic_XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(dir + "/target.tic", std::ios::binary) << kHead;
  fs::create_symlink(dir + "/target.tic", dir + "/LINK.TIC");
  // Symbolic links need a real file system, so this test installs the POSIX host for its duration.
  PosixHost host;
  ScopedHost scoped(&host);
  TicFile tic;
  NewFileRec rec;
  EXPECT_EQ(ReadTicFile(dir + "/LINK.TIC", true, &tic, &rec),
            TicReadResult::kCannotOpen);
  // The same content read by its own name is usable, which shows that the refusal above is due to
  // the link.
  EXPECT_EQ(ReadTicFile(dir + "/target.tic", true, &tic, &rec),
            TicReadResult::kUsable);
  // Removes the link itself and does not follow it.
  fs::remove_all(dir);
}
#endif

}  // namespace
}  // namespace zam
