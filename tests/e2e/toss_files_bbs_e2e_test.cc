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

}  // namespace
}  // namespace zam::testing
