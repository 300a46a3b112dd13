// The file-base step of the run driver in-process on the fake host: the
// 15-minute wait for "FileBase.Bsy" runs on the fake clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/byte_buffer.h"
#include "driver/run.h"
#include "filebase/max_area_data.h"
#include "filebase/max_file_index.h"
#include "filebase/testing/max_prm_image.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Sets up a node directory and a Maximus file base on the fake host, then runs the whole program
// through RunZam. UNIFILES.IDX is not among the prepared files, so the tests can tell by it
// whether the update wrote anything.
class RunFileBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.WriteFile("C:\\NODE\\ZAM.CFG",
                    "Address 2:5020/1\r\nOutBound C:\\NODE\\OUT\\\r\n"
                    "TicHold C:\\NODE\\HOLD\\\r\nMaxPrm C:\\MAX\\MAX\r\n"
                    "FileBaseUpdate\r\n");
    host_.MakeDirs("C:\\NODE\\OUT");
    host_.MakeDirs("C:\\NODE\\HOLD");
    host_.MakeDirs("C:\\FILES\\A");
    // Run() passes no -c, so the default "zam.cfg" has to be found in the current directory.
    host_.SetCurrentDirectory("C:\\NODE");
    host_.WriteFile(
        "C:\\MAX\\MAX.PRM",
        MakeMaxPrmImage(MaxLayout::kDos, "C:\\MAX\\", "", "C:\\MAX\\FAREA", 0));
    // The area file is the signature followed by a single record, whose download path is the
    // directory made above.
    ByteWriter areas;
    areas.U32(kMaxAreaDataSignature);
    MaxAreaRecord a;
    a.name = "a";
    a.access = "Normal";
    a.download = "C:\\FILES\\A\\";
    host_.WriteFile("C:\\MAX\\FAREA.DAT",
                    areas.Take() + EncodeMaxAreaRecord(a));
    host_.WriteFile("C:\\MAX\\MAXFILES.IDX",
                    EncodeIndex({MaxIndexEntry::Make("KEPT.ZIP", 0, 0)}));
  }

  // The strings in args own the characters that argv points to, so args must not change once the
  // pointers are taken. RunZam skips the first entry as the program name.
  int Run() {
    std::vector<std::string> args = {"zam", "-lC:\\NODE\\ZAM.LOG"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return RunZam(static_cast<int>(argv.size()), argv.data());
  }

  FakeHost host_;
  // Declared after host_, so it is destroyed first and its pointer does not outlive the host.
  ScopedHost scoped_{&host_};
};

TEST_F(RunFileBaseTest, WaitsForABusyFileBaseThenUpdatesIt) {
  // Held by the BBS for the first check and two of the retries.
  host_.FailOpen("C:\\MAX\\FileBase.BSY", IoError::kSharingViolation, 3);
  EXPECT_EQ(Run(), 1);
  // Three opens are refused but only two seconds are slept, because the first check is not
  // followed by a wait.
  EXPECT_EQ(host_.sleep_count(), 2);
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("FileBase is BUSY: timeout in 15 min\n"));
  EXPECT_THAT(host_.stdout_text(), Not(HasSubstr("TimeOut")));
  EXPECT_TRUE(host_.Exists("C:\\MAX\\UNIFILES.IDX"));
  // Releasing a held lock deletes its file.
  EXPECT_FALSE(host_.Exists("C:\\MAX\\FileBase.BSY"));
}

TEST_F(RunFileBaseTest, GivesUpAfterFifteenMinutesWithExit17) {
  OpenOptions deny_all;
  deny_all.access = Access::kWrite;
  deny_all.disposition = Disposition::kOpenAlways;
  deny_all.share = Share::kDenyAll;
  IoError error;
  // Opened with the same options as BusyLock::Acquire uses. The open handle is the lock, so bbs
  // has to stay alive until Run() has returned.
  std::unique_ptr<File> bbs =
      host_.Open("C:\\MAX\\FileBase.BSY", deny_all, &error);
  ASSERT_NE(bbs, nullptr);

  EXPECT_EQ(Run(), 17);
  // One sleep of a second per retry: 15 * 60 = 900.
  EXPECT_EQ(host_.sleep_count(), 900);
  EXPECT_EQ(host_.slept_seconds(), 900);
  // A missing log becomes an empty string and fails the matches below. The stamps move from
  // 00:00:00 to 00:15:00, which ties the time-out line to the full wait.
  const std::string log = host_.ReadFile("C:\\NODE\\ZAM.LOG").value_or("");
  EXPECT_THAT(log, HasSubstr("* 01 Jan 00:00:00 ZAM  Updating File Base\r\n"
                             "+ 01 Jan 00:00:00 ZAM  FileBase is BUSY: "
                             "timeout in 15 min\r\n"
                             "! 01 Jan 00:15:00 ZAM  TimeOut !\r\n"));
  // This line is written by Run::Finish, so the time-out still went through the end-of-run
  // routine.
  EXPECT_THAT(log, HasSubstr("ZAM  End, ZAM NT"));
  // Nothing was written, and the BBS's lock stays.
  EXPECT_FALSE(host_.Exists("C:\\MAX\\UNIFILES.IDX"));
  // A BusyLock that never got the handle removes nothing in Release().
  EXPECT_TRUE(host_.Exists("C:\\MAX\\FileBase.BSY"));
}

}  // namespace
}  // namespace zam
