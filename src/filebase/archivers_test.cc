/*
 * Checks the definition parser, the signature search, the extract call and the reading of a
 * description file from an archive, with files and programs played by the fake host. The parser
 * tests compare definitions as short strings, so a failure shows the whole definition at once.
 * Expected lists stand in reverse order of the text, because the block written last comes first.
 * The later tests build their definitions with the same parser, so a parser fault can make them
 * fail too.
 */
#include "filebase/archivers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/external_command.h"
#include "filebase/file_id_diz.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// One definition as text: name|offset|hex ident|extract ("-" none).
std::string Show(const ArchiverDef& d) {
  std::string hex;
  // Read as unsigned: with a signed char, a byte such as 0xea would give a negative index into the
  // digits.
  for (unsigned char c : d.ident) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return d.name + "|" + std::to_string(d.ident_offset) + "|" + hex + "|" +
         d.extract_command.value_or("-");
}

std::vector<std::string> ShowAll(const std::vector<ArchiverDef>& defs) {
  std::vector<std::string> out;
  for (const ArchiverDef& d : defs) out.push_back(Show(d));
  return out;
}

TEST(ArchiverDefsTest, Blocks) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> defs;  // as Show() gives them, head first
  };
  // In the bad-ident case, A ends with offset 3 and no bytes, because "3," is well formed though
  // empty, while B keeps 0,50 since its second Ident does not parse. In the OS2 case, the bare DOS
  // line is skipped and the block stays open.
  const Case cases[] = {
      {"later blocks come first",
       "Archiver ZIP\nIdent 0,504B0304\nExtract unzip %a %f\nEnd\n"
       "archiver ARJ\n ident 0,60ea\n extract arj e %a\nend\n",
       {"ARJ|0|60ea|arj e %a", "ZIP|0|504b0304|unzip %a %f"}},
      {"tabs, comments, CR LF, trailing blanks",
       "\tArchiver\tZIP ; the usual\r\n\tIdent\t0,504b0304   \r\n"
       "\tExtract\tunzip -o %a %f ; one member\r\nEnd\r\n",
       {"ZIP|0|504b0304|unzip -o %a %f"}},
      {"quoted command, doubled quotes, ; inside quotes",
       "Archiver X\nExtract \"x \"\"q\"\" ;y %a\" trailing\nEnd\n",
       {"X|0||x \"q\" ;y %a"}},
      {"negative and signed offsets",
       "Archiver A\nIdent -22,504b0506\nEnd\nArchiver B\nIdent "
       "+2,2d6c68\nEnd\n",
       {"B|2|2d6c68|-", "A|-22|504b0506|-"}},
      {"bad idents are ignored, a good later one counts",
       "Archiver A\nIdent 0504b\nIdent 0,504\nIdent x,50\nIdent 0,zz\n"
       "Ident 3,\nEnd\nArchiver B\nIdent 0,50\nIdent 0,zz\nEnd\n",
       {"B|0|50|-", "A|3||-"}},
      {"OS2 lines are not ours, DOS ones are",
       "OS2 Archiver ZIP\nDOS Archiver ARJ\nDOS\nOS2 Extract x\n"
       "DOS Extract arj e %a\nEnd\n",
       {"ARJ|0||arj e %a"}},
      {"keywords outside a block, and Archiver without a name",
       "Extract x\nIdent 0,50\nEnd\nArchiver\nExtract y\n",
       {}},
      {"Archiver inside a block is ignored; empty commands too",
       "Archiver A\nArchiver B\nExtract\nAdd   \nView v %a\nEnd\n",
       {"A|0||-"}},
      {"an unclosed block at the end is kept",
       "Archiver A\nIdent 0,41",
       {"A|0|41|-"}},
  };
  for (const Case& c : cases) {
    // Names the table row in a failure message.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShowAll(ParseArchiverDefs(c.text)), c.defs);
  }
}

