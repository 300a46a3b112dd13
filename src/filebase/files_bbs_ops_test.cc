/*
 * Runs the files.bbs operations against a fake host, so that files, list and screen output live in
 * memory and disk errors can be forced. Each test writes the files and list it needs, calls one
 * operation, then compares the exact list text, the screen lines or the result code. The tests
 * cover replacing, appending, reading and deleting; an empty style stands for lists without
 * continuation lines.
 */
#include "filebase/files_bbs_ops.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/host.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

constexpr char kDir[] = "C:\\AREA\\";
constexpr char kList[] = "C:\\AREA\\files.bbs";

class FilesBbsOpsTest : public ::testing::Test {
 protected:
  std::string ListText() { return host_.ReadFile(kList).value_or("<none>"); }
  // The screen shows each log line without its level character.
  const std::string& Screen() { return host_.stdout_text(); }

  // The order of these members matters: the host is built first, then installed, and only then is
  // the area directory made. Destruction runs backwards, so the host outlives its installation.
  FakeHost host_;
  ScopedHost scoped_{&host_};
  const bool made_ = (host_.MakeDirs(kDir), true);
};

// The entry "new.zip" goes although the call says "NEW.ZIP", so names match without regard to
// case, and the log shows the caller's spelling. No deletion is logged for NEW.ZIP, as only the
// replaced file is deleted.
TEST_F(FilesBbsOpsTest, ReplaceOldEntriesDeletesAndLogs) {
  host_.WriteFile("C:\\AREA\\OLD.ZIP", "old");
  host_.WriteFile("C:\\AREA\\NEW.ZIP", "previous new");
  host_.WriteFile(
      kList, "OLD.ZIP the old one\r\nKEEP.ZIP stays\r\nnew.zip before\r\n");
  ReplaceOldEntries(kDir, "OLD.ZIP", "NEW.ZIP", {});
  EXPECT_FALSE(host_.Exists("C:\\AREA\\OLD.ZIP"));
  EXPECT_EQ(ListText(), "KEEP.ZIP stays\r\n");
  EXPECT_EQ(Screen(),
            "Deleted C:\\AREA\\OLD.ZIP\n"
            "OLD.ZIP removed from C:\\AREA\\files.bbs\n"
            "NEW.ZIP removed from C:\\AREA\\files.bbs\n");
}

// Only the replaced name is reported as not found; a new name without an entry is the normal case
// and stays silent.
TEST_F(FilesBbsOpsTest, ReplaceOldEntriesReportsWhatItDidNotFind) {
  host_.WriteFile(kList, "KEEP.ZIP stays\r\n");
  ReplaceOldEntries(kDir, "OLD.ZIP", "NEW.ZIP", {});
  EXPECT_EQ(ListText(), "KEEP.ZIP stays\r\n");
  EXPECT_EQ(Screen(),
            "Cannot find C:\\AREA\\OLD.ZIP\n"
            "OLD.ZIP not found in C:\\AREA\\files.bbs\n");
}

TEST_F(FilesBbsOpsTest, ReplaceOldEntriesWithoutListLogsOnlyTheDeletion) {
  host_.WriteFile("C:\\AREA\\OLD.ZIP", "old");
  ReplaceOldEntries(kDir, "OLD.ZIP", "NEW.ZIP", {});
  EXPECT_EQ(Screen(), "Deleted C:\\AREA\\OLD.ZIP\n");
  EXPECT_FALSE(host_.Exists(kList));
}

// With '+' as the continuation mark, the "+more" line belongs to NEW.ZIP and has to go with it, or
// it would attach itself to the entry before.
TEST_F(FilesBbsOpsTest, ReplaceOldEntriesWithOnlyANewName) {
  host_.WriteFile(kList, "NEW.ZIP before\r\n+more\r\nX x\r\n");
  ReplaceOldEntries(kDir, "", "NEW.ZIP", {0, '+'});
  EXPECT_EQ(ListText(), "X x\r\n");
  EXPECT_EQ(Screen(), "NEW.ZIP removed from C:\\AREA\\files.bbs\n");
}

