/*
 * Checks that FakeHost behaves as the rest of the program expects of a host: DOS-style paths
 * matched without regard to case, share modes and region locks, renames, disk space, clock,
 * console and child programs. Most tests prepare the state through direct calls such as WriteFile
 * or SetDiskSpace, act through the host interface (Open, Rename, Stat and so on), then look at the
 * outcome with ReadFile or ListAll. Share modes are run from a table of cases, each on a host of
 * its own. Failures and exit codes are queued before the call that is to meet them, so the order
 * of the calls within a test matters.
 */
#include "platform/testing/fake_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/share_matrix.h"

namespace zam {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Options not named here keep the defaults of OpenOptions; a test that needs another, such as
// append, sets it on the result.
OpenOptions Opts(Access access, Share share,
                 Disposition disposition = Disposition::kOpenExisting) {
  OpenOptions o;
  o.access = access;
  o.share = share;
  o.disposition = disposition;
  return o;
}

// Starts from offset 0 wherever the handle stood and leaves it at the end. A read of zero bytes
// marks the end, so a 5-byte file takes two reads: 5, then 0.
std::string ReadAll(File* f) {
  std::string out;
  EXPECT_EQ(f->Seek(0), IoError::kOk);
  char buf[64];
  size_t got = 0;
  do {
    EXPECT_EQ(f->Read(buf, sizeof(buf), &got), IoError::kOk);
    out.append(buf, got);
  } while (got != 0);
  return out;
}

// GoogleTest builds a new fixture for each test, so no files, queued failures or clock settings
// carry over. Handles held in a test's local variables are closed before host_ goes.
class FakeHostTest : public ::testing::Test {
 protected:
  // `e` may be left out by tests that check only whether a handle came back.
  std::unique_ptr<File> Open(std::string_view path, const OpenOptions& o,
                             IoError* e = nullptr) {
    return host_.Open(path, o, e);
  }
  FakeHost host_;
};

TEST_F(FakeHostTest, NamesAreFoundWithoutRegardToCase) {
  host_.WriteFile("C:\\Fido\\Area\\files.bbs", "one\r\n");
  EXPECT_EQ(host_.ReadFile("c:/FIDO/area/FILES.BBS"), "one\r\n");
  IoError e;
  auto f = Open("C:\\FIDO\\AREA\\Files.Bbs",
                Opts(Access::kRead, Share::kDenyNone), &e);
  ASSERT_NE(f, nullptr) << IoErrorText(e);
  EXPECT_EQ(ReadAll(f.get()), "one\r\n");
  // HostPath answers with the letters as stored, not as asked for.
  EXPECT_EQ(host_.HostPath("c:\\fido\\area\\FILES.BBS"),
            "C:\\Fido\\Area\\files.bbs");
}

TEST_F(FakeHostTest, CreationKeepsAnExistingVariantAndElseTheWrittenName) {
  host_.WriteFile("C:\\OUT\\00c801f8.flo", "^a\r\n");
  OpenOptions append =
      Opts(Access::kWrite, Share::kDenyWrite, Disposition::kOpenAlways);
  // With append set, the write below must land after the existing "^a" line, although the handle
  // was only just opened and never moved to the end.
  append.append = true;
  {
    auto f = Open("C:\\OUT\\00C801F8.FLO", append);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Write("^b\r\n", 4), IoError::kOk);
  }
  {
    auto f = Open("C:\\out\\NEW.FLO", append);
    ASSERT_NE(f, nullptr);
  }
  // Directories are listed with a trailing backslash. NEW.FLO was created through "C:\\out" but
  // appears under "C:\\OUT": the directory keeps its stored letters, and only the new name is
  // taken as written.
  EXPECT_THAT(host_.ListAll(), ElementsAre("C:\\OUT\\", "C:\\OUT\\00c801f8.flo",
                                           "C:\\OUT\\NEW.FLO"));
  EXPECT_EQ(host_.ReadFile("C:\\OUT\\00c801f8.flo"), "^a\r\n^b\r\n");
}

