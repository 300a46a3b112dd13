/*
 * Checks the file services against a FakeHost that each test fills with files, arms with failures
 * and then asks for its sleeps, calls and output, so retries and full disks are tested without
 * waiting or real drives. The FileOpsTest fixture installs that host first, because the services
 * reach their files only through CurrentHost(). Armed failures carry a count, and many expected
 * results depend on which call uses them up. A second, smaller fixture runs the same functions in
 * a temporary directory of the real host, where letter case and kept time stamps matter.
 */
#include "core/file_ops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/wild_match.h"
#include "platform/testing/fake_host.h"
#include "support/node_tree.h"

namespace zam {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Gives each test a fresh host with two empty directories, so no file or armed failure passes from
// one test to the next.
class FileOpsTest : public ::testing::Test {
 protected:
  // A fixed time in the past: a stamp equal to it was kept, one equal to host_.Now() was touched.
  static constexpr int64_t kOldTime = 1600000000;

  void SetUp() override {
    // CopyFile and MoveFile make no directories, so both ends must exist before a test copies
    // anything.
    host_.MakeDirs("C:\\IN");
    host_.MakeDirs("C:\\AREA");
  }
  // The observer lives in a static of file_ops.cc and outlasts the test. The tests install lambdas
  // that hold references to their own locals, so one left in place would be called with dead
  // references.
  void TearDown() override { SetChangedDirectoryObserver(nullptr); }

  void WriteOld(std::string_view path, std::string_view bytes) {
    host_.WriteFile(path, bytes);
    // The stamp is set after the write, so that it is the old time that stays.
    host_.SetMtime(path, kOldTime);
  }
  int64_t MtimeOf(std::string_view path) {
    FileInfo info;
    // A failed Stat marks the test as failed but does not stop it, since ASSERT cannot be used in
    // a function that returns a value.
    EXPECT_EQ(host_.Stat(path, &info), IoError::kOk) << path;
    return info.mtime;
  }
  static std::string Bytes(size_t n) {
    std::string s(n, '\0');
    // i * 7 alone repeats every 256 bytes, which would make all 32768-byte copy blocks equal. The
    // i / 251 term shifts them: byte 0 is 0 but byte 32768 is 130, so a repeated or swapped block
    // shows up.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
  }
  static OpenOptions ReadOptions() { return OpenOptions(); }

