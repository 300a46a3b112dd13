// What sits in the inbound beside the TICs that must not make a toss hang,
// or read, send, move or delete anything outside the inbound and the area:
// FIFOs, devices and symbolic links, as TICs and as the files TICs name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "support/node_tree.h"

namespace zam::testing {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;

constexpr const char* kConfig = kTwoLinkNodeConfig;

class InboundSafetyE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("zam.cfg", kConfig);
    tree_.MakeDir("inbound");
    tree_.MakeDir("outbound");
    tree_.MakeDir("tichold");
    tree_.MakeDir("areas/test");
    tree_.Write("secret/passwd", "root:x:0:0\n");
  }
  // A TIC from 2:5020/2 for `file`, whose bytes are `data`.
  void WriteTic(const std::string& tic, const std::string& file,
                const std::string& data) {
    tree_.WriteCrLf("inbound/" + tic, "Area TEST\nFrom 2:5020/2\nFile " + file +
                                          "\nDesc d\nCRC " + CrcOf(data) +
                                          "\nPw Two\n");
  }
  bool Logged(const std::vector<LogLine>& log, char level,
              const std::string& text) {
    return std::find(log.begin(), log.end(), LogLine{level, text}) != log.end();
  }
  NodeTree tree_;
};

// With CheckCRC too, where the file is read for its CRC before anything
// else: never through a link, a FIFO or a device (/dev/zero never ends).
class InboundSafetyCrcE2eTest : public InboundSafetyE2eTest,
                                public ::testing::WithParamInterface<bool> {};

TEST_P(InboundSafetyCrcE2eTest, NonRegularFilesAreRefusedAndTheRestIsTossed) {
  if (GetParam()) tree_.Write("zam.cfg", std::string(kConfig) + "CheckCRC\n");
  const std::string secret = "root:x:0:0\n";
  // A FIFO as a TIC, a FIFO as a TIC's file, a device as a TIC's file,
  // a link as a TIC, a link as a TIC's file (to a file outside).
  ASSERT_EQ(mkfifo(tree_.Path("inbound/p.tic").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(tree_.Path("inbound/FIFO.ZIP").c_str(), 0644), 0);
  WriteTic("B.TIC", "FIFO.ZIP", "");
  ASSERT_EQ(symlink("/dev/zero", tree_.Path("inbound/ZERO.ZIP").c_str()), 0);
  WriteTic("C.TIC", "ZERO.ZIP", "");
  tree_.WriteCrLf("elsewhere.tic",
                  "Area TEST\nFrom 2:5020/2\nFile "
                  "OK.ZIP\nPw Two\n");
  ASSERT_EQ(symlink(tree_.Path("elsewhere.tic").c_str(),
                    tree_.Path("inbound/D.TIC").c_str()),
            0);
  ASSERT_EQ(symlink(tree_.Path("secret/passwd").c_str(),
                    tree_.Path("inbound/PASSWD.ZIP").c_str()),
            0);
  WriteTic("E.TIC", "PASSWD.ZIP", secret);
  // And one good TIC after them all.
  tree_.Write("inbound/OK.ZIP", "good\r\n");
  WriteTic("Z.TIC", "OK.ZIP", "good\r\n");

  ZamRun run = tree_.Run({"-lzam.log"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const std::vector<LogLine> log = tree_.LogLines("zam.log");
  EXPECT_TRUE(Logged(log, '#', "Error: p.tic is not a regular file"));
  EXPECT_TRUE(Logged(log, '#', "Error: File FIFO.ZIP is not a regular file"));
  EXPECT_TRUE(Logged(log, '#', "Error: File ZERO.ZIP is not a regular file"));
  EXPECT_TRUE(Logged(log, '#', "Error: D.TIC is not a regular file"));
  EXPECT_TRUE(Logged(log, '#', "Error: File PASSWD.ZIP is not a regular file"));
  for (const char* bad : {"p.BAD", "B.BAD", "C.BAD", "D.BAD", "E.BAD"}) {
    EXPECT_THAT(tree_.List("inbound"), Contains(bad));
  }

  // Only the good file reached the area and the links.
  EXPECT_EQ(tree_.List("areas/test"),
            (std::vector<std::string>{"Files.Bbs", "OK.ZIP"}));
  EXPECT_EQ(tree_.List("tichold").size(), 1u);
  const std::string flow = tree_.Read("outbound/139c0003.flo");
  EXPECT_NE(flow.find("OK.ZIP"), std::string::npos) << flow;
  EXPECT_EQ(flow.find("PASSWD"), std::string::npos) << flow;
  EXPECT_EQ(flow.find("ZERO"), std::string::npos) << flow;
  // The link's target is where it was, unchanged.
  EXPECT_EQ(tree_.Read("secret/passwd"), secret);
  EXPECT_EQ(tree_.Read("elsewhere.tic").empty(), false);
}

INSTANTIATE_TEST_SUITE_P(CheckCrc, InboundSafetyCrcE2eTest, ::testing::Bool());

TEST_F(InboundSafetyE2eTest, AnInboundWithOnlyAFifoTicEnds) {
  ASSERT_EQ(mkfifo(tree_.Path("inbound/only.tic").c_str(), 0644), 0);
  ZamRun run = tree_.Run({"-lzam.log"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_THAT(tree_.List("areas/test"), IsEmpty());
}

}  // namespace
}  // namespace zam::testing