// Exclusive creation serves as a lock only if another spelling of the name counts as the same
// file; otherwise two holders could each create their own. The .CSY name then shows that the
// refusal came from the name and not from the options.
TEST_F(FakeHostTest, CreateNewFailsOnAnyCaseVariant) {
  host_.WriteFile("C:\\OUT\\00c801f8.bsy", "");
  IoError e;
  EXPECT_EQ(
      Open("C:\\OUT\\00C801F8.BSY",
           Opts(Access::kWrite, Share::kDenyAll, Disposition::kCreateNew), &e),
      nullptr);
  EXPECT_EQ(e, IoError::kExists);
  EXPECT_NE(
      Open("C:\\OUT\\00C801F8.CSY",
           Opts(Access::kWrite, Share::kDenyAll, Disposition::kCreateNew), &e),
      nullptr);
}

TEST_F(FakeHostTest, MissingDirectoryIsNotFound) {
  IoError e;
  // kCreateAlways creates a file but not the directory it belongs in. The read below gets the same
  // error for a missing file in the root, so the code alone does not tell the two cases apart.
  EXPECT_EQ(
      Open("C:\\NODIR\\X.TIC",
           Opts(Access::kWrite, Share::kDenyNone, Disposition::kCreateAlways),
           &e),
      nullptr);
  EXPECT_EQ(e, IoError::kNotFound);
  EXPECT_EQ(Open("C:\\X.TIC", Opts(Access::kRead, Share::kDenyNone), &e),
            nullptr);
  EXPECT_EQ(e, IoError::kNotFound);
}

TEST_F(FakeHostTest, RelativePathsFollowTheCurrentDirectory) {
  host_.MakeDirs("D:\\NODE\\IN");
  host_.SetCurrentDirectory("D:\\NODE");
  host_.WriteFile("IN\\A.TIC", "x");
  EXPECT_TRUE(host_.Exists("D:\\NODE\\IN\\A.TIC"));
  // Resolved against D:\NODE: "IN\.." cancels out and "." is dropped, which leaves IN\A.TIC.
  EXPECT_EQ(host_.FullPath("IN\\..\\IN\\.\\A.TIC"), "D:\\NODE\\IN\\A.TIC");
  // A rooted path without a drive takes the current drive but not the current directory, and a
  // trailing backslash is kept.
  EXPECT_EQ(host_.FullPath("\\TMP\\"), "D:\\TMP\\");
  EXPECT_EQ(host_.FullPath("/srv/fido/../x"), "/srv/x");
  // The drive-less tree keeps '/', which tells it from the current drive.
  EXPECT_EQ(host_.FullPath("/srv\\x"), "/srv/x");
  // A path that names its drive keeps its forward slashes here.
  EXPECT_EQ(host_.FullPath("C:/IN/"), "C:/IN/");
}

class FakeHostShareTest : public ::testing::TestWithParam<ShareCase> {};

// Runs one row of the share matrix: a holder with one access and share mode, then a newcomer with
// another. The host is local, so each row starts without open handles.
TEST_P(FakeHostShareTest, SecondOpenMeetsTheFirst) {
  const ShareCase& c = GetParam();
  FakeHost host;
  host.WriteFile("C:\\A.DAT", "data");
  IoError e;
  auto first = host.Open("C:\\A.DAT", Opts(c.held_access, c.held_share), &e);
  ASSERT_NE(first, nullptr);
  // Spelled in other letters than the first open, so the conflict has to be found by file and not
  // by comparing path text.
  auto second = host.Open("c:\\a.dat", Opts(c.new_access, c.new_share), &e);
  if (c.conflict) {
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(e, IoError::kSharingViolation);
  } else {
    EXPECT_NE(second, nullptr) << IoErrorText(e);
  }
  // Closing the holder always lets the newcomer in.
  first.reset();
  // The newcomer's handle must go too: if it was let in, its own share mode could refuse a second
  // open of the same kind, for example write access with kDenyWrite.
  second.reset();
  EXPECT_NE(host.Open("C:\\A.DAT", Opts(c.new_access, c.new_share), &e),
            nullptr);
}

INSTANTIATE_TEST_SUITE_P(Matrix, FakeHostShareTest,
                         ::testing::ValuesIn(ShareMatrix()),
                         [](const ::testing::TestParamInfo<ShareCase>& info) {
                           // GoogleTest needs these names to be unique and made of letters, digits
                           // and underscores.
                           return ShareCaseName(info.param);
                         });

