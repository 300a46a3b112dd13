// The configuration as the sysop meets it: fatal statements end the run
// with exit 4, 6 or 9 and their message on the screen and in the log;
// wrong statements are reported and the run goes on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/node_tree.h"

namespace zam::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kNode[] =
    "StatusLog zam.log\n"
    "Address 2:5020/1\n"
    "OutBound outbound\\\n"
    "TicHold tichold\\\n";

// A test writes zam.cfg, runs the program once or more in the same tree, and then looks at the
// exit code, the screen and the log. Files stay between runs within one test, so the loops below
// remove what an earlier case left.
class ConfigE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.MakeDir("outbound");
    tree_.MakeDir("tichold");
  }
  // Runs zam on `config` (after kNode when `with_node`).
  ZamRun RunWith(const std::string& config, bool with_node = true) {
    tree_.Write("zam.cfg", (with_node ? std::string(kNode) : "") + config);
    // No -l option is given: the log is zam.log because the StatusLog statement says so.
    return tree_.Run({});
  }
  std::vector<LogLine> Log() { return tree_.LogLines("zam.log"); }

  NodeTree tree_;
};

TEST_F(ConfigE2eTest, FatalStatementsExit6WithTheirMessage) {
  struct Case {
    std::string config;
    // False for the cases about a missing or late Address, since kNode would supply it too early.
    // Those cases bring their own StatusLog line, which the log checks below need.
    bool with_node;
    std::string message;  // without the level character
  } cases[] = {
      {"StatusLog zam.log\nOutBound outbound\\\nAddress 2:5020/1\n", false,
       "Address must be defined before OutBound !"},
      {"StatusLog zam.log\nNetMail netmail\\\nAddress 2:5020/1\n", false,
       "Address must be defined before NetMail !"},
      {"OutBound outbound.002 2\n", true, "Cfg Error: OutBound outbound.002 2"},
      {"TicHold\n", true, "Cfg Error: TicHold"},
      {"NewAreasPath\n", true, "Cfg Error: NewAreasPath"},
      {"NetMail netmail\\ -q\n", true, "Cfg Error: NetMail netmail\\ -q"},
      {"AreaPath\n", true, "Cfg Error: AreaPath"},
      {"FromNode 2:5020/1\nAreaTag FILES.ANN\n", true,
       "Error: Cannot find \"SquishCfg\" before \"AreaTag\""},
      {"AreaPath msgbase/announce\n", true,
       "Error: Missing FromNode for msgbase/announce/"},
      {"StatusLog zam.log\nCheckCRC\n", false,
       "Error: No Address statement in zam.cfg !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // All cases share one tree. Without this, the "End" line of an earlier case could satisfy the
    // check for this one.
    std::filesystem::remove(tree_.Path("zam.log"));
    ZamRun run = RunWith(c.config, c.with_node);
    EXPECT_EQ(run.exit_code, 6) << run.out;
    EXPECT_THAT(run.out, HasSubstr(c.message + "\n"));
    // "Done !" is what a run that gets past its configuration prints, as the test of wrong
    // statements shows.
    EXPECT_THAT(run.out, Not(HasSubstr("Done !")));
    std::vector<LogLine> log = Log();
    EXPECT_THAT(log, Contains(LogLine{'!', c.message}));
    EXPECT_THAT(log, Contains(LogLine{'+', "End, ZAM NT 2.34"}));
  }
}

TEST_F(ConfigE2eTest, FileAreasWithoutTicHoldExit6) {
  // kNode cannot be used here because it contains TicHold. The rest is complete, Address included,
  // so the missing TicHold is the one thing left to stop the run.
  tree_.Write("zam.cfg",
              "StatusLog zam.log\nAddress 2:5020/1\nOutBound outbound\\\n"
              "FileLink 2:5020/2 secret I\n"
              "FileArea NODEDIFF areas/nodediff * 2\n");
  ZamRun run = tree_.Run({});
  EXPECT_EQ(run.exit_code, 6);
  const std::string message =
      "Error: No TicHold statement in zam.cfg, needed by the file areas !";
  // The whole screen is compared: the message stands alone, without the level character the log
  // has.
  EXPECT_EQ(run.out, message + "\n");
  EXPECT_THAT(Log(), Contains(LogLine{'!', message}));
}

TEST_F(ConfigE2eTest, SquishConfigurationProblemsExit6) {
  struct Case {
    // The last case includes squish.cfg from squish.cfg itself, so reading has to end with an
    // error rather than follow the include for ever.
    const char* squish;  // nullptr: no file
    std::string message;
  } cases[] = {
      {nullptr, "Error: cannot access Squish configuration file(s)"},
      {"EchoArea FILES.ANN msgbase/ann\nAddress 2:5020/1\n",
       "Error in Squish configuration: cannot find Address before Area "
       "definitions"},
      {"Address 2:5020/1\nInclude squish.cfg\n",
       "Error in Squish configuration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Takes away the file of the previous case. In the first case there is none, and
    // std::filesystem::remove then returns false without throwing.
    std::filesystem::remove(tree_.Path("squish.cfg"));
    if (c.squish != nullptr) tree_.Write("squish.cfg", c.squish);
    ZamRun run = RunWith("SquishCfg squish.cfg\nAreaTag FILES.ANN\n");
    EXPECT_EQ(run.exit_code, 6) << run.out;
    EXPECT_EQ(run.out, c.message + "\n");
  }
}

TEST_F(ConfigE2eTest, FilesThatCannotBeOpened) {
  ZamRun run = RunWith("TicAreaCfg areas.cfg\n");
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_EQ(run.out, "\nareas.cfg not found !\n\n");
  EXPECT_THAT(Log(), Contains(LogLine{'!', "areas.cfg not found !"}));

  // Written without kNode, whose StatusLog would open a usable log first. The directory of this
  // log does not exist, so the error can be looked for on the screen only.
  tree_.Write("zam.cfg", "Address 2:5020/1\nStatusLog no/such/dir/zam.log\n");
  run = tree_.Run({});
  EXPECT_EQ(run.exit_code, 9);
  EXPECT_EQ(run.out, "\nError opening no/such/dir/zam.log !\n\n");
}

TEST_F(ConfigE2eTest, WrongStatementsAreReportedAndTheRunGoesOn) {
  // The bare 3 takes zone and net from the address before it, so "2 3" means 2:5020/2 and
  // 2:5020/3. The second has no FileLink line, which gives the "undefined FileLink" error below.
  tree_.Write("areas.cfg",
              "FileArea NODEDIFF areas/nodediff * 2 3\n"
              "Bogus line\n");
  // The first FileLink, NewAreasPath and TicAreaCfg lines are good and stand among wrong ones, to
  // show that reading continues after each error.
  ZamRun run = RunWith(
      "FileLink 2:5020/2 secret IH\n"
      "FileLink 2:5020/4 hidden X\n"
      "Touch Sometimes\n"
      "NewAreasPath areas/new\n"
      "TicAreaCfg areas.cfg\n"
      "FileArea LOCAL areas/local I\n");
  // The same code as a run that finds nothing to toss; the wrong lines do not change it.
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_THAT(run.out, HasSubstr("Done !"));
  std::vector<LogLine> log = Log();
  // The password is replaced by eight asterisks although "hidden" has six letters, so the log does
  // not give away its length either.
  EXPECT_THAT(log, Contains(LogLine{
                       '!', "Cfg Error: \"FileLink 2:5020/4 ******** X\""}));
  EXPECT_THAT(log, Contains(LogLine{'!', "Cfg Error: Touch Sometimes"}));
  EXPECT_THAT(log, Contains(LogLine{'!',
                                    "Unknown or out of sequence config "
                                    "line:"}));
  // The rejected line is a log entry of its own, apart from the message that introduces it.
  EXPECT_THAT(log, Contains(LogLine{'!', "FileArea LOCAL areas/local I"}));
  EXPECT_THAT(log, Contains(LogLine{'!',
                                    "Cfg Error: undefined FileLink "
                                    "2:5020/3.0 in \"FileArea NODEDIFF "
                                    "areas/nodediff * 2 3\""}));
  EXPECT_THAT(log, Contains(LogLine{'!', "Unknown config line: Bogus line"}));
  // Passwords never reach the log or the screen.
  EXPECT_THAT(tree_.Read("zam.log"), Not(HasSubstr("hidden")));
  EXPECT_THAT(run.out, Not(HasSubstr("hidden")));
  // Directory statements create their directory when it is missing.
  EXPECT_TRUE(tree_.Exists("areas/new"));
}

TEST_F(ConfigE2eTest, ExampleNodeRunsWithoutAnErrorLine) {
  const std::filesystem::path example =
      std::filesystem::path(ZAM_SOURCE_DIR) / "examples" / "node";
  if (!std::filesystem::exists(example / "zam.cfg")) {
    // GTEST_SKIP returns from the test, so the copy below is not tried on a directory without the
    // example.
    GTEST_SKIP() << "no example node";
  }
  // The run tosses the inbound and so changes its tree; working on a copy keeps the example in the
  // source directory as it is.
  std::filesystem::copy(example, tree_.root(),
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
  // The -l option fixes the log's name, so the test does not depend on what the example's
  // configuration calls it.
  ZamRun run = tree_.Run({"-lcheck.log"});
  // The example inbound holds TICs, so the run tosses them.
  EXPECT_EQ(run.exit_code, 0) << run.out;
  for (const LogLine& line : tree_.LogLines("check.log")) {
    EXPECT_NE(line.level, '!') << line.text;
  }
  EXPECT_THAT(run.out, Not(HasSubstr("Error")));
  EXPECT_THAT(run.out, Not(HasSubstr("Warning")));
}

}  // namespace
}  // namespace zam::testing