  FakeHost host_;
  // Must come after host_, whose address it takes: members are built in this order and destroyed
  // in reverse, so it never outlives the host.
  ScopedHost scoped_{&host_};
};

// --- Retrying opens and deletes. ---

TEST_F(FileOpsTest, OpenRetriesWhileShared) {
  host_.WriteFile("C:\\IN\\A.FLO", "x");
  // Three failures are used up by the first try and two retries; the third retry opens the file,
  // after three sleeps of one second.
  host_.FailOpen("C:\\IN\\A.FLO", IoError::kSharingViolation, 3);
  // Starts as an error so that the check below proves success writes kOk.
  IoError error = IoError::kIo;
  auto f = OpenSharedRetry("C:\\IN\\A.FLO", ReadOptions(), 15, &error);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(error, IoError::kOk);
  EXPECT_EQ(host_.sleep_count(), 3);
  EXPECT_EQ(host_.slept_seconds(), 3);
}

TEST_F(FileOpsTest, OpenGivesUpAfterTheLastRetry) {
  host_.WriteFile("C:\\ZAM.BSY", "");
  // One failure for the first try and one for each of the 600 retries. No sleep follows the last
  // failure, hence 601 tries but 600 sleeps.
  host_.FailOpen("C:\\ZAM.BSY", IoError::kSharingViolation, 601);
  IoError error = IoError::kOk;
  auto f = OpenSharedRetry("C:\\ZAM.BSY", ReadOptions(), kRetriesInstanceLock,
                           &error);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(error, IoError::kSharingViolation);
  EXPECT_EQ(host_.sleep_count(), 600);
}

TEST_F(FileOpsTest, OpenDoesNotWaitForOtherFailures) {
  for (IoError e : {IoError::kNotFound, IoError::kAccessDenied, IoError::kIo}) {
    // Armed for one open only. The sleep count after the loop stays 0 only if none of the three
    // errors led to a retry.
    host_.FailOpen("C:\\IN\\A.FLO", e, 1);
    IoError error = IoError::kOk;
    EXPECT_EQ(OpenSharedRetry("C:\\IN\\A.FLO", ReadOptions(), 15, &error),
              nullptr);
    EXPECT_EQ(error, e);
  }
  EXPECT_EQ(host_.sleep_count(), 0);
}

TEST_F(FileOpsTest, OpenWaitsOutARealHolder) {
  host_.WriteFile("C:\\IN\\A.FLO", "x");
  OpenOptions exclusive;
  exclusive.access = Access::kReadWrite;
  exclusive.share = Share::kDenyAll;
  IoError error;
  // This handle must stay open until the end of the test: it causes the sharing violations itself,
  // with no armed failure. Two retries mean three tries and two sleeps.
  auto holder = host_.Open("C:\\IN\\A.FLO", exclusive, &error);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(OpenSharedRetry("C:\\IN\\A.FLO", exclusive, 2, &error), nullptr);
  EXPECT_EQ(error, IoError::kSharingViolation);
  EXPECT_EQ(host_.sleep_count(), 2);
}

TEST_F(FileOpsTest, PositionedReadsStopAtTheEndAndWritesLandInPlace) {
  host_.WriteFile("C:\\IN\\BASE", "0123456789");
  OpenOptions options;
  options.access = Access::kReadWrite;
  IoError error;
  std::unique_ptr<File> f = host_.Open("C:\\IN\\BASE", options, &error);
  ASSERT_NE(f, nullptr);
  // Old content must not survive in the result, whether the read is short or empty.
  std::string out = "left over";
  // Only 4 of the 8 bytes asked for exist after offset 6. ReadAt reads on until a read gives 0
  // bytes, then cuts the string from 8 to 4.
  ASSERT_EQ(ReadAt(f.get(), 6, 8, &out), IoError::kOk);
  EXPECT_EQ(out, "6789");
  // An offset past the end of the 10 bytes is not an error; it gives kOk and an empty string.
  ASSERT_EQ(ReadAt(f.get(), 20, 4, &out), IoError::kOk);
  EXPECT_EQ(out, "");
  // Replaces "23" only; the bytes around it and the length stay.
  ASSERT_EQ(WriteAt(f.get(), 2, "ab"), IoError::kOk);
  ASSERT_EQ(ReadAt(f.get(), 0, 10, &out), IoError::kOk);
  EXPECT_EQ(out, "01ab456789");
}

TEST_F(FileOpsTest, DeleteRetry) {
  host_.WriteFile("C:\\IN\\A.TIC", "x");
  // The first two tries fail and the third deletes, so two of the 15 retries are used.
  host_.FailRemove("C:\\IN\\A.TIC", IoError::kSharingViolation, 2);
  EXPECT_TRUE(DeleteRetry("C:\\IN\\A.TIC", 15));
  EXPECT_EQ(host_.sleep_count(), 2);
  EXPECT_FALSE(host_.Exists("C:\\IN\\A.TIC"));

  host_.WriteFile("C:\\IN\\B.TIC", "x");
  host_.FailRemove("C:\\IN\\B.TIC", IoError::kAccessDenied, FakeHost::kAlways);
  // Six tries with five sleeps between them. Unlike OpenSharedRetry, DeleteRetry also waits on
  // kAccessDenied; only kNotFound ends it early.
  EXPECT_FALSE(DeleteRetry("C:\\IN\\B.TIC", 5));
  // The host's count runs on through the test: 2 sleeps from the first file plus 5 from this one.
  EXPECT_EQ(host_.sleep_count(), 2 + 5);
  EXPECT_TRUE(host_.Exists("C:\\IN\\B.TIC"));

  // Nothing to wait for when the file is not there.
  EXPECT_FALSE(DeleteRetry("C:\\IN\\NONE.TIC", 15));
  EXPECT_EQ(host_.sleep_count(), 7);
}

// --- Status. ---

TEST_F(FileOpsTest, FileStatusBits) {
  host_.WriteFile("C:\\IN\\A.TIC", "12345");
  host_.SetMtime("C:\\IN\\A.TIC", kOldTime);
  host_.WriteFile("C:\\IN\\RO.TIC", "");
  host_.SetReadOnly("C:\\IN\\RO.TIC", true);
  struct Case {
    const char* path;
    // Bits to compare. The directory rows use 3, which leaves the writable bit of a directory
    // open; the others use 7 and so also prove that no directory bit is set.
    int mask;
    int want;
  } cases[] = {
      {"C:\\IN\\A.TIC", 7, kStatusExists | kStatusWritable},
      {"c:\\in\\a.tic", 7, kStatusExists | kStatusWritable},
      {"C:\\IN\\RO.TIC", 7, kStatusExists},
      {"C:\\IN", 3, kStatusExists | kStatusDirectory},
      {"C:\\IN\\", 3, kStatusExists | kStatusDirectory},
      {"C:\\", 3, kStatusExists | kStatusDirectory},
      {"C:\\IN\\A.TIC\\", 7, 0},  // a file named as a directory
      {"C:\\IN\\NONE", 7, 0},
      {"", 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileStatus(c.path) & c.mask, c.want);
  }
  FileStatusInfo info;
  ASSERT_NE(FileStatus("C:\\IN\\A.TIC", &info), 0);
  EXPECT_EQ(info.size, 5u);
  EXPECT_EQ(info.mtime, static_cast<uint32_t>(kOldTime));
  EXPECT_EQ(FileSize("C:\\IN\\A.TIC"), 5u);
  EXPECT_EQ(FileSize("C:\\IN\\NONE"), 0u);
}

TEST_F(FileOpsTest, DirExists) {
  host_.WriteFile("C:\\IN\\A.TIC", "x");
  EXPECT_TRUE(DirExists("C:\\IN"));
  EXPECT_TRUE(DirExists("C:\\in\\"));
  EXPECT_TRUE(DirExists("C:\\"));
  // Stat succeeds here, so it is the is_directory test that turns the file down.
  EXPECT_FALSE(DirExists("C:\\IN\\A.TIC"));
  EXPECT_FALSE(DirExists("C:\\OUT\\"));
  EXPECT_FALSE(DirExists(""));
}

// "NUL" is the null device in every directory (on Windows and, through the
// host, on Linux): a path through it is never made, and asking again gives
// the same answer (the configuration is read more than once, e.g. after the
// area configuration is rewritten).
TEST_F(FileOpsTest, MakeDirPathNeverMakesTheNullDevice) {
  for (const char* path :
       {"C:\\HOLD\\NUL\\", "C:\\HOLD\\nul", "C:\\HOLD\\Nul\\SUB\\"}) {
    SCOPED_TRACE(path);
    // The first attempt makes C:\HOLD before it fails at the next component, so the second one
    // starts from a different state and must still fail.
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(MakeDirPath(path), MakeDirResult::kFailed);
    }
    EXPECT_FALSE(DirExists("C:\\HOLD\\NUL"));
  }
}