TEST_F(FakeHostTest, RefusedTruncatingOpenLeavesTheContent) {
  host_.WriteFile("C:\\AREAS.BBS", "keep me");
  auto holder = Open("C:\\AREAS.BBS", Opts(Access::kRead, Share::kDenyWrite));
  IoError e;
  // kCreateAlways empties an existing file, so the share check has to come before the truncation.
  // Done the other way round, a refused open would still destroy the content.
  EXPECT_EQ(
      Open("C:\\AREAS.BBS",
           Opts(Access::kWrite, Share::kDenyAll, Disposition::kCreateAlways),
           &e),
      nullptr);
  EXPECT_EQ(e, IoError::kSharingViolation);
  EXPECT_EQ(host_.ReadFile("C:\\AREAS.BBS"), "keep me");
  holder.reset();
  EXPECT_NE(Open("C:\\AREAS.BBS", Opts(Access::kWrite, Share::kDenyAll,
                                       Disposition::kCreateAlways)),
            nullptr);
  EXPECT_EQ(host_.ReadFile("C:\\AREAS.BBS"), "");
}

TEST_F(FakeHostTest, RegionLocksConflictBetweenHandles) {
  host_.WriteFile("C:\\MAIL\\ECHO.SQD", std::string(256, '\0'));
  auto a =
      Open("C:\\MAIL\\ECHO.SQD", Opts(Access::kReadWrite, Share::kDenyNone));
  auto b =
      Open("C:\\MAIL\\ECHO.SQD", Opts(Access::kReadWrite, Share::kDenyNone));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->LockRegion(0, 1), IoError::kOk);
  EXPECT_EQ(b->LockRegion(0, 1), IoError::kSharingViolation);
  // The arguments are offset and length: this takes bytes 1 to 10, next to byte 0 held by `a` but
  // not overlapping it.
  EXPECT_EQ(b->LockRegion(1, 10), IoError::kOk);
  EXPECT_EQ(a->UnlockRegion(0, 1), IoError::kOk);
  EXPECT_EQ(b->LockRegion(0, 1), IoError::kOk);
  // Closing a handle drops its locks.
  b.reset();
  // Bytes 0 to 4 overlap both regions `b` held (byte 0 and bytes 1 to 10), so this succeeds only
  // if closing dropped both.
  EXPECT_EQ(a->LockRegion(0, 5), IoError::kOk);
}

TEST_F(FakeHostTest, RemovedOpenFileKeepsItsHandle) {
  host_.WriteFile("C:\\ZAM.BSY", "");
  auto lock = Open("C:\\ZAM.BSY", Opts(Access::kWrite, Share::kDenyAll));
  ASSERT_NE(lock, nullptr);
  // Removal works even though the file is held with kDenyAll. The name goes at once, while the
  // open handle can still be written to.
  EXPECT_EQ(host_.Remove("C:\\ZAM.BSY"), IoError::kOk);
  EXPECT_FALSE(host_.Exists("C:\\ZAM.BSY"));
  EXPECT_EQ(lock->Write("x", 1), IoError::kOk);
  // A new file of that name is a new file, free of the old holder.
  EXPECT_NE(Open("C:\\ZAM.BSY", Opts(Access::kWrite, Share::kDenyAll,
                                     Disposition::kCreateNew)),
            nullptr);
}

TEST_F(FakeHostTest, FailOpenCountsDownPerMatchingPath) {
  host_.WriteFile("C:\\IN\\A.TIC", "");
  host_.WriteFile("C:\\IN\\B.TIC", "");
  // The count belongs to the rule and is shared by all paths it matches: A.TIC uses up the first
  // failure and b.tic the second, after which A.TIC opens. A pattern without a directory matches
  // in any directory, without regard to case.
  host_.FailOpen("*.tic", IoError::kSharingViolation, 2);
  host_.FailOpen("C:\\IN\\B.TIC", IoError::kAccessDenied, FakeHost::kAlways);
  IoError e;
  OpenOptions read = Opts(Access::kRead, Share::kDenyNone);
  EXPECT_EQ(Open("C:\\IN\\A.TIC", read, &e), nullptr);
  EXPECT_EQ(e, IoError::kSharingViolation);
  // Both rules match this path, and the one added first decides. Once its count is used up, the
  // kAlways rule answers for B.TIC every time.
  EXPECT_EQ(Open("C:\\in\\b.tic", read, &e), nullptr);
  EXPECT_EQ(e, IoError::kSharingViolation);
  EXPECT_NE(Open("C:\\IN\\A.TIC", read, &e), nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Open("C:\\IN\\B.TIC", read, &e), nullptr);
    EXPECT_EQ(e, IoError::kAccessDenied);
  }
}

