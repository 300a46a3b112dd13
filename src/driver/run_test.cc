// The run driver in-process on the fake host: the waits on the instance
// lock run on the fake clock, so ten minutes take no time.
#include "driver/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testing/fake_host.h"

namespace zam {
namespace {

using ::testing::HasSubstr;

// Gives each test a fresh fake host with a small configuration, two directories and C:\NODE as the
// current directory, so that a run without arguments uses C:\NODE\ZAM.BSY as its lock.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.WriteFile("C:\\NODE\\ZAM.CFG",
                    "Address 2:5020/1\r\nOutBound C:\\NODE\\OUT\\\r\n"
                    "TicHold C:\\NODE\\HOLD\\\r\n");
    host_.MakeDirs("C:\\NODE\\OUT");
    host_.MakeDirs("C:\\NODE\\HOLD");
    host_.SetCurrentDirectory("C:\\NODE");
  }

  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "zam");
    std::vector<char*> argv;
    // The pointers stay valid because `args` is not changed again before RunZam() returns.
    for (std::string& a : args) argv.push_back(a.data());
    return RunZam(static_cast<int>(argv.size()), argv.data());
  }

  FakeHost host_;
  // Declared after `host_` and so destroyed before it.
  ScopedHost scoped_{&host_};
};

TEST_F(RunTest, WaitsOutAShortlyHeldInstanceLock) {
  // The first five opens fail, which costs one sleep each; the sixth gets the lock and the run
  // ends normally for this setup.
  host_.FailOpen("C:\\NODE\\ZAM.BSY", IoError::kSharingViolation, 5);
  EXPECT_EQ(Run({}), 1);
  EXPECT_EQ(host_.sleep_count(), 5);
  EXPECT_THAT(host_.stdout_text(), ::testing::Not(HasSubstr("TimeOut")));
  EXPECT_FALSE(host_.Exists("C:\\NODE\\ZAM.BSY"));
}

TEST_F(RunTest, TimesOutAfterSixHundredRetriesAndLeavesTheOtherLock) {
  // Another run holds the lock for good.
  OpenOptions deny_all;
  deny_all.access = Access::kWrite;
  deny_all.disposition = Disposition::kOpenAlways;
  deny_all.share = Share::kDenyAll;
  IoError error;
  std::unique_ptr<File> other =
      host_.Open("C:\\NODE\\ZAM.BSY", deny_all, &error);
  ASSERT_NE(other, nullptr);

  // The log is named on the command line, so the time-out and the end line can be checked there as
  // well as on the screen.
  EXPECT_EQ(Run({"-lC:\\NODE\\ZAM.LOG"}), 12);
  EXPECT_EQ(host_.sleep_count(), 600);
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("TimeOut waiting for other ZAM\n"));
  EXPECT_TRUE(host_.Exists("C:\\NODE\\ZAM.BSY"));
  std::string log = host_.ReadFile("C:\\NODE\\ZAM.LOG").value_or("");
  EXPECT_THAT(log, HasSubstr("ZAM  TimeOut waiting for other ZAM"));
  EXPECT_THAT(log, HasSubstr("ZAM  End, ZAM NT 2.34"));
}

// The name has no extension but its directory has a dot. The lock must become NODE.BSY inside
// OTHER.DIR, not a name cut at the directory's dot.
TEST_F(RunTest, LockFileFollowsTheConfigurationName) {
  host_.WriteFile("C:\\OTHER.DIR\\NODE", "Address 2:5020/1\r\n");
  host_.FailOpen("C:\\OTHER.DIR\\NODE.BSY", IoError::kSharingViolation, 1);
  EXPECT_EQ(Run({"-cC:\\OTHER.DIR\\NODE"}), 1) << host_.stdout_text();
  EXPECT_EQ(host_.sleep_count(), 1);
}

}  // namespace
}  // namespace zam
