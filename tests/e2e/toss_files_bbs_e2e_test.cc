// One toss into an area whose files.bbs it changes again and again: each
// TIC sees the entries the ones before it added and removed, and the lines
// of other programs stay as they were.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/node_tree.h"

namespace zam::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

constexpr const char* kConfig = kTwoLinkNodeConfig;

class TossFilesBbsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("zam.cfg", kConfig);
    for (const char* dir : {"inbound", "outbound", "tichold", "areas/test"}) {
      tree_.MakeDir(dir);
    }
  }
  // `file` from 2:5020/2 under TIC `tic`, with `extra` TIC lines.
  void Receive(const std::string& tic, const std::string& file,
               const std::string& desc, const std::string& extra = "") {
    const std::string data = "the bytes of " + file;
    tree_.Write("inbound/" + file, data);
    tree_.WriteCrLf("inbound/" + tic, "Area TEST\nFrom 2:5020/2\nFile " + file +
                                          "\nDesc " + desc + "\nCRC " +
                                          CrcOf(data) + "\n" + extra +
                                          "Pw Two\n");
  }
  NodeTree tree_;
};

TEST_F(TossFilesBbsE2eTest, EveryTicSeesTheListAsTheOnesBeforeLeftIt) {
  // The last line has no line end, as some editors leave it.
  tree_.Write("areas/test/files.bbs",
              "-- kept as it stands\r\n"
              "old.zip      Old one\r\n"
              "OTHER.ZIP    Other one");
  Receive("A.TIC", "NEW1.ZIP", "File A");
  Receive("B.TIC", "NEW2.ZIP", "File B");
  // Replaces the entry the run appended just before.
  Receive("C.TIC", "NEW3.ZIP", "File C", "Replaces NEW2.ZIP\n");
  // Received again: its old entry, written in other letters, goes.
  Receive("D.TIC", "OLD.ZIP", "File D");
  Receive("E.TIC", "NEW4.ZIP", "File E", "Replaces new1.zip\n");

  const ZamRun run = tree_.Run({"-lzam.log"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(tree_.Read("areas/test/files.bbs"),
            "-- kept as it stands\r\n"
            "OTHER.ZIP    Other one\r\n"
            "NEW3.ZIP     File C\r\n"
            "OLD.ZIP      File D\r\n"
            "NEW4.ZIP     File E\r\n");
  EXPECT_EQ(tree_.List("areas/test"),
            (std::vector<std::string>{"NEW3.ZIP", "NEW4.ZIP", "OLD.ZIP",
                                      "files.bbs"}));
  const std::vector<LogLine> log = tree_.LogLines("zam.log");
  // The area's directory as the configuration spells it.
  const std::string list = "areas/test/files.bbs";
  for (const char* name : {"NEW2.ZIP", "OLD.ZIP", "new1.zip"}) {
    EXPECT_THAT(log, Contains(LogLine{
                         '#', std::string(name) + " removed from " + list}));
    EXPECT_THAT(log, Not(Contains(LogLine{
                         '#', std::string(name) + " not found in " + list})));
  }
}

// What a toss killed inside the write of an entry leaves: the file in the
// area, its TIC in the inbound, and the entry's first bytes without a line
// end at the end of the list. The next run makes them the whole entry,
// forwarding the file first when the cut left no name to find.
TEST_F(TossFilesBbsE2eTest, AnEntryAKillCutShortIsCompleted) {
  const struct {
    const char* cut;
    bool forwarded;  // the cut start holds no whole name
  } cases[] = {{"F.Z", true}, {"F.ZIP        File", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut);
    NodeTree tree;
    tree.Write("zam.cfg", kConfig);
    for (const char* dir : {"inbound", "outbound", "tichold", "areas/test"}) {
      tree.MakeDir(dir);
    }
    const std::string data = "the bytes of F.ZIP";
    tree.Write("areas/test/F.ZIP", data);
    tree.WriteCrLf("inbound/F.TIC",
                   "Area TEST\nFrom 2:5020/2\nFile F.ZIP\n"
                   "Desc File F\nCRC " +
                       CrcOf(data) + "\nPw Two\n");
    tree.Write("areas/test/files.bbs",
               std::string("-- kept\r\n"
                           "OTHER.ZIP    Other one\r\n") +
                   c.cut);

    const ZamRun run = tree.Run({"-lzam.log"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(tree.Read("areas/test/files.bbs"),
              "-- kept\r\n"
              "OTHER.ZIP    Other one\r\n"
              "F.ZIP        File F\r\n");
    EXPECT_FALSE(tree.Exists("inbound/F.TIC"));
    EXPECT_THAT(tree.LogLines("zam.log"),
                Contains(LogLine{'+',
                                 "Entry of F.ZIP cut short in "
                                 "areas/test/files.bbs: completed"}));
    EXPECT_EQ(tree.Exists("outbound/139c0003.flo"), c.forwarded);
  }
}

}  // namespace
}  // namespace zam::testing