TEST_F(FileOpsTest, MakeDirPath) {
  // The partial paths tried are C:\, C:\FIDO, C:\FIDO\AREAS and C:\FIDO\AREAS\NEW. The closing
  // separator adds no further one, because the character before the end is a separator.
  EXPECT_EQ(MakeDirPath("C:\\FIDO\\AREAS\\NEW\\"), MakeDirResult::kCreated);
  EXPECT_TRUE(DirExists("C:\\FIDO\\AREAS\\NEW"));
  // Drops the calls made so far, so that the list compared below holds those of the next
  // MakeDirPath alone.
  host_.ClearCalls();
  EXPECT_EQ(MakeDirPath("C:\\FIDO\\AREAS\\NEW"), MakeDirResult::kAllExisted);
  // A directory that exists costs one status call, not one per component.
  EXPECT_THAT(host_.calls(), ElementsAre("Stat C:\\FIDO\\AREAS\\NEW"));
  EXPECT_EQ(MakeDirPath("c:\\fido\\areas\\new\\"), MakeDirResult::kAllExisted);
  // The second of two separators ends an empty component, which is skipped, so only TWO is made.
  EXPECT_EQ(MakeDirPath("C:\\FIDO\\\\TWO"), MakeDirResult::kCreated);
  EXPECT_TRUE(DirExists("C:\\FIDO\\TWO"));
  // With no drive the walk starts at 0, and the leading separator makes "/" the first partial
  // path.
  EXPECT_EQ(MakeDirPath("/srv/fido/in/"), MakeDirResult::kCreated);
  EXPECT_TRUE(DirExists("/srv/fido/in"));
  host_.SetCurrentDirectory("C:\\FIDO\\");
  // Without a leading separator there is no root step; the first partial path is REL, taken from
  // the current directory.
  EXPECT_EQ(MakeDirPath("REL\\SUB"), MakeDirResult::kCreated);
  EXPECT_TRUE(DirExists("C:\\FIDO\\REL\\SUB"));
  // The walk is at its end on the first step and breaks off before it asks for a directory with an
  // empty name.
  EXPECT_EQ(MakeDirPath(""), MakeDirResult::kAllExisted);
  EXPECT_EQ(MakeDirPath("C:\\"), MakeDirResult::kAllExisted);

  host_.WriteFile("C:\\FIDO\\FILE", "x");
  // DirExists is false for FILE, and making it fails because the name is taken by a file. The walk
  // stops there and never reaches SUB.
  EXPECT_EQ(MakeDirPath("C:\\FIDO\\FILE\\SUB\\"), MakeDirResult::kFailed);
  EXPECT_FALSE(host_.Exists("C:\\FIDO\\FILE\\SUB"));

  // A network server and share are never made.
  host_.ClearCalls();
  // No separator follows SHARE, so the function returns before its first host call, which the
  // empty call list proves.
  EXPECT_EQ(MakeDirPath("\\\\SERVER\\SHARE"), MakeDirResult::kAllExisted);
  EXPECT_THAT(host_.calls(), IsEmpty());
}

