// The command line, the run order's exits and the instance lock, seen as
// the mailer's script sees them: exit code, screen and log.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "driver/command_line.h"
#include "support/node_tree.h"

namespace zam::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The least configuration a toss run accepts.
constexpr char kMinimalConfig[] =
    "Address 2:5020/1\n"
    "OutBound outbound\\\n"
    "TicHold tichold\\\n";

// Each test gets a fresh tree whose zam.cfg names no inbound, link or area, so a plain toss finds
// no work and ends with 1. Tests that expect another code have to provoke it through the command
// line.
class RunE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("zam.cfg", kMinimalConfig);
    tree_.MakeDir("outbound");
    tree_.MakeDir("tichold");
  }
  NodeTree tree_;
};

TEST_F(RunE2eTest, HelpPrintsUsageExactlyAndExits2) {
  // The two streams are checked apart: stdout must equal the usage text to the byte, while the
  // version banner is looked for on stderr.
  for (const char* flag : {"-h", "-?", "-H"}) {
    ZamRun run = tree_.Run({flag});
    EXPECT_EQ(run.exit_code, 2) << flag;
    EXPECT_EQ(run.out, kUsageText) << flag;
    EXPECT_THAT(run.err, HasSubstr("ZAM NT 2.34")) << flag;
  }
}

TEST_F(RunE2eTest, InvalidCommandLineExits5WithUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"-x"}, {"-"}, {"toss"}, {"-c", "bogus"}, {"HATCHX"}};
  for (const auto& args : cases) {
    ZamRun run = tree_.Run(args);
    EXPECT_EQ(run.exit_code, 5) << args[0];
    EXPECT_EQ(
        run.out,
        std::string("\nInvalid parameter on command line !\n\n") + kUsageText)
        << args[0];
  }
}

TEST_F(RunE2eTest, BadSingleNodeAddressExits5AndLogsWhenLogIsOpen) {
  // The address 2:5020 has no node part. The order of switches matters here: -l comes first, so
  // the log is already open when -d is refused.
  ZamRun run = tree_.Run({"-lzam.log", "-d2:5020", "hatch"});
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.out, "Error: illegal address for -D switch.\n");
  EXPECT_THAT(tree_.LogLines("zam.log"),
              Contains(LogLine{'!', "Error: illegal address for -D switch."}));

  // Before any -l the message reaches the screen only.
  run = tree_.Run({"-dfoo", "-lother.log"});
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_FALSE(tree_.Exists("other.log"));
}

TEST_F(RunE2eTest, MissingConfigurationExits4) {
  ZamRun run = tree_.Run({"-cmissing.cfg", "-lzam.log"});
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_THAT(run.out, HasSubstr("\nmissing.cfg not found !\n\n"));
  auto lines = tree_.LogLines("zam.log");
  EXPECT_THAT(lines, Contains(LogLine{'!', "missing.cfg not found !"}));
  EXPECT_THAT(lines, Contains(LogLine{'+', "End, ZAM NT 2.34"}));
  // The lock takes its name from the configuration, zam.cfg giving zam.BSY, so a failed run on
  // missing.cfg must leave no missing.BSY.
  EXPECT_FALSE(tree_.Exists("missing.BSY"));
}

TEST_F(RunE2eTest, LogThatIsTheConfigurationIsRefused) {
  const std::string config = tree_.Read("zam.cfg");
  // The name differs from zam.cfg in letter case only, and must still be recognised as the same
  // file before anything is appended to it.
  ZamRun run = tree_.Run({"-lZAM.CFG"});
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_THAT(run.out, HasSubstr("Error: the log ZAM.CFG is the configuration "
                                 "file zam.cfg !"));
  EXPECT_EQ(tree_.Read("zam.cfg"), config) << "not a byte is added";
}

TEST_F(RunE2eTest, LogThatCannotBeOpenedExits9) {
  ZamRun run = tree_.Run({"-lno/such/dir/zam.log"});
  EXPECT_EQ(run.exit_code, 9);
  EXPECT_EQ(run.out, "\nError opening no/such/dir/zam.log !\n\n");
}

TEST_F(RunE2eTest, TossWithNothingToDoExits1AndLogsBeginAndEnd) {
  ZamRun run = tree_.Run({"-lzam.log"});
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_THAT(run.out, HasSubstr("Done !\n"));
  auto lines = tree_.LogLines("zam.log");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), (LogLine{'+', "Begin, ZAM NT 2.34"}));
  EXPECT_EQ(lines.back(), (LogLine{'+', "End, ZAM NT 2.34"}));
  EXPECT_FALSE(tree_.Exists("zam.BSY")) << "the instance lock is released";
  // Switch letters are case-insensitive and a later -c wins.
  run = tree_.Run({"-Cnone.cfg", "-Czam.cfg"});
  // none.cfg does not exist, so a run that kept the first -C would end with 4 instead of 1.
  EXPECT_EQ(run.exit_code, 1) << run.out;
}

TEST_F(RunE2eTest, CommandWordsIgnoreCaseAndEndWithTheirCodes) {
  EXPECT_EQ(tree_.Run({"out"}).exit_code, 100);
  EXPECT_EQ(tree_.Run({"OUTVIEW", "report.txt"}).exit_code, 100);
  EXPECT_EQ(tree_.Run({"Clean"}).exit_code, 100);
  ZamRun notify = tree_.Run({"notify"});
  EXPECT_EQ(notify.exit_code, 101);
  EXPECT_THAT(notify.out, HasSubstr("Notify Done !\n"));
}

// Holds "zam.BSY" the way another run would (the host emulates the
// deny-all sharing mode with flock).
class HeldLock {
 public:
  // LOCK_NB makes an already held lock fail the test at once instead of hanging it. O_CLOEXEC
  // matters because a flock lasts until every copy of the descriptor is closed: a zam process that
  // inherited it would keep the lock alive after Release().
  explicit HeldLock(const std::string& path) {
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() { Release(); }
  // Closing the descriptor drops the lock but leaves the file on disk. Resetting fd_ to -1 makes
  // the destructor's second call do nothing, rather than close a number that may have been reused.
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

TEST_F(RunE2eTest, SecondRunWaitsSilentlyForTheFirst) {
  // The lock has to be held before the run starts, or the run could take it first.
  HeldLock other(tree_.Path("zam.BSY"));
  ZamProcess waiting = tree_.Start({"-lzam.log"});
  // The pause gives the run time to start and reach the lock; with too short a one the empty log
  // would prove nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Still waiting: nothing in the log yet.
  EXPECT_TRUE(tree_.LogLines("zam.log").empty());
  // Release comes before Wait(), which would otherwise sit on a process that is itself waiting for
  // this lock.
  other.Release();
  ZamRun run = waiting.Wait();
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_THAT(run.out, Not(HasSubstr("TimeOut")));
}

}  // namespace
}  // namespace zam::testing