TEST_F(FilesBbsOpsTest, ReplaceOldEntriesReportsAListItCannotUpdate) {
  host_.WriteFile(kList, "NEW.ZIP before\r\n");
  // The failed rename makes the list update fail, so one error line replaces the usual "removed"
  // line and the old list stays whole.
  host_.FailRename("*.$$$", IoError::kIo, 1);
  ReplaceOldEntries(kDir, "", "NEW.ZIP", {});
  EXPECT_EQ(Screen(), "Cannot update C:\\AREA\\files.bbs\n");
  EXPECT_EQ(ListText(), "NEW.ZIP before\r\n");
}

TEST_F(FilesBbsOpsTest, ReplaceOldEntriesNeverLeavesTheAreaDirectory) {
  host_.WriteFile("C:\\ZAM.CFG", "config");
  host_.WriteFile("C:\\AREA\\SUB\\X.ZIP", "x");
  host_.WriteFile(kList, "X.ZIP x\r\n");
  // The names cover parent steps with both slashes, an absolute path, a subdirectory, ".." alone
  // and a device name. The new name is empty, so nothing else can change the list.
  for (const char* name : {"..\\ZAM.CFG", "../ZAM.CFG", "C:\\ZAM.CFG",
                           "SUB\\X.ZIP", "..", "NUL"}) {
    // Cleared on each pass so that the check below sees the message for this name and not an
    // earlier one.
    host_.ClearOutput();
    ReplaceOldEntries(kDir, name, "", {});
    EXPECT_EQ(Screen().rfind("Replaces ", 0), 0u) << Screen();
    EXPECT_NE(Screen().find(" ignored: name "), std::string::npos);
  }
  EXPECT_TRUE(host_.Exists("C:\\ZAM.CFG"));
  EXPECT_TRUE(host_.Exists("C:\\AREA\\SUB\\X.ZIP"));
  EXPECT_EQ(ListText(), "X.ZIP x\r\n");
}

TEST_F(FilesBbsOpsTest, AppendTicDescriptionJoinsDescLinesWithBlanks) {
  TicFile tic;
  tic.desc_lines.Append("Desc First line");
  tic.desc_lines.Append("Desc");
  tic.desc_lines.Append("Desc   third");
  tic.desc_lines.Append("  desc indented keyword");
  tic.ldesc_lines.Append("Ldesc a much longer long description, not used");
  ASSERT_TRUE(AppendTicDescription(kDir, "A.ZIP", "", tic, {}));
  // Four blanks stand before "third": one join after "First line", one for the bare "Desc", and
  // two left of the three in "Desc   third". The Ldesc line is ignored because the style is empty.
  EXPECT_EQ(ListText(),
            "A.ZIP        First line    third indented keyword\r\n");
}

TEST_F(FilesBbsOpsTest, AppendTicDescriptionWritesTheLongerLdescOnLines) {
  TicFile tic;
  tic.desc_lines.Append("Desc short");
  tic.ldesc_lines.Append("Ldesc long one");
  tic.ldesc_lines.Append("Ldesc");
  tic.ldesc_lines.Append("Ldesc   art kept");
  ASSERT_TRUE(AppendTicDescription(kDir, "A.ZIP", "[new] ", tic, {31, ' '}));
  const std::string pad(31, ' ');
  // The bare "Ldesc" becomes a line of padding alone, and "art kept" keeps two of its three blanks
  // behind the padding.
  EXPECT_EQ(ListText(), "A.ZIP        [new] long one\r\n" + pad + "\r\n" + pad +
                            "  art kept\r\n");
  // Reading back gives four blanks: two for the line feeds around the empty line and two from the
  // indent.
  EXPECT_EQ(ReadDescription("C:\\AREA\\A.ZIP", {31, ' '}),
            "[new] long one    art kept");
}

