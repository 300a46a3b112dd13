/*
 * Drives FileReplacer through a fake host, checking after each step what the target and the
 * temporary hold. The tests follow the order Begin(), write, Commit(), and break it at different
 * points: no commit, a failed open, a full disk, a refused rename. Inner scopes end a replacer's
 * life early so that its destructor's cleanup can be checked.
 */
#include "core/file_replacer.h"

#include <gtest/gtest.h>

#include "core/text_stream.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

constexpr char kTarget[] = "C:\\AREA\\files.bbs";
// The extension is swapped, not appended: files.bbs gives files.$$$, in the same directory.
constexpr char kTemp[] = "C:\\AREA\\files.$$$";

class FileReplacerTest : public ::testing::Test {
 protected:
  void SetUp() override { host_.WriteFile(kTarget, "old\r\n"); }

  FakeHost host_;
  // Declared after host_, so it is destroyed first and never outlives the host it points to.
  ScopedHost scoped_{&host_};
};

TEST_F(FileReplacerTest, CommitSwapsTheNewContentIn) {
  FileReplacer r(kTarget, ".$$$");
  EXPECT_EQ(r.temp_path(), kTemp);
  File* f = r.Begin();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(host_.Exists(kTemp));
  ASSERT_EQ(f->Write("new\r\n", 5), IoError::kOk);
  // Nobody else may open the temporary while it is written.
  IoError error;
  EXPECT_EQ(host_.Open(kTemp, OpenOptions(), &error), nullptr);
  EXPECT_EQ(host_.ReadFile(kTarget), "old\r\n");
  ASSERT_EQ(r.Commit(), IoError::kOk);
  EXPECT_EQ(host_.ReadFile(kTarget), "new\r\n");
  EXPECT_FALSE(host_.Exists(kTemp));
}

TEST_F(FileReplacerTest, WithoutCommitTheOriginalStays) {
  {
    FileReplacer r(kTarget, ".$$$");
    ASSERT_NE(r.Begin(), nullptr);
    ASSERT_EQ(r.file()->Write("half", 4), IoError::kOk);
  }
  EXPECT_EQ(host_.ReadFile(kTarget), "old\r\n");
  EXPECT_FALSE(host_.Exists(kTemp));
}

TEST_F(FileReplacerTest, WorksWithATextWriter) {
  FileReplacer r(kTarget, ".$$$");
  ASSERT_NE(r.Begin(), nullptr);
  // TakeFile() leaves the replacer without a file, so Commit() goes straight to the rename; the
  // writer must be closed before that.
  TextWriter w(r.TakeFile(), true);
  w.Write("one\ntwo\n");
  ASSERT_EQ(w.Close(), IoError::kOk);
  ASSERT_EQ(r.Commit(), IoError::kOk);
  EXPECT_EQ(host_.ReadFile(kTarget), "one\r\ntwo\r\n");
}

TEST_F(FileReplacerTest, CreatesTheTargetWhenMissing) {
  // With no target to stat, Begin() skips copying permissions, and the rename simply puts the file
  // in place.
  FileReplacer r("C:\\AREA\\NEW.CFG", ".$$$");
  ASSERT_NE(r.Begin(), nullptr);
  ASSERT_EQ(r.file()->Write("x", 1), IoError::kOk);
  ASSERT_EQ(r.Commit(), IoError::kOk);
  EXPECT_EQ(host_.ReadFile("C:\\AREA\\NEW.CFG"), "x");
}

TEST_F(FileReplacerTest, FailuresLeaveTheOriginal) {
  {
    // The temporary cannot be made.
    host_.FailOpen(kTemp, IoError::kAccessDenied, 1);
    FileReplacer r(kTarget, ".$$$");
    IoError error = IoError::kOk;
    EXPECT_EQ(r.Begin(&error), nullptr);
    EXPECT_EQ(error, IoError::kAccessDenied);
    // A failed Begin() leaves begun_ false, so there is nothing to commit or remove.
    EXPECT_EQ(r.Commit(), IoError::kInvalid);
  }
  {
    // The disk fills while the new list is written.
    FileReplacer r(kTarget, ".$$$");
    ASSERT_NE(r.Begin(), nullptr);
    // Two bytes of space cannot take the six written below.
    host_.SetDiskSpace(2);
    EXPECT_EQ(r.file()->Write("longer", 6), IoError::kNoSpace);
  }
  EXPECT_FALSE(host_.Exists(kTemp));
  {
    // The swap itself fails.
    host_.SetDiskSpace(1000);
    FileReplacer r(kTarget, ".$$$");
    ASSERT_NE(r.Begin(), nullptr);
    ASSERT_EQ(r.file()->Write("new", 3), IoError::kOk);
    // The refused rename leaves committed_ false, so the destructor removes the temporary.
    host_.FailRename(kTemp, IoError::kAccessDenied, 1);
    EXPECT_EQ(r.Commit(), IoError::kAccessDenied);
  }
  EXPECT_EQ(host_.ReadFile(kTarget), "old\r\n");
  EXPECT_FALSE(host_.Exists(kTemp));
}

TEST_F(FileReplacerTest, ARenameRefusedWhileTheTargetIsHeldIsTriedAgain) {
  FileReplacer r(kTarget, ".$$$");
  ASSERT_NE(r.Begin(), nullptr);
  ASSERT_EQ(r.file()->Write("new", 3), IoError::kOk);
  host_.FailRename(kTemp, IoError::kSharingViolation, 1);
  EXPECT_EQ(r.Commit(), IoError::kSharingViolation);
  EXPECT_EQ(host_.ReadFile(kTarget), "old\r\n");
  EXPECT_EQ(host_.ReadFile(kTemp), "new");
  // The file was closed by the first call, so this one only repeats the rename.
  ASSERT_EQ(r.Commit(), IoError::kOk);
  EXPECT_EQ(host_.ReadFile(kTarget), "new");
  EXPECT_FALSE(host_.Exists(kTemp));
  EXPECT_EQ(r.Commit(), IoError::kOk);
}

TEST_F(FileReplacerTest, AStaleTemporaryIsOverwritten) {
  // These 32 characters would show behind the three new ones if Begin() did not truncate.
  host_.WriteFile(kTemp, "left by a killed run, and longer");
  FileReplacer r(kTarget, ".$$$");
  ASSERT_NE(r.Begin(), nullptr);
  ASSERT_EQ(r.file()->Write("new", 3), IoError::kOk);
  ASSERT_EQ(r.Commit(), IoError::kOk);
  EXPECT_EQ(host_.ReadFile(kTarget), "new");
}

}  // namespace
}  // namespace zam
