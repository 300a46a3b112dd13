// Areas created by an uplink's TICs and tag forwarding, as the sysop sees
// them: the directories, the area configuration file rewritten with every
// other line kept, and a second run that reads it without a word of
// complaint.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_tree.h"

namespace zam::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kConfig[] =
    "Address 2:5020/1\n"
    "OutBound outbound\n"
    "TicHold tichold\n"
    "NetFile inbound\n"
    "NewAreasPath newareas/\n"
    "NewAreasFrom 2:5020/2\n"
    "FileLink 2:5020/2 Up *\n"
    "FileLink 2:5020/3 Three * N 0 *\n"
    "TagFwd NEW.AREA COPIES *.TXT\n"
    "TicAreaCfg areas.cfg\n";
constexpr char kAreas[] =
    "; the sysop's own areas\n"
    "FileArea AAA areas/aaa * 2\n"
    "\n"
    "FileArea COPIES areas/copies * 3\n"
    "FileArea ZZZ areas/zzz * 2\n";

class NewAreaE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("zam.cfg", kConfig);
    tree_.WriteCrLf("areas.cfg", kAreas);
    for (const char* d :
         {"inbound", "outbound", "areas/aaa", "areas/copies", "areas/zzz"}) {
      tree_.MakeDir(d);
    }
  }
  void Receive(std::string_view name, std::string_view tag,
               std::string_view file) {
    tree_.Write("inbound/" + std::string(file),
                "bytes of " + std::string(file));
    tree_.WriteCrLf("inbound/" + std::string(name),
                    "Area " + std::string(tag) + "\nFrom 2:5020/2\nFile " +
                        std::string(file) + "\nDesc A file\nPw Up\n");
  }
  ZamRun Toss() {
    ZamRun run = tree_.Run({"-lzam.log"});
    log_ = tree_.LogLines("zam.log");
    return run;
  }
  std::vector<std::string> Lines(char level) const {
    std::vector<std::string> lines;
    for (const LogLine& l : log_) {
      if (l.level == level) lines.push_back(l.text);
    }
    return lines;
  }
  NodeTree tree_;
  std::vector<LogLine> log_;
};

TEST_F(NewAreaE2eTest, CreatedAreasAreWrittenAndReadBackCleanly) {
  Receive("A.TIC", "NEW.AREA", "README.TXT");
  Receive("B.TIC", "..", "DOTS.ZIP");
  Receive("C.TIC", "CON", "DEV.ZIP");
  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_THAT(Lines('#'), Contains("Area NEW.AREA Created by 2:5020/2.0"));

  // Every directory lies one level below the base directory.
  EXPECT_EQ(tree_.Read("newareas/NEW_AREA/README.TXT"), "bytes of README.TXT");
  EXPECT_EQ(tree_.Read("newareas/__/DOTS.ZIP"), "bytes of DOTS.ZIP");
  EXPECT_EQ(tree_.Read("newareas/CON_/DEV.ZIP"), "bytes of DEV.ZIP");
  // The tag-forwarded copy and its announcement record.
  EXPECT_EQ(tree_.Read("areas/copies/README.TXT"), "bytes of README.TXT");
  EXPECT_THAT(Lines(':'), Contains("Forwarding to Area COPIES"));

  // The new lines sit in sorted place; the sysop's lines are kept.
  const std::string areas = tree_.Read("areas.cfg");
  EXPECT_THAT(areas, HasSubstr("; the sysop's own areas\r\n"));
  const size_t dots = areas.find("FileArea ..");
  const size_t aaa = areas.find("FileArea AAA");
  const size_t con = areas.find("FileArea CON ");
  const size_t copies = areas.find("FileArea COPIES");
  const size_t created = areas.find("FileArea NEW.AREA");
  const size_t zzz = areas.find("FileArea ZZZ");
  ASSERT_NE(created, std::string::npos) << areas;
  EXPECT_LT(dots, aaa);
  EXPECT_LT(aaa, con);
  EXPECT_LT(con, copies);
  EXPECT_LT(copies, created);
  EXPECT_LT(created, zzz);

  // The next run reads the file without an error and finds the areas.
  Receive("D.TIC", "new.area", "SECOND.ZIP");
  const size_t first_run = log_.size();
  run = Toss();
  log_.erase(log_.begin(), log_.begin() + first_run);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_THAT(run.out, Not(HasSubstr("Cfg Error")));
  EXPECT_THAT(run.out, Not(HasSubstr("Unknown")));
  EXPECT_EQ(tree_.Read("newareas/NEW_AREA/SECOND.ZIP"), "bytes of SECOND.ZIP");
  EXPECT_FALSE(tree_.Exists("newareas/NEW_AREA.000"));
  EXPECT_THAT(Lines('#'), Not(Contains(HasSubstr("Created"))));
}

TEST_F(NewAreaE2eTest, HostileTagsCreateNothing) {
  const std::string before = tree_.Read("areas.cfg");
  Receive("A.TIC", "EVIL\"TAG", "A.ZIP");
  Receive("B.TIC", "EVIL;TAG", "B.ZIP");
  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(tree_.Exists("inbound/A.BAD"));
  EXPECT_TRUE(tree_.Exists("inbound/B.BAD"));
  EXPECT_EQ(tree_.Read("areas.cfg"), before);
  EXPECT_FALSE(tree_.Exists("newareas/EVIL_TAG"));
}

}  // namespace
}  // namespace zam::testing
