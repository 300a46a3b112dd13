/*
 * Checks the file of forwarded requests on a fake host: taking out a tag's lines, appending new
 * ones, and failures to open a file. Consume() acts as a caller that takes every requester, and
 * Text() shows what the file holds afterwards.
 */
#include "areamgr/forwarded_requests.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/testing/fake_host.h"

namespace zam {
namespace {

constexpr char kFile[] = "C:\\ZAM\\ZAM.FWD";

class ForwardedRequestFileTest : public ::testing::Test {
 protected:
  // scoped_ takes the address of host_, so host_ is declared first and outlives it.
  ForwardedRequestFileTest() : scoped_(&host_) { host_.MakeDirs("C:\\ZAM"); }

  std::vector<std::string> Consume(std::string_view tag) {
    std::vector<std::string> out;
    // The loop must run until none is returned, as only then are the tag's lines taken out of the
    // file.
    for (auto a = file_.FirstRequester(tag); a; a = file_.NextRequester()) {
      out.push_back(FormatAddress(*a));
    }
    return out;
  }
  std::string Text() { return host_.ReadFile(kFile).value_or("<missing>"); }

  FakeHost host_;
  ScopedHost scoped_;
  ForwardedRequestFile file_{kFile};
};

// Mixes case, a tab, a bare LF, an unreadable address, a longer tag and a last line without an
// end. Three addresses come back, the unreadable line vanishes, and the kept lines keep their
// bytes.
TEST_F(ForwardedRequestFileTest, ConsumingTakesTheTagsLinesAndKeepsTheRest) {
  host_.WriteFile(kFile,
                  "FSX_NODE 2:5020/2.0\r\n"
                  "OTHER 1:1/1.0\r\n"
                  "fsx_node 2:5020/3.1\n"
                  "FSX_NODE not-an-address\r\n"
                  "FSX_NODES 2:5020/9.0\r\n"
                  "FSX_NODE\t2:5020/4.0\r\n"
                  "LAST 3:3/3.0");
  EXPECT_EQ(
      Consume("Fsx_Node"),
      (std::vector<std::string>{"2:5020/2.0", "2:5020/3.1", "2:5020/4.0"}));
  EXPECT_EQ(Text(), "OTHER 1:1/1.0\r\nFSX_NODES 2:5020/9.0\r\nLAST 3:3/3.0");
  EXPECT_FALSE(host_.ReadFile("C:\\ZAM\\ZAM.F$$"));
  // Nothing left for the tag; a tag never recorded changes nothing.
  EXPECT_TRUE(Consume("FSX_NODE").empty());
  EXPECT_TRUE(Consume("NEVER").empty());
  EXPECT_EQ(Text(), "OTHER 1:1/1.0\r\nFSX_NODES 2:5020/9.0\r\nLAST 3:3/3.0");
}

// The first Record creates the file, the others append. A's two requesters come back in the order
// recorded, and B's line between them stays.
TEST_F(ForwardedRequestFileTest, RecordAppendsAndAMissingFileHasNoRequests) {
  EXPECT_TRUE(Consume("A").empty());
  ASSERT_TRUE(file_.Record("A", {2, 5020, 2, 0}));
  ASSERT_TRUE(file_.Record("B", {2, 5020, 3, 4}));
  ASSERT_TRUE(file_.Record("A", {2, 5020, 5, 0}));
  const std::string end(HostLineEnd());
  EXPECT_EQ(Text(),
            "A 2:5020/2.0" + end + "B 2:5020/3.4" + end + "A 2:5020/5.0" + end);
  EXPECT_EQ(Consume("a"),
            (std::vector<std::string>{"2:5020/2.0", "2:5020/5.0"}));
  EXPECT_EQ(Text(), "B 2:5020/3.4" + end);
}

TEST_F(ForwardedRequestFileTest, FailedSwapKeepsEveryRequest) {
  host_.WriteFile(kFile, "A 2:5020/2.0\nB 2:5020/3.0\n");
  // The temporary file cannot be opened, so the requester is still returned while the file keeps
  // its line.
  host_.FailOpen("C:\\ZAM\\ZAM.F$$", IoError::kNoSpace, 1);
  EXPECT_EQ(Consume("A"), (std::vector<std::string>{"2:5020/2.0"}));
  EXPECT_EQ(Text(), "A 2:5020/2.0\nB 2:5020/3.0\n");
  host_.FailOpen(kFile, IoError::kAccessDenied, 1);
  EXPECT_FALSE(file_.Record("C", {1, 1, 1, 0}));
  EXPECT_EQ(Text(), "A 2:5020/2.0\nB 2:5020/3.0\n");
}

}  // namespace
}  // namespace zam