// --- Directory scanning. ---

std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
  // Keeps the order of the entries, so the ElementsAre checks also test the sorting.
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name);
  return names;
}

TEST_F(FileOpsTest, FindFilesUsesDosWildcards) {
  for (const char* name : {"A.TIC", "b.tic", "C.TIC.BAK", "TIC", "README",
                           "X.TI", "ABBA.TIC", "NOTE.TXT"}) {
    host_.WriteFile(std::string("C:\\IN\\") + name, "");
  }
  // A directory whose name fits "*.TIC", to tell the filter on directories from the match on
  // names.
  host_.MakeDirs("C:\\IN\\SUB.TIC");
  // C.TIC.BAK fails because the pattern must use up the whole name, TIC because it has no dot.
  // Capitals sort before small letters in byte order, so b.tic comes last.
  EXPECT_THAT(Names(FindFiles("C:\\IN\\", "*.TIC")),
              ElementsAre("A.TIC", "ABBA.TIC", "b.tic"));
  EXPECT_THAT(Names(FindFiles("C:\\IN", "*.tic", true)),
              ElementsAre("A.TIC", "ABBA.TIC", "SUB.TIC", "b.tic"));
  // All eight files, without SUB.TIC. README and TIC have no dot and match only through the second
  // try of DosMatch, which drops the ".*".
  EXPECT_EQ(FindFiles("C:\\IN", "*.*").size(), 8u);
  EXPECT_EQ(FindFiles("C:\\IN", "*").size(), 8u);
  // Backtracking: "*A.TIC" must find the last "A" of ABBA.
  EXPECT_THAT(Names(FindFiles("C:\\IN", "*A.TIC")),
              ElementsAre("A.TIC", "ABBA.TIC"));
  // '?' takes exactly one character, so ABBA.TIC is left out.
  EXPECT_THAT(Names(FindFiles("C:\\IN", "?.TIC")),
              ElementsAre("A.TIC", "b.tic"));
  EXPECT_THAT(Names(FindFiles("C:\\IN", "README.*")), ElementsAre("README"));
  // One character must follow the T: X.TI fits, while ".TIC" and ".TXT" have one too many.
  EXPECT_THAT(Names(FindFiles("C:\\IN", "*.T?")), ElementsAre("X.TI"));
  EXPECT_THAT(FindFiles("C:\\NONE", "*.*"), IsEmpty());
}

// --- DOS time stamps. ---

TEST_F(FileOpsTest, DosTimeRoundTrip) {
  CivilTime c;
  c.year = 2026;
  c.month = 6;
  c.day = 5;
  c.hour = 14;
  c.minute = 3;
  c.second = 8;
  int64_t t = host_.FromLocalTime(c);
  uint16_t date = 0, time = 0;
  TimeToDos(t, &date, &time);
  // 2026 is stored as 46 years after 1980, in the bits above the month and day.
  EXPECT_EQ(date, (46 << 9) | (6 << 5) | 5);
  // The 8 seconds are stored as 4.
  EXPECT_EQ(time, (14 << 11) | (3 << 5) | 4);
  EXPECT_EQ(DosToTime(date, time), t);
  // Odd seconds are lost: the DOS form counts in two-second steps.
  TimeToDos(t + 1, &date, &time);
  EXPECT_EQ(DosToTime(date, time), t);
  // Local time, not UTC.
  host_.SetUtcOffset(3600);
  TimeToDos(t, &date, &time);
  // The same moment is 15:03:08 one hour east, and reading it back must undo the same offset.
  EXPECT_EQ(time, (15 << 11) | (3 << 5) | 4);
  EXPECT_EQ(DosToTime(date, time), t);
}