TEST(ArchiverDefsTest, OtherFieldsAndLimits) {
  // The first signature has exactly 64 bytes and is kept; the second has one byte more. Being
  // written first, ZIP stands at index 1 of the result.
  std::vector<ArchiverDef> defs = ParseArchiverDefs(
      "Archiver ZIP\nExtension zip more\nAdd zip -j %a %f\n"
      "Ident 0," +
      std::string(2 * kMaxIdentBytes, 'a') +
      "\nEnd\n"
      "Archiver BIG\nIdent 0," +
      std::string(2 * kMaxIdentBytes + 2, 'a') + "\nEnd\n");
  ASSERT_THAT(defs, SizeIs(2));
  // Only the first word after Extension counts, so "more" is dropped.
  EXPECT_EQ(defs[1].extension, "zip");
  EXPECT_EQ(defs[1].add_command, "zip -j %a %f");
  EXPECT_THAT(defs[1].ident, SizeIs(kMaxIdentBytes));
  EXPECT_THAT(defs[0].ident, IsEmpty());  // more than 64 bytes: ignored

  // Only 255 characters of a line are read.
  defs = ParseArchiverDefs("Archiver A\nExtract " + std::string(300, 'x') +
                           "\nEnd\n");
  ASSERT_THAT(defs, SizeIs(1));
  // "Extract " takes 8 of the 255 characters, which leaves 247 for the command.
  EXPECT_THAT(*defs[0].extract_command, SizeIs(kArchiverLineMax - 8));
}

TEST(ArchiverDefsTest, ReadFromFile) {
  FakeHost host;
  ScopedHost scoped(&host);
  // The file does not exist yet, and that gives an empty list instead of an error.
  EXPECT_THAT(ReadArchiverDefs("C:\\ZAM\\COMPRESS.CFG"), IsEmpty());
  // The overlong line is cut as in the parsed text, and block B after it shows that reading goes
  // on properly.
  host.WriteFile("C:\\ZAM\\COMPRESS.CFG",
                 "Archiver A\r\nExtract " + std::string(300, 'x') +
                     "\r\nEnd\r\nArchiver B\r\nEnd\r\n");
  std::vector<ArchiverDef> defs = ReadArchiverDefs("C:\\ZAM\\COMPRESS.CFG");
  EXPECT_THAT(ShowAll(defs),
              ElementsAre("B|0||-", "A|0||" + std::string(247, 'x')));
}