TEST_F(FilesBbsOpsTest, AppendTicDescriptionLeavesOutLinesThatDoNotFit) {
  TicFile tic;
  // The lines come to over 5000 characters, so the buffer is made larger than that to let the
  // description's own limit do the cutting.
  tic.ldesc_lines = TicLineBuffer(20000);
  tic.desc_lines.Append("Desc d");
  for (int i = 0; i < 5; ++i) {
    tic.ldesc_lines.Append("Ldesc " + std::string(1000, 'a' + i));
  }
  tic.ldesc_lines.Append("Ldesc last");
  ASSERT_TRUE(AppendTicDescription(kDir, "A.ZIP", "", tic, {1, ' '}));
  FilesBbsOptions read;
  read.continuation = {1, ' '};
  // Read through FilesBbs with a size above 4095, because ReadDescription would cut the text at
  // 1023 characters and turn its line feeds into blanks.
  read.desc_size = 8000;
  FilesBbs list(kDir, read);
  FilesBbsEntry entry;
  ASSERT_TRUE(list.FindEntry("A.ZIP", false, "", &entry).name_found);
  // Four lines of 1000 and their line feeds fill 4004 of 4095 characters;
  // the fifth is left out, the short last one fits.
  EXPECT_EQ(entry.description, std::string(1000, 'a') + "\n" +
                                   std::string(1000, 'b') + "\n" +
                                   std::string(1000, 'c') + "\n" +
                                   std::string(1000, 'd') + "\nlast");
}

// A missing list and a list without the entry give the same text.
TEST_F(FilesBbsOpsTest, ReadDescriptionOfAMissingEntry) {
  EXPECT_EQ(ReadDescription("C:\\AREA\\A.ZIP", {}), "(Description Missing)");
  host_.WriteFile(kList, "B.ZIP b\r\n");
  EXPECT_EQ(ReadDescription("C:\\AREA\\A.ZIP", {}), "(Description Missing)");
  EXPECT_EQ(ReadDescription("C:\\AREA\\B.ZIP", {}), "b");
}

TEST_F(FilesBbsOpsTest, DeleteFileAndEntryResults) {
  host_.WriteFile("C:\\AREA\\A.ZIP", "a");
  host_.WriteFile("C:\\AREA\\B.ZIP", "b");
  host_.WriteFile(kList, "A.ZIP a\r\nX x\r\n");
  EXPECT_EQ(DeleteFileAndEntry(kDir, "A.ZIP", {}), DeleteEntryResult::kDone);
  EXPECT_EQ(ListText(), "X x\r\n");
  EXPECT_FALSE(host_.Exists("C:\\AREA\\A.ZIP"));
  // B.ZIP exists as a file but was never listed, so the deletion succeeds and only the entry is
  // missing.
  EXPECT_EQ(DeleteFileAndEntry(kDir, "B.ZIP", {}), DeleteEntryResult::kNoEntry);
  EXPECT_FALSE(host_.Exists("C:\\AREA\\B.ZIP"));
  // C.ZIP was never written, so the delete fails and the list is not touched.
  EXPECT_EQ(DeleteFileAndEntry(kDir, "C.ZIP", {}),
            DeleteEntryResult::kCannotDelete);
  host_.WriteFile("C:\\AREA\\D.ZIP", "d");
  // The list cannot be opened, yet D.ZIP itself is already deleted by then.
  host_.FailOpen(kList, IoError::kAccessDenied, 1);
  EXPECT_EQ(DeleteFileAndEntry(kDir, "D.ZIP", {}),
            DeleteEntryResult::kListFailed);
  // This directory has no list at all, which gives the same result as one that cannot be opened.
  host_.WriteFile("C:\\OTHER\\E.ZIP", "e");
  EXPECT_EQ(DeleteFileAndEntry("C:\\OTHER\\", "E.ZIP", {}),
            DeleteEntryResult::kListFailed);
}

}  // namespace
}  // namespace zam
