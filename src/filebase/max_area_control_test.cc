/*
 * Checks the way a new file area reaches the Maximus control file, from the plain text functions
 * up to a command run on the real system. The first tests call the block builder and the inserter
 * on strings. The next ones go through MaxAreaConfig on a fake host, which can refuse an open, run
 * out of disk space or kill the rewrite part-way, and compare the control file before and after.
 * The last ones cover the compile command, which depends on an earlier AddArea on the same config
 * object, and end with a run in a real directory tree.
 */
#include "filebase/max_area_control.h"

#include <gtest/gtest.h>

#include <string>

#include "filebase/max_area_config.h"
#include "platform/testing/fake_host.h"
#include "support/node_tree.h"

namespace zam {
namespace {

// Util encloses Dos and Os2, and one area follows after all divisions are closed. The indented
// lower-case begin line shows that leading blanks and case do not matter; the words after the
// division name are ignored by the inserter.
constexpr char kControl[] =
    "% areas\n"
    "FileDivisionBegin Util Normal misc/util Utilities\n"
    "FileArea util.misc\n"
    "End FileArea\n"
    "  filedivisionbegin Dos Normal misc/dos DOS\n"
    "FileArea util.dos.one\n"
    "End FileArea\n"
    "FileDivisionEnd\n"
    "FileDivisionBegin Os2 Normal misc/os2 OS/2\n"
    "FileDivisionEnd\n"
    "FileDivisionEnd\n"
    "FileArea last\n"
    "End FileArea\n";

TEST(MaxAreaControlTest, TheBlockNamesTheAreaWithoutDots) {
  // With no description the tag stands in for it with its dots kept, while the area name gets
  // underscores.
  EXPECT_EQ(MakeFileAreaBlock("NET.FILES.NEW", "", "/srv/files/new/", "Normal"),
            "\nFileArea NET_FILES_NEW\n    ACS Normal\n    Desc NET.FILES.NEW\n"
            "    Download /srv/files/new/\nEnd FileArea\n\n");
  EXPECT_EQ(MakeFileAreaBlock("A", "New files", "C:\\A\\", "Sysop"),
            "\nFileArea A\n    ACS Sysop\n    Desc New files\n"
            "    Download C:\\A\\\nEnd FileArea\n\n");
}

TEST(MaxAreaControlTest, InsertsInsideTheDivisionOrAtTheEnd) {
  const std::string control = kControl;
  // The three end lines close Dos, Os2 and Util in that order, so the first match is the end of
  // Dos and the last one the end of Util.
  const size_t dos_end = control.find("FileDivisionEnd\n");
  const size_t util_end = control.rfind("FileDivisionEnd\n");
  struct Case {
    const char* division;
    InsertAreaResult want;
    size_t at;  // where the block lands in kControl
  };
  const Case cases[] = {
      {"Util.Dos", InsertAreaResult::kDivisionFound, dos_end},
      {"util.dos", InsertAreaResult::kDivisionFound, dos_end},
      {"Util", InsertAreaResult::kDivisionFound, util_end},
      // Os2's end only shortens the path: Util.Os2 is found, Os2 alone not.
      {"Util.Os2", InsertAreaResult::kDivisionFound,
       control.find("FileDivisionEnd\n", dos_end + 1)},
      {"Os2", InsertAreaResult::kDone, control.size()},
      {"Dos", InsertAreaResult::kDone, control.size()},
      {"", InsertAreaResult::kDone, control.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.division);
    std::string out;
    ASSERT_EQ(InsertFileAreaText(control, c.division, "<BLOCK>\n", &out),
              c.want);
    // Nothing but the block may differ: the text on both sides of the insertion point has to come
    // through byte for byte.
    EXPECT_EQ(out,
              control.substr(0, c.at) + "<BLOCK>\n" + control.substr(c.at));
  }
}

TEST(MaxAreaControlTest, KeepsLineEndsAndLongLines) {
  const std::string long_line = "% " + std::string(600, 'x');
  std::string out;
  // The first line ends in CR LF, so the block "\nB\n" goes in as "\r\nB\r\n". The unfinished
  // "last" gets a bare "\n", because that is decided line by line. The long line has 602
  // characters, beyond the 511 read for words, and still has to come out whole.
  ASSERT_EQ(InsertFileAreaText("FileArea a\r\n" + long_line + "\r\nlast", "",
                               "\nB\n", &out),
            InsertAreaResult::kDone);
  EXPECT_EQ(out, "FileArea a\r\n" + long_line + "\r\nlast\n\r\nB\r\n");
}

TEST(MaxAreaControlTest, UnbalancedDivisionsAreRefused) {
  struct Case {
    const char* what;
    std::string text;
    const char* division;
    InsertAreaResult want;
    int line;
  };
  const Case cases[] = {
      {"end before any begin", "% x\nFileDivisionEnd\n", "",
       InsertAreaResult::kEndWithoutBegin, 2},
      {"one end too many",
       "FileDivisionBegin A\nFileDivisionEnd\nFileDivisionEnd\n", "B",
       InsertAreaResult::kEndWithoutBegin, 3},
      {"file ends inside a division", "FileDivisionBegin A\nFileArea x\n", "B",
       InsertAreaResult::kBeginWithoutEnd, 0},
      {"begin without a name", "FileDivisionBegin\n", "",
       InsertAreaResult::kBadBegin, 1},
      {"nested too deep",
       "FileDivisionBegin " + std::string(60, 'a') + "\nFileDivisionBegin " +
           std::string(39, 'b') + "\n",
       "", InsertAreaResult::kBadBegin, 2},
  };
  for (const Case& c : cases) {
    // Both start with values the inserter would not produce here, so the checks can tell "left
    // alone" from "written". The line number is reset to 0 even when no single line is at fault,
    // as when the text ends inside a division.
    std::string out = "untouched";
    int line = -1;
    EXPECT_EQ(InsertFileAreaText(c.text, c.division, "B\n", &out, &line),
              c.want)
        << c.what;
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_EQ(out, "untouched") << c.what;
  }
  // 60 + "." + 38 is the longest path.
  std::string out;
  EXPECT_EQ(
      InsertFileAreaText("FileDivisionBegin " + std::string(60, 'a') +
                             "\nFileDivisionBegin " + std::string(38, 'b') +
                             "\nFileDivisionEnd\nFileDivisionEnd\n",
                         "", "B\n", &out),
      InsertAreaResult::kDone);
}

// The control file lives in the fake host's memory. host_ is declared before scoped_, which holds
// its address, and so is destroyed after it.
class MaxAreaAddTest : public ::testing::Test {
 protected:
  FakeHost host_;
  ScopedHost scoped_{&host_};
  MaxAreaConfig config_;
};

TEST_F(MaxAreaAddTest, ReplacesTheControlFileOrLeavesItAsItWas) {
  ASSERT_EQ(config_.AddArea("A", "", "C:\\A\\"),
            MaxAreaConfig::AddResult::kDone);  // not configured
  // Without a MaxAreaAdd statement adding an area succeeds as a no-op: it touches no file and does
  // not count as an area added.
  EXPECT_FALSE(config_.areas_added());
  EXPECT_TRUE(host_.calls().empty());

  // "Normal" turns up as the ACS line of the new block, and "Util" is the division it goes into.
  ASSERT_EQ(
      config_.ParseStatement("MaxAreaAdd C:\\MAX\\FILEAREA.CTL 10 Normal Util"),
      StatementResult::kDone);
  host_.WriteFile("C:\\MAX\\FILEAREA.CTL",
                  "FileDivisionBegin Util\r\nFileDivisionEnd\r\n");
  ASSERT_EQ(config_.AddArea("NEW.AREA", "New files", "C:\\FILES\\NEW\\"),
            MaxAreaConfig::AddResult::kDone);
  EXPECT_TRUE(config_.areas_added());
  // The block is built with "\n" and takes CR LF from the first line of the file. It lands before
  // the FileDivisionEnd, with its own blank lines around it.
  EXPECT_EQ(host_.ReadFile("C:\\MAX\\FILEAREA.CTL"),
            "FileDivisionBegin Util\r\n\r\nFileArea NEW_AREA\r\n    ACS "
            "Normal\r\n    Desc New files\r\n    Download C:\\FILES\\NEW\\\r\n"
            "End FileArea\r\n\r\nFileDivisionEnd\r\n");
  // The new text is written under this name first, so it must be gone after a good rewrite.
  EXPECT_FALSE(host_.Exists("C:\\MAX\\FILEAREA.BAK"));

  struct Case {
    const char* what;
    std::function<void()> setup;
    std::string want_log;
  };
  const std::string unbalanced = "FileDivisionEnd\r\n";
  // One case fails while the text is examined, the next when the temporary is opened, the last
  // while it is being written.
  const Case cases[] = {
      {"unbalanced",
       [&] { host_.WriteFile("C:\\MAX\\FILEAREA.CTL", unbalanced); },
       "FileDivisionEnd without FileDivisionBegin"},
      {"temporary cannot be made",
       [&] {
         host_.WriteFile("C:\\MAX\\FILEAREA.CTL", "% x\r\n");
         host_.FailOpen("C:\\MAX\\FILEAREA.BAK", IoError::kAccessDenied, 1);
       },
       "Cannot write C:\\MAX\\FILEAREA.CTL"},
      {"disk full",
       [&] {
         host_.WriteFile("C:\\MAX\\FILEAREA.CTL", "% x\r\n");
         host_.SetDiskSpace(10);
       },
       "Cannot write C:\\MAX\\FILEAREA.CTL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setup();
    // Read after the setup, since each case puts its own control file in place.
    const std::string before = *host_.ReadFile("C:\\MAX\\FILEAREA.CTL");
    EXPECT_EQ(config_.AddArea("B", "", "C:\\B\\"),
              MaxAreaConfig::AddResult::kFailed);
    // The fixture's host serves all the cases, so the space limit is lifted before the next one
    // starts.
    host_.SetDiskSpace(UINT64_MAX);
    EXPECT_EQ(host_.ReadFile("C:\\MAX\\FILEAREA.CTL"), before);
    // A rewrite that fails must not leave its temporary behind either.
    EXPECT_FALSE(host_.Exists("C:\\MAX\\FILEAREA.BAK"));
    EXPECT_NE(host_.stdout_text().find(c.want_log), std::string::npos);
  }
}

// Killed after any step, or any byte, of the rewrite: the BBS finds the
// control file as it was or with the new area, never cut short, and the
// next run's rewrite goes through.
TEST(MaxAreaAddKillTest, KilledRewriteLeavesTheOldOrTheNewControlFile) {
  constexpr char kCtl[] = "C:\\MAX\\FILEAREA.CTL";
  const std::string old_text =
      "FileDivisionBegin Util\r\nFileArea OLD\r\n    Download C:\\OLD\\\r\n"
      "End FileArea\r\nFileDivisionEnd\r\n";
  // Each call makes a fresh config, as a new run of the program would, so the files on the current
  // host are all that carries over from a killed run.
  auto add = [](const char* tag) {
    MaxAreaConfig config;
    EXPECT_EQ(config.ParseStatement(
                  "MaxAreaAdd C:\\MAX\\FILEAREA.CTL 10 Normal Util"),
              StatementResult::kDone);
    return config.AddArea(tag, "New files", "C:\\FILES\\NEW\\");
  };
  // An undisturbed run on a host of its own supplies the text that the killed runs are measured
  // against.
  std::string new_text;
  {
    FakeHost host;
    ScopedHost scoped(&host);
    host.WriteFile(kCtl, old_text);
    ASSERT_EQ(add("NEW"), MaxAreaConfig::AddResult::kDone);
    new_text = host.ReadFile(kCtl).value();
  }
  // The first round counts whole steps, the second counts bytes, which also stops in the middle of
  // a write.
  for (bool cut_writes : {false, true}) {
    bool finished = false;
    // The kill point moves on by one with a new host each time, until a run gets far enough for
    // the new text to be in place.
    for (uint64_t cut = 0; !finished; ++cut) {
      SCOPED_TRACE((cut_writes ? "killed after byte " : "killed after step ") +
                   std::to_string(cut));
      // Keeps the loop from running forever if the new text never appears.
      ASSERT_LT(cut, 1000u);
      FakeHost host;
      ScopedHost scoped(&host);
      host.WriteFile(kCtl, old_text);
      host.KillAfter(cut, cut_writes);
      (void)add("NEW");
      // Lifts the kill, so that the reads and the second attempt below work again.
      host.KillAfter(std::nullopt);
      // The placeholder equals neither text, so a control file that has vanished fails the next
      // check.
      const std::string text = host.ReadFile(kCtl).value_or("<missing>");
      finished = text == new_text;
      ASSERT_TRUE(text == old_text || finished) << text;
      if (!finished) {
        // Done just when the old text is still there, as a second add would otherwise insert the
        // block twice. Whatever temporary the killed run left must not stop this one.
        ASSERT_EQ(add("NEW"), MaxAreaConfig::AddResult::kDone);
        EXPECT_EQ(host.ReadFile(kCtl), new_text);
        EXPECT_FALSE(host.Exists("C:\\MAX\\FILEAREA.BAK"));
      }
    }
  }
}

}  // namespace
}  // namespace zam

namespace zam {
namespace {

// Starts each test with a control file and a MaxAreaAdd statement that names no division, so that
// AddArea succeeds and the outcome depends on the compile command alone.
class MaxAreaCompileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.WriteFile("C:\\MAX\\FILEAREA.CTL", "% areas\r\n");
    ASSERT_EQ(config_.ParseStatement("MaxAreaAdd C:\\MAX\\FILEAREA.CTL 0 N"),
              StatementResult::kDone);
  }
  FakeHost host_;
  ScopedHost scoped_{&host_};
  MaxAreaConfig config_;
};

TEST_F(MaxAreaCompileTest, RunsTheCommandOnlyAfterAnAreaWasAdded) {
  ASSERT_EQ(config_.ParseStatement("MaxAreaCompile  silt maxfile -x %a  "),
            StatementResult::kDone);
  // No area has been added yet, so there is nothing to compile, and that counts as success.
  EXPECT_EQ(config_.Compile("C:\\MAX\\"), MaxAreaConfig::CompileResult::kDone);
  EXPECT_TRUE(host_.programs_run().empty());

  ASSERT_EQ(config_.AddArea("A", "", "C:\\A\\"),
            MaxAreaConfig::AddResult::kDone);
  // An exit code other than 0 is printed but is no failure: the command did start.
  host_.QueueExitCode(3);
  EXPECT_EQ(config_.Compile("C:\\MAX\\"), MaxAreaConfig::CompileResult::kDone);
  ASSERT_EQ(host_.programs_run().size(), 1u);
  // Extra blanks around the command are dropped, and "%a" is passed on as it is.
  EXPECT_EQ(host_.programs_run()[0],
            (std::vector<std::string>{"silt", "maxfile", "-x", "%a"}));
  EXPECT_EQ(host_.program_directories()[0], "C:\\MAX\\");
  EXPECT_NE(host_.stdout_text().find("Executing \"silt maxfile -x %a\"\n"
                                     "Exit code: 3\n"),
            std::string::npos)
      << host_.stdout_text();

  // Neither the program nor the shell could start it.
  host_.QueueExitCode(-1);
  host_.QueueExitCode(-1);
  // The area added above still counts, so the command is tried again without another AddArea.
  EXPECT_EQ(config_.Compile(""), MaxAreaConfig::CompileResult::kFailed);
  EXPECT_EQ(host_.program_directories().back(), "");
}

TEST_F(MaxAreaCompileTest, WithoutACommandNothingRuns) {
  ASSERT_EQ(config_.AddArea("A", "", "C:\\A\\"),
            MaxAreaConfig::AddResult::kDone);
  EXPECT_EQ(config_.Compile("C:\\MAX\\"), MaxAreaConfig::CompileResult::kDone);
  EXPECT_TRUE(host_.programs_run().empty());
}

}  // namespace
}  // namespace zam