TEST(RecogniseArchiveTest, SignaturesFromStartAndEnd) {
  // Two definitions can never match: SHORT has no signature bytes and NOCMD has no extract
  // command.
  const std::vector<ArchiverDef> defs = ParseArchiverDefs(
      // Tried in this order: TAIL, SAME2, SAME1, SHORT, LHA, NOCMD.
      "Archiver NOCMD\nIdent 0,504b\nEnd\n"
      "Archiver LHA\nIdent 2,2d6c68\nExtract lha\nEnd\n"
      "Archiver SHORT\nIdent 0,\nExtract short\nEnd\n"
      "Archiver SAME1\nIdent 0,504b0304\nExtract one\nEnd\n"
      "Archiver SAME2\nIdent 0,504b0304\nExtract two\nEnd\n"
      "Archiver TAIL\nIdent -2,ffee\nExtract tail\nEnd\n");
  struct Case {
    const char* name;
    std::string bytes;
    const char* def;  // null: none
  };
  // TAIL looks at 8 - 2 = 6 in its file and is tried before SAME2, although that file also starts
  // with the signature of SAME2. The one-byte file is shorter than the 2 bytes TAIL counts back,
  // and the file cut after "-l" has 4 bytes where LHA needs 2 + 3 = 5.
  const Case cases[] = {
      {"the later of two equal signatures", "PK\x03\x04rest", "SAME2"},
      {"at an offset", "\x21\xc4-lh0-", "LHA"},
      {"counted from the end", std::string("PK\x03\x04..\xff\xee"), "TAIL"},
      {"end signature longer than the file", "\xee", nullptr},
      {"signature beyond the end", "\x21\xc4-l", nullptr},
      {"no extract command never matches", "PKzz", nullptr},
      {"empty file", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    ScopedHost scoped(&host);
    host.WriteFile("C:\\A.BIN", c.bytes);
    IoError e;
    std::unique_ptr<File> f = host.Open("C:\\A.BIN", OpenOptions{}, &e);
    ASSERT_NE(f, nullptr);
    const ArchiverDef* def = RecogniseArchive(defs, f.get());
    // A null definition is compared as an empty name, so both sides are strings and a failure
    // prints them.
    EXPECT_EQ(def == nullptr ? "" : def->name, c.def ? c.def : "");
  }
}

TEST(ExtractFromArchiveTest, Results) {
  FakeHost host;
  ScopedHost scoped(&host);
  // The quotes keep the two blanks of the ODD command, so it is not empty and the archive is
  // recognised, yet it names no program to start.
  const std::vector<ArchiverDef> defs = ParseArchiverDefs(
      "Archiver ZIP\nIdent 0,504b\nExtract unzip -o %a %f\nEnd\n"
      "Archiver ODD\nIdent 0,4f44\nExtract \"  \"\nEnd\n");
  EXPECT_EQ(ExtractFromArchive(defs, "C:\\IN\\NONE.ZIP", "File_Id.Diz", {}),
            kArchiveCannotOpen);
  host.WriteFile("C:\\IN\\X.TXT", "text");
  EXPECT_EQ(ExtractFromArchive(defs, "C:\\IN\\X.TXT", "File_Id.Diz", {}),
            kArchiveNotRecognised);
  host.WriteFile("C:\\IN\\ODD.BIN", "ODD");
  EXPECT_EQ(ExtractFromArchive(defs, "C:\\IN\\ODD.BIN", "File_Id.Diz", {}),
            kCommandNotRun);
  // None of the three failures above may have started a program.
  EXPECT_THAT(host.programs_run(), IsEmpty());

  // The blank in the name must not split the path: %a has to arrive as one argument.
  host.WriteFile("C:\\IN\\A B.ZIP", "PK..");
  // A nonzero exit code is handed back as it is and not turned into one of the negative results.
  host.QueueExitCode(9);
  EXPECT_EQ(ExtractFromArchive(defs, "C:\\IN\\A B.ZIP", "File_Id.Diz",
                               ProcessOptions{"C:\\TMP\\W"}),
            9);
  ASSERT_THAT(host.programs_run(), SizeIs(1));
  EXPECT_THAT(host.programs_run()[0],
              ElementsAre("unzip", "-o", "C:\\IN\\A B.ZIP", "File_Id.Diz"));
  EXPECT_THAT(host.program_directories(), ElementsAre("C:\\TMP\\W"));
}

TEST(ReadDizFromArchiveTest, ReadsTheMemberInAPrivateDirectory) {
  FakeHost host;
  ScopedHost scoped(&host);
  host.SetEnv("TMPDIR", "C:\\TMP");
  host.MakeDirs("C:\\TMP");
  host.WriteFile("C:\\ZAM\\COMPRESS.CFG",
                 "Archiver ZIP\nIdent 0,504b\nExtract unzip %a %f\nEnd\n");
  host.WriteFile("C:\\IN\\A.ZIP", "PK..");
  // Stands in the current directory under the member's name, and must be neither read as the
  // description nor overwritten.
  host.WriteFile("File_Id.Diz", "the sysop's own");
  Config config;
  config.compress_cfg = "C:\\ZAM\\COMPRESS.CFG";

  struct Case {
    const char* name;
    std::optional<std::string> member;  // what the archiver writes; none
    int exit_code;
    std::string text;
  };
  // The text is cleaned on the way: control characters become "?", a tab stays, a lone CR ends a
  // line, and nothing after ^Z is taken. The exit code does not matter as long as the member was
  // written. Text beyond kDizMax characters is cut.
  const Case cases[] = {
      {"CR LF lines", "One\r\nTwo\r\n", 0, "One\nTwo\n"},
      {"failed run that still wrote it", "Partial", 2, "Partial"},
      {"no member", std::nullopt, 0, ""},
      {"control characters and ^Z",
       std::string("A\x01 kludge\x1b[1mB\tC\rD\x7f\x1a"
                   "after"),
       0, "A? kludge?[1mB\tC\nD?"},
      {"too long", std::string(3000, 'x'), 0, std::string(kDizMax, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir;
    // Plays the archiver: it notes the directory the program was started in and writes the member
    // there, or nothing. It is replaced in each round, as it refers to that round's locals.
    host.SetProgramHandler([&](const std::vector<std::string>&) {
      dir = host.program_directories().back();
      if (c.member) host.WriteFile(dir + "\\FILE_ID.DIZ", *c.member);
      return c.exit_code;
    });
    // Filled beforehand, so the case without a member proves that old text is cleared.
    std::string text = "stale";
    ASSERT_FALSE(ReadDizFromArchive(config, "C:\\IN\\A.ZIP", &text).stopped());
    EXPECT_EQ(text, c.text);
    EXPECT_THAT(dir, ::testing::StartsWith("C:\\TMP\\zamdiz."));
    // The private directory has to be gone after each case, also after the failed run and the one
    // that wrote nothing.
    EXPECT_FALSE(host.Exists(dir));
  }
  EXPECT_EQ(host.ReadFile("File_Id.Diz"), "the sysop's own");

  // Without CompressCfg the run ends.
  config.compress_cfg.reset();
  std::string text;
  RunStatus status = ReadDizFromArchive(config, "C:\\IN\\A.ZIP", &text);
  EXPECT_TRUE(status.stopped());
  // Unlike a missing member, which gives an empty text, the missing setting stops the run with
  // this code.
  EXPECT_EQ(status.code(), ExitCode::kHatchInput);
}

}  // namespace
}  // namespace zam
