#include "outbound/outbound_maintenance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "config/config.h"
#include "msg/msg_serial.h"
#include "outbound/outbound.h"
#include "outbound/pending_record.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int64_t kNow = 1'800'000'000;
constexpr int64_t kDay = 86400;
constexpr char kArea[] = "C:\\PT\\";
constexpr char kFlow[] = "C:\\OUT\\139C0002.FLO";
constexpr char kSav[] = "C:\\ZAM.SAV";

// A passthru area with two old files, one of them listed in a flow file.
class Node {
 public:
  Node() {
    host_.SetNow(kNow);
    FileAreaRec area;
    area.tag = "PT";
    area.path = kArea;
    area.flags = kAreaPassthru;
    area.days = 1;
    config_.file_areas.Add(std::move(area));
    host_.MakeDirs("C:\\OUT");
    for (const char* name : {"LISTED.ZIP", "OLD.ZIP"}) {
      const std::string path = std::string(kArea) + name;
      host_.WriteFile(path, "data");
      host_.SetMtime(path, kNow - 5 * kDay);
    }
    host_.WriteFile(kFlow, "C:\\PT\\LISTED.ZIP\r\n");
  }

  RunStatus Clean() {
    OutboundSettings s;
    s.outbounds = {{0, "C:\\OUT"}};
    s.main_zone = 2;
    s.pending_path = kSav;
    return OutboundMaintenance(kMaintainClean, nullptr, &config_, Outbound(s),
                               &serial_);
  }

  FakeHost host_;
  ScopedHost scoped_{&host_};
  Config config_;
  MsgSerial serial_;
};

class OutboundMaintenanceTest : public ::testing::Test, public Node {};

// What the outbound lists cannot be known when a flow file or the queue
// of attaches cannot be read (a mailer holding it, a disk error): then
// nothing is deleted. A flow file gone meanwhile was sent, and lists
// nothing any more.
TEST(OutboundMaintenanceCleanTest, UnreadableListingsKeepEveryFile) {
  struct Case {
    const char* path;
    IoError error;
    bool deletes;
  } cases[] = {
      {kFlow, IoError::kSharingViolation, false},
      {kFlow, IoError::kIo, false},
      {kSav, IoError::kAccessDenied, false},
      {kFlow, IoError::kNotFound, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + IoErrorText(c.error));
    Node node;
    FakeHost& host_ = node.host_;
    if (std::string(c.path) == kSav) host_.WriteFile(kSav, "");
    host_.FailOpen(c.path, c.error, 1);
    RunStatus status = node.Clean();
    EXPECT_FALSE(status.stopped());
    EXPECT_EQ(host_.Exists("C:\\PT\\OLD.ZIP"), !c.deletes);
    EXPECT_TRUE(c.error == IoError::kNotFound ||
                host_.Exists("C:\\PT\\LISTED.ZIP"));
    if (!c.deletes) {
      EXPECT_THAT(host_.stdout_text(),
                  HasSubstr(std::string("Cannot read ") + c.path +
                            ": no PassThru file deleted"));
    }
  }
}

// A line longer than any path this program writes may still name a file
// for the mailer: the cleaning cannot tell which, and deletes nothing.
TEST_F(OutboundMaintenanceTest, OverlongFlowLineKeepsEveryFile) {
  host_.WriteFile(kFlow, "C:\\PT\\LISTED.ZIP\r\nC:\\PT\\" +
                             std::string(5000, 'x') + "\\..\\OLD.ZIP\r\n");
  RunStatus status = Clean();
  EXPECT_FALSE(status.stopped());
  EXPECT_TRUE(host_.Exists("C:\\PT\\OLD.ZIP"));
  EXPECT_THAT(host_.stdout_text(), HasSubstr("no PassThru file deleted"));
}

// A file a flow line lists keeps its place whatever prefix the line has;
// a line marked sent ("~", or the older "!") protects nothing.
TEST(OutboundMaintenanceCleanTest, EveryFlowLinePrefixIsRecognised) {
  struct Case {
    const char* line;
    bool keeps_old;
  } cases[] = {
      {"C:\\PT\\OLD.ZIP", true},   {"^C:\\PT\\OLD.ZIP", true},
      {"#C:\\PT\\OLD.ZIP", true},  {"-C:\\PT\\OLD.ZIP", true},
      {"@C:\\PT\\OLD.ZIP", true},  {"~C:\\PT\\OLD.ZIP", false},
      {"!C:\\PT\\OLD.ZIP", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Node node;
    node.host_.WriteFile(
        kFlow, std::string("C:\\PT\\LISTED.ZIP\r\n") + c.line + "\r\n");
    RunStatus status = node.Clean();
    EXPECT_FALSE(status.stopped());
    EXPECT_TRUE(node.host_.Exists("C:\\PT\\LISTED.ZIP"));
    EXPECT_EQ(node.host_.Exists("C:\\PT\\OLD.ZIP"), c.keeps_old);
  }
}

// A queued attach names its file after a 12-byte header; a header that
// claims more bytes than the file holds ends the reading there.
TEST_F(OutboundMaintenanceTest, QueueEndingInsideARecord) {
  std::string queued;
  ASSERT_TRUE(EncodePendingRecord({0, {2, 5020, 2, 0}, 'F', "C:\\PT\\OLD.ZIP"},
                                  &queued));
  std::string cut("\x00\x02\x00\x9C\x13\x02\x00\x00\x00\x46\x2C\x01", 12);
  host_.WriteFile(kSav, queued + cut + "C:\\PT");
  RunStatus status = Clean();
  EXPECT_FALSE(status.stopped());
  EXPECT_TRUE(host_.Exists("C:\\PT\\OLD.ZIP"));
  EXPECT_TRUE(host_.Exists("C:\\PT\\LISTED.ZIP"));
}

// A file that cannot be deleted is logged; the others are still deleted
// and their entries removed.
TEST_F(OutboundMaintenanceTest, FileThatCannotBeDeletedIsLogged) {
  host_.WriteFile("C:\\PT\\OTHER.ZIP", "data");
  host_.SetMtime("C:\\PT\\OTHER.ZIP", kNow - 5 * kDay);
  host_.WriteFile("C:\\PT\\FILES.BBS",
                  "OLD.ZIP  old\r\nOTHER.ZIP  other\r\nLISTED.ZIP  listed\r\n");
  host_.FailRemove("C:\\PT\\OLD.ZIP", IoError::kAccessDenied, 100);
  RunStatus status = Clean();
  EXPECT_FALSE(status.stopped());
  EXPECT_TRUE(host_.Exists("C:\\PT\\OLD.ZIP"));
  EXPECT_FALSE(host_.Exists("C:\\PT\\OTHER.ZIP"));
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("Error: cannot delete \"C:\\PT\\OLD.ZIP\""));
  EXPECT_EQ(host_.ReadFile("C:\\PT\\FILES.BBS").value_or(""),
            "OLD.ZIP  old\r\nLISTED.ZIP  listed\r\n");
}

}  // namespace
}  // namespace zam