TEST_F(FileOpsTest, DosTimeOutsideItsRange) {
  // Nonzero at first, so the zero time expected below must have been written by TimeToDos.
  uint16_t date = 1, time = 1;
  TimeToDos(0, &date, &time);  // 1970
  // Held at the lower end: year 0, month 1, day 1. Month and day start at 1 in the DOS form, so
  // they are not 0.
  EXPECT_EQ(date, (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(time, 0);
  // A zero stamp (no date) still gives a time, 1980-01-01.
  CivilTime c;
  c.year = 1980;
  // DosToTime raises month 0 and day 0 to 1 before it converts.
  EXPECT_EQ(DosToTime(0, 0), host_.FromLocalTime(c));
}

// --- Copy and move. ---

TEST_F(FileOpsTest, CopyKeepsContentAndTime) {
  // 100000 bytes are three full blocks of 32768 and a rest of 1696, so a short last block is
  // covered too.
  const std::string data = Bytes(100000);  // several 32 KB blocks
  WriteOld("C:\\IN\\A.ZIP", data);
  EXPECT_EQ(CopyFile("C:\\IN\\A.ZIP", "C:\\AREA\\A.ZIP", 0), CopyResult::kDone);
  EXPECT_EQ(host_.ReadFile("C:\\AREA\\A.ZIP"), data);
  EXPECT_EQ(host_.ReadFile("C:\\IN\\A.ZIP"), data);
  EXPECT_EQ(MtimeOf("C:\\AREA\\A.ZIP"), kOldTime);
  EXPECT_EQ(host_.OpenHandles("C:\\AREA\\A.ZIP"), 0);
  EXPECT_EQ(host_.OpenHandles("C:\\IN\\A.ZIP"), 0);
}

TEST_F(FileOpsTest, CopyWithTouchTakesNow) {
  // CopyBytes only asks whether touch is 0, so either bit alone leaves the copy with the time of
  // its writing. The second round also replaces the copy of the first.
  for (uint8_t touch : {kTouchWrite, kTouchCreation}) {
    WriteOld("C:\\IN\\A.ZIP", "abc");
    EXPECT_EQ(CopyFile("C:\\IN\\A.ZIP", "C:\\AREA\\A.ZIP", touch),
              CopyResult::kDone);
    EXPECT_EQ(MtimeOf("C:\\AREA\\A.ZIP"), host_.Now());
  }
}

TEST_F(FileOpsTest, CopyReplacesExistingDestination) {
  WriteOld("C:\\IN\\A.ZIP", "new");
  // Longer than the new content and named in another letter case: leftover bytes or a second file
  // beside it would show.
  host_.WriteFile("C:\\AREA\\a.zip", "older and longer");
  EXPECT_EQ(CopyFile("C:\\IN\\A.ZIP", "C:\\AREA\\A.ZIP", 0), CopyResult::kDone);
  EXPECT_EQ(host_.ReadFile("C:\\AREA\\A.ZIP"), "new");
}

TEST_F(FileOpsTest, CopyOnDiskFullRemovesThePartialDestination) {
  WriteOld("C:\\IN\\A.ZIP", Bytes(70000));
  // Room for the first block of 32768 but not for the second. The data goes to the temporary name,
  // so the rename to A.ZIP is never reached.
  host_.SetDiskSpace(40000);
  EXPECT_EQ(CopyFile("C:\\IN\\A.ZIP", "C:\\AREA\\A.ZIP", 0),
            CopyResult::kError);
  EXPECT_FALSE(host_.Exists("C:\\AREA\\A.ZIP"));
  EXPECT_TRUE(host_.Exists("C:\\IN\\A.ZIP"));
}

TEST_F(FileOpsTest, CopyFailures) {
  EXPECT_EQ(CopyFile("C:\\IN\\NONE.ZIP", "C:\\AREA\\NONE.ZIP", 0),
            CopyResult::kError);
  // A directory is no valid source; SourceExists turns it down before anything is opened.
  EXPECT_EQ(CopyFile("C:\\IN", "C:\\AREA\\IN", 0), CopyResult::kError);
  WriteOld("C:\\IN\\A.ZIP", "abc");
  EXPECT_EQ(CopyFile("C:\\IN\\A.ZIP", "C:\\NODIR\\A.ZIP", 0),
            CopyResult::kError);
  // A single failure is enough, because copying opens its files without the retries of
  // OpenSharedRetry. The source is opened first, so no destination is created.
  host_.FailOpen("C:\\IN\\A.ZIP", IoError::kSharingViolation, 1);
  EXPECT_EQ(CopyFile("C:\\IN\\A.ZIP", "C:\\AREA\\A.ZIP", 0),
            CopyResult::kError);
  EXPECT_FALSE(host_.Exists("C:\\AREA\\A.ZIP"));
}

TEST_F(FileOpsTest, CopyOntoItself) {
  WriteOld("C:\\AREA\\A.ZIP", "abc");
  host_.SetCurrentDirectory("C:\\AREA\\");
  // The same file by letter case, by relative name and by forward slashes.
  for (const char* other : {"c:\\area\\a.zip", "A.ZIP", "C:/AREA/A.ZIP"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(CopyFile("C:\\AREA\\A.ZIP", other, 0), CopyResult::kSameFile);
    // CopyFile touches the same file only for kTouchWrite, so the old time must stay here.
    EXPECT_EQ(CopyFile("C:\\AREA\\A.ZIP", other, kTouchCreation),
              CopyResult::kSameFile);
    EXPECT_EQ(MtimeOf("C:\\AREA\\A.ZIP"), kOldTime);
    // Without the SamePath check, a move that fell back to copying would delete the source, which
    // is the only copy.
    EXPECT_EQ(MoveFile("C:\\AREA\\A.ZIP", other, 0), CopyResult::kSameFile);
    EXPECT_EQ(MtimeOf("C:\\AREA\\A.ZIP"), kOldTime);
  }
  EXPECT_EQ(host_.ReadFile("C:\\AREA\\A.ZIP"), "abc");
  EXPECT_EQ(CopyFile("C:\\AREA\\A.ZIP", "a.zip", kTouchWrite),
            CopyResult::kSameFile);
  EXPECT_EQ(MtimeOf("C:\\AREA\\A.ZIP"), host_.Now());
  // A move touches on either bit.
  host_.SetMtime("C:\\AREA\\A.ZIP", kOldTime);
  EXPECT_EQ(MoveFile("C:\\AREA\\A.ZIP", "a.zip", kTouchCreation),
            CopyResult::kSameFile);
  EXPECT_EQ(MtimeOf("C:\\AREA\\A.ZIP"), host_.Now());
  EXPECT_EQ(host_.ReadFile("C:\\AREA\\A.ZIP"), "abc");
}

TEST_F(FileOpsTest, MoveRenamesAndReplaces) {
  WriteOld("C:\\IN\\A.ZIP", "new");
  host_.WriteFile("C:\\AREA\\A.ZIP", "old");
  EXPECT_EQ(MoveFile("C:\\IN\\A.ZIP", "C:\\AREA\\A.ZIP", 0), CopyResult::kDone);
  EXPECT_FALSE(host_.Exists("C:\\IN\\A.ZIP"));
  EXPECT_EQ(host_.ReadFile("C:\\AREA\\A.ZIP"), "new");
  // With touch 0 a rename leaves the stamp alone.
  EXPECT_EQ(MtimeOf("C:\\AREA\\A.ZIP"), kOldTime);
}

TEST_F(FileOpsTest, MoveWithTouch) {
  WriteOld("C:\\IN\\A.ZIP", "new");
  EXPECT_EQ(MoveFile("C:\\IN\\A.ZIP", "C:\\AREA\\A.ZIP", kTouchWrite),
            CopyResult::kDone);
  EXPECT_EQ(MtimeOf("C:\\AREA\\A.ZIP"), host_.Now());

  WriteOld("C:\\IN\\B.ZIP", "new");
  // A rename opens nothing, so the first open of this path is the one in TouchNow. By then the
  // file has moved, hence kTouchFailed and not kError.
  host_.FailOpen("C:\\AREA\\B.ZIP", IoError::kSharingViolation, 1);
  EXPECT_EQ(MoveFile("C:\\IN\\B.ZIP", "C:\\AREA\\B.ZIP", kTouchCreation),
            CopyResult::kTouchFailed);
  EXPECT_EQ(host_.ReadFile("C:\\AREA\\B.ZIP"), "new");
}

TEST_F(FileOpsTest, MoveAcrossDrivesCopiesAndDeletes) {
  host_.MakeDirs("D:\\AREA");
  const std::string data = Bytes(40000);
  WriteOld("C:\\IN\\A.ZIP", data);
  // Forces the copy path. The later rename, from the temporary name into place, has another source
  // path and is not hit.
  host_.FailRename("C:\\IN\\A.ZIP", IoError::kIo, 1);
  EXPECT_EQ(MoveFile("C:\\IN\\A.ZIP", "D:\\AREA\\A.ZIP", 0), CopyResult::kDone);
  EXPECT_EQ(host_.ReadFile("D:\\AREA\\A.ZIP"), data);
  EXPECT_EQ(MtimeOf("D:\\AREA\\A.ZIP"), kOldTime);
  EXPECT_FALSE(host_.Exists("C:\\IN\\A.ZIP"));
}

TEST_F(FileOpsTest, MoveAcrossDrivesKeepsASourceThatCannotBeDeleted) {
  WriteOld("C:\\IN\\A.ZIP", "abc");
  host_.FailRename("C:\\IN\\A.ZIP", IoError::kIo, 1);
  // A copy that succeeds removes nothing itself, so this failure meets the removal of the source.
  host_.FailRemove("C:\\IN\\A.ZIP", IoError::kAccessDenied, 1);
  EXPECT_EQ(MoveFile("C:\\IN\\A.ZIP", "C:\\AREA\\A.ZIP", 0),
            CopyResult::kDeleteSourceFailed);
  EXPECT_EQ(host_.ReadFile("C:\\AREA\\A.ZIP"), "abc");
  EXPECT_EQ(host_.ReadFile("C:\\IN\\A.ZIP"), "abc");
}

TEST_F(FileOpsTest, MoveAcrossDrivesOnDiskFullKeepsTheSource) {
  WriteOld("C:\\IN\\A.ZIP", Bytes(50000));
  host_.FailRename("C:\\IN\\A.ZIP", IoError::kIo, 1);
  // Less than one block, so the first write fails. MoveFile removes the source only after the copy
  // returned kDone.
  host_.SetDiskSpace(10000);
  EXPECT_EQ(MoveFile("C:\\IN\\A.ZIP", "C:\\AREA\\A.ZIP", 0),
            CopyResult::kError);
  EXPECT_FALSE(host_.Exists("C:\\AREA\\A.ZIP"));
  EXPECT_EQ(host_.ReadFile("C:\\IN\\A.ZIP"), Bytes(50000));
}

TEST_F(FileOpsTest, CopyOrMoveFileMessagesAndObserver) {
  std::vector<std::string> noted;
  SetChangedDirectoryObserver(
      [&](std::string_view dir) { noted.emplace_back(dir); });
  struct Case {
    const char* name;
    // Run inside the loop, after the files of the case before are removed; the failures it arms
    // must not be used up by that cleanup.
    std::function<void()> setup;
    bool move;
    uint8_t touch;
    bool ok;
    std::string screen;
    std::vector<std::string> noted;
  } cases[] = {
      {"move",
       [&] { WriteOld("C:\\IN\\A.ZIP", "a"); },
       true,
       0,
       true,
       "Moving C:\\IN\\A.ZIP to C:\\AREA\\A.ZIP\n",
       {"C:\\AREA\\", "C:\\IN\\"}},
      {"copy",
       [&] { WriteOld("C:\\IN\\A.ZIP", "a"); },
       false,
       0,
       true,
       "Copying C:\\IN\\A.ZIP to C:\\AREA\\A.ZIP\n",
       {"C:\\AREA\\"}},
      {"same file",
       [&] {
         WriteOld("C:\\IN\\A.ZIP", "a");
         // The loop does not set this back, so C:\IN stays the current directory for the cases
         // that follow.
         host_.SetCurrentDirectory("C:\\IN");
       },
       false,
       0,
       true,
       "Copying C:\\IN\\A.ZIP to c:\\in\\A.ZIP\n"
       "C:\\IN\\A.ZIP already in c:\\in !\n",
       {"c:\\in"}},
      {"missing source",
       [] {},
       false,
       0,
       false,
       "Copying C:\\IN\\A.ZIP to C:\\AREA\\A.ZIP\n"
       "Error in the copy process !\n",
       {"C:\\AREA\\"}},
      {"source kept",
       [&] {
         WriteOld("C:\\IN\\A.ZIP", "a");
         // The rename fails, the copy works and the source cannot be removed: kDeleteSourceFailed,
         // which CopyOrMoveFile reports as a warning but counts as success. Each failure is armed
         // once, so the next case can clean up.
         host_.FailRename("A.ZIP", IoError::kIo, 1);
         host_.FailRemove("A.ZIP", IoError::kAccessDenied, 1);
       },
       true,
       0,
       true,
       "Moving C:\\IN\\A.ZIP to C:\\AREA\\A.ZIP\n"
       "Warning: can't delete source !\n",
       {"C:\\AREA\\", "C:\\IN\\"}},
      {"touch failed",
       [&] {
         WriteOld("C:\\IN\\A.ZIP", "a");
         // Hits the open in TouchNow, after the rename has already put the file in place.
         host_.FailOpen("C:\\AREA\\A.ZIP", IoError::kAccessDenied, 1);
       },
       true,
       kTouchWrite,
       true,
       "Moving C:\\IN\\A.ZIP to C:\\AREA\\A.ZIP\n"
       "Warning: can't touch destination !\n",
       {"C:\\AREA\\", "C:\\IN\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)host_.Remove("C:\\IN\\A.ZIP");
    (void)host_.Remove("C:\\AREA\\A.ZIP");
    // Screen text and noted directories would otherwise add up from case to case.
    host_.ClearOutput();
    noted.clear();
    c.setup();
    const char* dest =
        std::string(c.name) == "same file" ? "c:\\in" : "C:\\AREA\\";
    EXPECT_EQ(CopyOrMoveFile("C:\\IN\\A.ZIP", dest, c.move, c.touch), c.ok);
    // The first character of each LogScreen format, '+', '!' or ':', is not part of the expected
    // text.
    EXPECT_EQ(host_.stdout_text(), c.screen);
    // The destination comes first, then the source directory for a move. Both are noted before the
    // work starts, so the case with a missing source still notes C:\AREA\.
    EXPECT_EQ(noted, c.noted);
  }
}

TEST_F(FileOpsTest, MoveOfARelativeSourceNotesItsFullDirectory) {
  std::vector<std::string> noted;
  SetChangedDirectoryObserver(
      [&](std::string_view dir) { noted.emplace_back(dir); });
  host_.SetCurrentDirectory("C:\\IN\\");
  WriteOld("C:\\IN\\A.ZIP", "a");
  // A.ZIP has no directory part, so CopyOrMoveFile takes it from the full path instead of passing
  // an empty name to the observer.
  EXPECT_TRUE(CopyOrMoveFile("A.ZIP", "C:\\AREA\\", true, 0));
  ASSERT_EQ(noted.size(), 2u);
  EXPECT_EQ(noted[0], "C:\\AREA\\");
  // Compared without regard to case, as the letter case of the full path is not what is tested.
  EXPECT_TRUE(EqualsNoCase(noted[1], "C:\\IN\\")) << noted[1];
}

// The same services on the real host, in a temporary directory: names
// written in another letter case than stored, and time stamps that the
// file system keeps.
class FileOpsRealHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tree_.root().empty());
    root_ = tree_.root();
    // kCreated, not kAllExisted, proves that the temporary directory started without these names.
    // One path ends in a separator and one does not.
    ASSERT_EQ(MakeDirPath(root_ + "/in/"), MakeDirResult::kCreated);
    ASSERT_EQ(MakeDirPath(root_ + "/Area"), MakeDirResult::kCreated);
  }

  void Put(const std::string& path, std::string_view bytes, int64_t mtime) {
    OpenOptions o;
    o.access = Access::kWrite;
    o.disposition = Disposition::kCreateAlways;
    IoError e;
    auto f = CurrentHost().Open(path, o, &e);
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(f->Write(bytes.data(), bytes.size()), IoError::kOk);
    ASSERT_EQ(f->Close(), IoError::kOk);
    // Set by path after the close, so that neither the write nor the close can change the stamp
    // afterwards.
    ASSERT_EQ(CurrentHost().SetModTime(path, mtime), IoError::kOk);
  }

  testing::NodeTree tree_;  // a temporary directory, removed at the end
  std::string root_;
};

TEST_F(FileOpsRealHostTest, MoveAndCopyIntoADirectoryWrittenInOtherCase) {
  Put(root_ + "/in/a.zip", "abc", 1600000000);
  Put(root_ + "/in/B.ZIP", "defg", 1600000002);
  EXPECT_THAT(Names(FindFiles(root_ + "/IN", "*.ZIP")),
              ElementsAre("B.ZIP", "a.zip"));

  // The file is stored as a.zip but asked for as A.ZIP. The new name comes from the path as given,
  // so it becomes A.ZIP in the stored directory Area.
  EXPECT_TRUE(CopyOrMoveFile(root_ + "/in/A.ZIP", root_ + "/AREA/", true, 0));
  EXPECT_EQ(FileStatus(root_ + "/in/a.zip"), 0);
  FileStatusInfo info;
  ASSERT_NE(FileStatus(root_ + "/Area/A.ZIP", &info), 0);
  EXPECT_EQ(info.size, 3u);
  EXPECT_EQ(info.mtime, 1600000000u);

  EXPECT_EQ(CopyFile(root_ + "/in/b.zip", root_ + "/area/B.ZIP", 0),
            CopyResult::kDone);
  ASSERT_NE(FileStatus(root_ + "/Area/B.ZIP", &info), 0);
  EXPECT_EQ(info.size, 4u);
  EXPECT_EQ(info.mtime, 1600000002u);
  // The copy found the stored directory: nothing new was made beside it.
  EXPECT_THAT(Names(FindFiles(root_, "*", true)), ElementsAre("Area", "in"));
  // Both paths differ from the stored names and from each other in letter case, yet SamePath must
  // see one file.
  EXPECT_EQ(CopyFile(root_ + "/area/b.zip", root_ + "/AREA/B.ZIP", 0),
            CopyResult::kSameFile);
}

}  // namespace
}  // namespace zam