TEST_F(FakeHostTest, FailRenameAndRemove) {
  host_.WriteFile("C:\\A\\X.$$$", "new");
  host_.WriteFile("C:\\A\\X.BBS", "old");
  // The rule is matched against the target of the rename; the source here is X.$$$.
  host_.FailRename("X.BBS", IoError::kAccessDenied, 1);
  host_.FailRemove("C:\\A\\X.$$$", IoError::kSharingViolation, 1);
  EXPECT_EQ(host_.Rename("C:\\A\\X.$$$", "C:\\A\\X.BBS", true),
            IoError::kAccessDenied);
  EXPECT_EQ(host_.Remove("C:\\A\\X.$$$"), IoError::kSharingViolation);
  // Both single failures are used up and neither changed a file, so the rename now goes through.
  // The replaced file keeps its stored spelling: the listing shows X.BBS, not x.bbs.
  EXPECT_EQ(host_.Rename("C:\\A\\X.$$$", "C:\\A\\x.bbs", true), IoError::kOk);
  EXPECT_EQ(host_.ReadFile("C:\\A\\X.BBS"), "new");
  EXPECT_THAT(host_.ListAll(), ElementsAre("C:\\A\\", "C:\\A\\X.BBS"));
}

TEST_F(FakeHostTest, RenameWithoutReplaceKeepsTarget) {
  host_.WriteFile("C:\\A.TIC", "a");
  host_.WriteFile("C:\\b.tic", "b");
  // b.tic is the same name as B.TIC, so without replace the target counts as taken.
  EXPECT_EQ(host_.Rename("C:\\A.TIC", "C:\\B.TIC", false), IoError::kExists);
  EXPECT_EQ(host_.ReadFile("C:\\B.TIC"), "b");
  // A change of letter case only is a rename of the file to itself.
  EXPECT_EQ(host_.Rename("C:\\A.TIC", "C:\\a.Bad", false), IoError::kOk);
  EXPECT_EQ(host_.Rename("C:\\a.bad", "C:\\A.BAD", false), IoError::kOk);
  // When a file is renamed onto itself the new letters are stored, unlike a rename that replaces
  // another file, where the target's letters stay.
  EXPECT_THAT(host_.ListAll(), ElementsAre("C:\\A.BAD", "C:\\b.tic"));
}

TEST_F(FakeHostTest, RenameMovesDirectoriesWithTheirContent) {
  host_.WriteFile("C:\\OLD\\SUB\\F.TXT", "f");
  ASSERT_EQ(host_.Rename("C:\\OLD", "C:\\New", false), IoError::kOk);
  EXPECT_EQ(host_.ReadFile("C:\\NEW\\SUB\\F.TXT"), "f");
  EXPECT_THAT(host_.ListAll(), ElementsAre("C:\\New\\", "C:\\New\\SUB\\",
                                           "C:\\New\\SUB\\F.TXT"));
  // A directory cannot move below itself; its subtree would no longer hang from the root.
  EXPECT_EQ(host_.Rename("C:\\NEW", "C:\\NEW\\SUB\\X", false),
            IoError::kInvalid);
}

TEST_F(FakeHostTest, DiskSpaceRunsOutMidWrite) {
  host_.SetDiskSpace(10);
  auto f = Open("C:\\BIG", Opts(Access::kWrite, Share::kDenyAll,
                                Disposition::kCreateAlways));
  ASSERT_NE(f, nullptr);
  size_t put = 0;
  EXPECT_EQ(f->Write("123456", 6, &put), IoError::kOk);
  // Six of the ten bytes are used, so four of these six fit. They stay in the file, and `put`
  // reports them along with the error.
  EXPECT_EQ(f->Write("abcdef", 6, &put), IoError::kNoSpace);
  EXPECT_EQ(put, 4u);
  EXPECT_EQ(host_.ReadFile("C:\\BIG"), "123456abcd");
  // Overwriting in place needs no space; removing gives it back.
  ASSERT_EQ(f->Seek(0), IoError::kOk);
  EXPECT_EQ(f->Write("XY", 2), IoError::kOk);
  f.reset();
  EXPECT_EQ(host_.Remove("C:\\BIG"), IoError::kOk);
  host_.WriteFile("C:\\SMALL", "");
  auto g = Open("C:\\SMALL", Opts(Access::kWrite, Share::kDenyNone));
  // Fills the whole ten bytes again, which fits only if removing BIG gave back all it had used.
  EXPECT_EQ(g->Write("0123456789", 10), IoError::kOk);
}