namespace zam {
namespace {

// On the real host: the control file gains the area, and the compile
// command starts in the Maximus system directory.
TEST(MaxAreaRealHostTest, AddsTheAreaAndCompilesInTheSystemDirectory) {
  testing::NodeTree tree;
  // The name is lower case on disk, while the statement below spells it "FileArea.Ctl". Reading it
  // back under the lower-case name shows that the existing file was changed, on a case-sensitive
  // system too.
  tree.Write("max/filearea.ctl",
             "FileDivisionBegin util Normal misc/util Utilities\n"
             "FileDivisionEnd\n");
  tree.MakeDir("elsewhere");
  MaxAreaConfig config;
  ASSERT_EQ(
      config.ParseStatement("MaxAreaAdd " + tree.Path("max/FileArea.Ctl") +
                            " 10/1A Normal util"),
      StatementResult::kDone);
  // A command that writes down the directory it runs in.
#ifdef _WIN32
  const std::string compile = "cmd /c \"cd >compiled.txt & exit 4\"";
  // The shell's own line end is part of the expected text: CR LF here, a bare "\n" from pwd below.
  const std::string compiled = tree.HostPath("max") + "\r\n";
#else
  const std::string compile = "sh -c \"pwd >compiled.txt; exit 4\"";
  const std::string compiled = tree.Path("max") + "\n";
#endif
  ASSERT_EQ(config.ParseStatement("MaxAreaCompile " + compile),
            StatementResult::kDone);
  ASSERT_EQ(config.AddArea("NET.FILES", "", tree.Path("files/net") + "/"),
            MaxAreaConfig::AddResult::kDone);
  EXPECT_EQ(tree.Read("max/filearea.ctl"),
            "FileDivisionBegin util Normal misc/util Utilities\n"
            "\nFileArea NET_FILES\n    ACS Normal\n    Desc NET.FILES\n"
            "    Download " +
                tree.Path("files/net") +
                "/\nEnd FileArea\n\nFileDivisionEnd\n");
  // The command exits with 4, which again is not a failure.
  EXPECT_EQ(config.Compile(tree.Path("max") + "/"),
            MaxAreaConfig::CompileResult::kDone);
  // The command writes to a relative name, so the place where the file turns up also tells where
  // it was started.
  EXPECT_EQ(tree.Read("max/compiled.txt"), compiled);
  EXPECT_FALSE(tree.Exists("compiled.txt"));
}

}  // namespace
}  // namespace zam