TEST_F(FakeHostTest, AWritePastTheEndNeedsSpaceForTheGapToo) {
  host_.SetDiskSpace(6);
  auto f = Open("C:\\GAP", Opts(Access::kWrite, Share::kDenyAll,
                                Disposition::kCreateAlways));
  ASSERT_NE(f, nullptr);
  // Starts at a value no write here can give, so that a count left unset would show.
  size_t put = 9;
  // Four bytes of gap leave room for two of the data.
  ASSERT_EQ(f->Seek(4), IoError::kOk);
  EXPECT_EQ(f->Write("abcdef", 6, &put), IoError::kNoSpace);
  EXPECT_EQ(put, 2u);
  // The length is given because the text starts with zero bytes, at which a plain literal would
  // end.
  EXPECT_EQ(host_.ReadFile("C:\\GAP"), std::string("\0\0\0\0ab", 6));
  // A gap larger than the space left takes nothing.
  ASSERT_EQ(f->Seek(20), IoError::kOk);
  EXPECT_EQ(f->Write("xyz", 3, &put), IoError::kNoSpace);
  EXPECT_EQ(put, 0u);
  // The gap alone would take 14 bytes (6 to 19) and none are left. The file must not grow by part
  // of a gap.
  EXPECT_EQ(host_.ReadFile("C:\\GAP")->size(), 6u);
}

TEST_F(FakeHostTest, CallsAreRecordedInFullForm) {
  host_.MakeDirs("C:\\IN");
  host_.SetCurrentDirectory("C:\\IN");
  IoError e;
  (void)Open("a.tic", Opts(Access::kRead, Share::kDenyNone), &e);
  FileInfo info;
  (void)host_.Stat("C:/IN/B", &info);
  (void)host_.Remove("..\\X");
  host_.SleepSeconds(1);
  (void)host_.RunProgram({"pkunzip", "-o", "x.zip"});
  // Calls are recorded in order even when they fail, as the open and the stat of missing files do
  // here. Paths are made absolute with backslashes but keep the letters of the caller. The setup
  // calls MakeDirs and SetCurrentDirectory leave no entry.
  EXPECT_THAT(host_.calls(),
              ElementsAre("Open C:\\IN\\a.tic", "Stat C:\\IN\\B",
                          "Remove C:\\X", "Sleep 1", "Run pkunzip -o x.zip"));
}

TEST_F(FakeHostTest, SleepAdvancesTheClock) {
  host_.SetNow(1000);
  host_.SleepSeconds(1);
  host_.SleepSeconds(1);
  // The exact sum shows that the clock moves only by the seconds slept, not by itself between
  // calls.
  EXPECT_EQ(host_.Now(), 1002);
  EXPECT_EQ(host_.sleep_count(), 2);
}

TEST_F(FakeHostTest, LocalTimeRoundTripsWithOffset) {
  host_.SetUtcOffset(3 * 3600);
  // 2024-02-29 23:30:00 UTC is 1 March 02:30 at UTC+3.
  CivilTime c = host_.LocalTime(1709249400);
  EXPECT_EQ(c.year, 2024);
  EXPECT_EQ(c.month, 3);
  EXPECT_EQ(c.day, 1);
  EXPECT_EQ(c.hour, 2);
  EXPECT_EQ(c.minute, 30);
  EXPECT_EQ(c.weekday, 5);  // Friday
  // Counted from 0: January and February of a leap year have 31 + 29 = 60 days, so 1 March is day
  // 60. The month above counts from 1.
  EXPECT_EQ(c.yearday, 60);
  EXPECT_EQ(host_.FromLocalTime(c), 1709249400);
}

TEST_F(FakeHostTest, ListDirectoryIsSortedAndShallow) {
  host_.WriteFile("C:\\IN\\b.tic", "");
  host_.WriteFile("C:\\IN\\A.TIC", "12");
  host_.WriteFile("C:\\IN\\SUB\\C.TIC", "");
  std::vector<DirEntry> list;
  ASSERT_EQ(host_.ListDirectory("c:\\in\\", &list), IoError::kOk);
  std::vector<std::string> names;
  for (const DirEntry& d : list) names.push_back(d.name);
  // Sorted by byte value, so upper case comes before lower case: SUB stands before b.tic. C.TIC is
  // left out because it lies one level down.
  EXPECT_THAT(names, ElementsAre("A.TIC", "SUB", "b.tic"));
  EXPECT_EQ(list[0].info.size, 2u);
  EXPECT_TRUE(list[1].info.is_directory);
  EXPECT_EQ(host_.ListDirectory("C:\\NONE", &list), IoError::kNotFound);
  // The list still held three entries from the call before; a failed listing must empty it.
  EXPECT_THAT(list, IsEmpty());
}

TEST_F(FakeHostTest, ProgramsAndConsole) {
  host_.QueueExitCode(3);
  EXPECT_EQ(host_.RunProgram({"arc", "x"}), 3);
  // The queued code 3 served one run only; with nothing queued, a program exits with 0.
  EXPECT_EQ(host_.RunShell("arc x"), 0);
  // The handler stands in for the program: it sees the arguments, may change files on the host
  // while the call runs, and its return value becomes the exit code.
  host_.SetProgramHandler([this](const std::vector<std::string>& argv) {
    host_.WriteFile("C:\\FILE_ID.DIZ", argv.back());
    return 1;
  });
  EXPECT_EQ(host_.RunProgram({"unzip", "desc"}), 1);
  EXPECT_EQ(host_.ReadFile("C:\\FILE_ID.DIZ"), "desc");
  host_.QueueConsoleLine("FILES");
  std::string line;
  EXPECT_TRUE(host_.ReadConsoleLine(&line));
  EXPECT_EQ(line, "FILES");
  // With no line left the call returns false, as at the end of input.
  EXPECT_FALSE(host_.ReadConsoleLine(&line));
  host_.WriteStdout("out");
  host_.WriteStderr("err");
  EXPECT_EQ(host_.stdout_text(), "out");
  EXPECT_EQ(host_.stderr_text(), "err");
  host_.SetEnv("MAXIMUS", "C:\\MAX\\MAX.PRM");
  EXPECT_EQ(host_.GetEnv("MAXIMUS"), "C:\\MAX\\MAX.PRM");
  // A variable that was not set gives nullopt, which differs from one set to an empty string.
  EXPECT_EQ(host_.GetEnv("ComSpec"), std::nullopt);
}

TEST_F(FakeHostTest, StatKnowsDirectoriesDevicesAndReadOnlyFiles) {
  host_.WriteFile("C:\\RO.TXT", "abc");
  host_.SetReadOnly("C:\\RO.TXT", true);
  host_.SetMtime("C:\\RO.TXT", 12345);
  FileInfo info;
  ASSERT_EQ(host_.Stat("c:\\ro.txt", &info), IoError::kOk);
  EXPECT_FALSE(info.writable);
  EXPECT_EQ(info.attributes, kAttrReadOnly | kAttrArchive);
  EXPECT_EQ(info.size, 3u);
  EXPECT_EQ(info.mtime, 12345);
  // A trailing backslash asks for a directory, so a plain file of that name does not match.
  EXPECT_EQ(host_.Stat("C:\\RO.TXT\\", &info), IoError::kNotFound);
  IoError e;
  EXPECT_EQ(Open("C:\\RO.TXT", Opts(Access::kWrite, Share::kDenyNone), &e),
            nullptr);
  // Nobody else holds the file, so the refusal comes from the read-only attribute and is not
  // reported as a sharing violation.
  EXPECT_EQ(e, IoError::kAccessDenied);
  // The device name is known without a directory, and no such file was created.
  ASSERT_EQ(host_.Stat("NUL", &info), IoError::kOk);
  EXPECT_TRUE(info.is_device);
  ASSERT_EQ(host_.Stat("C:\\", &info), IoError::kOk);
  EXPECT_TRUE(info.is_directory);
}

}  // namespace
}  // namespace zam
