/*
 * Runs the scanner against message bases on a fake host and checks which messages a scan visits
 * and what it leaves behind. One fixture helper writes messages by subject, and another performs a
 * whole scan and returns the subjects seen. Both close their area before returning, which matters
 * because a scanner locks it; tests that need a step in the middle of a scan drive a scanner of
 * their own.
 */
#include "msg/netmail_scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "msgapi/msgapi.h"
#include "msgapi/testing/message_helpers.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::MakeHeader;
using testing::WriteMessage;

constexpr char kSquish[] = "C:\\MAIL\\NETMAIL";
constexpr char kState[] = "C:\\MAIL\\NETMAIL.ZAM";
constexpr char kMsgDir[] = "C:\\MAIL\\NET";

class NetmailScannerTest : public ::testing::Test {
 protected:
  void SetUp() override { host_.MakeDirs(kMsgDir); }

  // Writes messages with these subjects; returns their unique ids.
  std::vector<uint32_t> Write(const char* path, uint16_t type,
                              std::vector<std::string> subjects,
                              uint32_t attr = kMsgLocal) {
    auto area = MsgOpenArea(path, AreaOpenMode::kCreateIfMissing, type);
    EXPECT_NE(area, nullptr);
    std::vector<uint32_t> ids;
    for (const std::string& s : subjects) {
      uint32_t number = 0;
      EXPECT_EQ(WriteMessage(area.get(), MakeHeader("Link", "FileFix", s, attr),
                             "%LIST\r", {}, &number),
                MsgApiError::kNone);
      ids.push_back(area->MsgnToUid(number));
    }
    return ids;
  }

  // Subjects of the messages one scan visits.
  std::vector<std::string> Scan(const char* path, uint16_t type,
                                bool skip_received = true) {
    NetmailScanner scanner;
    EXPECT_NE(scanner.Open(path, type, 2, "ZAM"), nullptr);
    std::vector<std::string> seen;
    XMsg header;
    while (scanner.Next(&header, skip_received) != 0) {
      seen.emplace_back(FieldText(header.subject));
    }
    EXPECT_EQ(scanner.Close(), ScanCloseResult::kOk);
    return seen;
  }

  // Declared before the scope object, so the host outlives it: members are destroyed in reverse
  // order.
  FakeHost host_;
  ScopedHost scoped_{&host_};
};

TEST_F(NetmailScannerTest, SquishScanVisitsOnlyWhatArrivedSinceTheLastOne) {
  const auto ids = Write(kSquish, kAreaTypeSquish, {"a", "b", "c"});
  EXPECT_THAT(Scan(kSquish, kAreaTypeSquish), ElementsAre("a", "b", "c"));
  // The id is expected to fit in the first byte; the three zero bytes complete the four-byte
  // little-endian value.
  const std::string want{static_cast<char>(ids[2]), 0, 0, 0};
  EXPECT_EQ(host_.ReadFile(kState), want);
  // The saved id now equals the highest one, so nothing is left to visit.
  EXPECT_THAT(Scan(kSquish, kAreaTypeSquish), IsEmpty());
  (void)Write(kSquish, kAreaTypeSquish, {"d"});
  EXPECT_THAT(Scan(kSquish, kAreaTypeSquish), ElementsAre("d"));
}

// Each case plants a state file and checks where the scan starts. The bytes 0, 0, 0, 1 read as
// 16777216, above the highest id, so that scan starts at the first message.
TEST_F(NetmailScannerTest, StateFileValues) {
  const auto ids = Write(kSquish, kAreaTypeSquish, {"a", "b", "c"});
  const struct {
    std::string state;
    std::vector<std::string> seen;
  } cases[] = {
      {{static_cast<char>(ids[0]), 0, 0, 0}, {"b", "c"}},
      // Beyond the highest id: the area was purged; start again.
      {{static_cast<char>(ids[2] + 1), 0, 0, 0}, {"a", "b", "c"}},
      {{0, 0, 0, 1}, {"a", "b", "c"}},
      // Too short to hold an id.
      {{static_cast<char>(ids[1]), 0}, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    // Written anew for every case because closing the previous scan replaced the file.
    host_.WriteFile(kState, c.state);
    EXPECT_EQ(Scan(kSquish, kAreaTypeSquish), c.seen);
  }
}

TEST_F(NetmailScannerTest, RepliesWrittenDuringTheScanWaitForTheNextOne) {
  (void)Write(kSquish, kAreaTypeSquish, {"request"});
  {
    NetmailScanner scanner;
    MsgArea* area = scanner.Open(kSquish, kAreaTypeSquish, 2, "ZAM");
    ASSERT_NE(area, nullptr);
    XMsg header;
    ASSERT_NE(scanner.Next(&header, true), 0u);
    ASSERT_EQ(WriteMessage(area, MakeHeader("FileFix", "Link", "reply"), "ok"),
              MsgApiError::kNone);
    // The reply's id lies above the limit taken at opening, so it is not returned.
    EXPECT_EQ(scanner.Next(&header, true), 0u);
  }
  // The destructor at the end of the block saved the request's id, so only the reply is new.
  EXPECT_THAT(Scan(kSquish, kAreaTypeSquish), ElementsAre("reply"));
}

TEST_F(NetmailScannerTest, AreaStaysLockedForTheWholeScan) {
  (void)Write(kSquish, kAreaTypeSquish, {"a"});
  NetmailScanner scanner;
  ASSERT_NE(scanner.Open(kSquish, kAreaTypeSquish, 2, "ZAM"), nullptr);
  EXPECT_EQ(MsgOpenArea(kSquish, AreaOpenMode::kExisting, kAreaTypeSquish),
            nullptr);
  EXPECT_EQ(LastMsgApiError(), MsgApiError::kBusy);
  // A second scanner waits out its 30 retries and gives up.
  NetmailScanner second;
  EXPECT_EQ(second.Open(kSquish, kAreaTypeSquish, 2, "ZAM"), nullptr);
  // All 30 waits come from the second scanner; the direct open above adds none.
  EXPECT_EQ(host_.sleep_count(), 30);
  EXPECT_EQ(scanner.Close(), ScanCloseResult::kOk);
  EXPECT_NE(MsgOpenArea(kSquish, AreaOpenMode::kExisting, kAreaTypeSquish),
            nullptr);
}

TEST_F(NetmailScannerTest, MsgAreaHasNoStateAndReliesOnTheReceivedBit) {
  (void)Write(kMsgDir, kAreaTypeMsg, {"a", "b"});
  (void)Write(kMsgDir, kAreaTypeMsg, {"old"}, kMsgLocal | kMsgRead);
  {
    NetmailScanner scanner;
    ASSERT_NE(scanner.Open(kMsgDir, kAreaTypeMsg, 2, "ZAM"), nullptr);
    EXPECT_EQ(scanner.state_file(), "");
    XMsg header;
    ASSERT_NE(scanner.Next(&header, true), 0u);
    EXPECT_EQ(FieldText(header.subject), "a");
    EXPECT_TRUE(scanner.MarkReceived());
  }
  // The stored bit alone excludes "a" and "old" here, as this scan starts from the first message
  // again.
  EXPECT_THAT(Scan(kMsgDir, kAreaTypeMsg), ElementsAre("b"));
  // Without the filter all three appear, because no saved id limits the scan.
  EXPECT_THAT(Scan(kMsgDir, kAreaTypeMsg, false), ElementsAre("a", "b", "old"));
  EXPECT_FALSE(host_.Exists("C:\\MAIL\\NET.ZAM"));
}

TEST_F(NetmailScannerTest, MarkReceivedAndKillActOnTheCurrentMessage) {
  (void)Write(kSquish, kAreaTypeSquish, {"a", "b", "c"});
  {
    NetmailScanner scanner;
    ASSERT_NE(scanner.Open(kSquish, kAreaTypeSquish, 2, ""), nullptr);
    // Nothing is current before the first Next(), so both calls must fail.
    EXPECT_FALSE(scanner.MarkReceived());
    EXPECT_FALSE(scanner.Kill());
    XMsg header;
    ASSERT_NE(scanner.Next(&header, true), 0u);
    EXPECT_TRUE(scanner.Kill());
    EXPECT_FALSE(scanner.Kill());  // nothing is current any more
    // Killing keeps the scan position, so the search continues above the id of the deleted
    // message.
    ASSERT_NE(scanner.Next(&header, true), 0u);
    EXPECT_EQ(FieldText(header.subject), "b");
    EXPECT_TRUE(scanner.MarkReceived());
    ASSERT_NE(scanner.Next(&header, true), 0u);
    EXPECT_EQ(FieldText(header.subject), "c");
  }
  // No extension: no state file; the received one is skipped.
  EXPECT_FALSE(host_.Exists(kState));
  // This scan does use an extension but finds no file, so it starts at the beginning: "a" is gone,
  // "b" is marked and "c" was only visited.
  EXPECT_THAT(Scan(kSquish, kAreaTypeSquish), ElementsAre("c"));
}

TEST_F(NetmailScannerTest, ZeroZonesTakeTheDefaultAndTextIsBounded) {
  auto area =
      MsgOpenArea(kSquish, AreaOpenMode::kCreateIfMissing, kAreaTypeSquish);
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(WriteMessage(area.get(),
                         MakeHeader("L", "FileFix", "s", kMsgLocal,
                                    {0, 5020, 2, 0}, {3, 5020, 1, 0}),
                         "%HELP\r%LIST\r"),
            MsgApiError::kNone);
  // Released first, so that the scanner can get its lock.
  area.reset();
  NetmailScanner scanner;
  ASSERT_NE(scanner.Open(kSquish, kAreaTypeSquish, 2, "ZAM"), nullptr);
  std::string text;
  EXPECT_FALSE(scanner.ReadText(&text, 100));
  XMsg header;
  ASSERT_NE(scanner.Next(&header, true), 0u);
  // Only the zero zone is replaced; the destination keeps its zone 3.
  EXPECT_EQ(header.orig, (FidoAddress{2, 5020, 2, 0}));
  EXPECT_EQ(header.dest, (FidoAddress{3, 5020, 1, 0}));
  ASSERT_TRUE(scanner.ReadText(&text, 100));
  EXPECT_EQ(text, "%HELP\r%LIST\r");
  // A limit of 6 gives at most 5 bytes, and the second read starts at the beginning of the text
  // again.
  ASSERT_TRUE(scanner.ReadText(&text, 6));
  EXPECT_EQ(text, "%HELP");
}

TEST_F(NetmailScannerTest, FailuresOfOpenAndClose) {
  NetmailScanner scanner;
  EXPECT_EQ(scanner.Open("C:\\MAIL\\NONE", kAreaTypeSquish, 2, "ZAM"), nullptr);
  EXPECT_EQ(scanner.Close(), ScanCloseResult::kOk);

  (void)Write(kSquish, kAreaTypeSquish, {"a"});
  ASSERT_NE(scanner.Open(kSquish, kAreaTypeSquish, 2, "ZAM"), nullptr);
  XMsg header;
  ASSERT_NE(scanner.Next(&header, true), 0u);
  // The failure is set on the temporary file and lasts through every retry, so the state is never
  // replaced.
  host_.FailOpen("NETMAIL.ZA$", IoError::kAccessDenied, FakeHost::kAlways);
  EXPECT_EQ(scanner.Close(), ScanCloseResult::kStateNotWritten);
  // The area is closed and unlocked all the same.
  EXPECT_NE(MsgOpenArea(kSquish, AreaOpenMode::kExisting, kAreaTypeSquish),
            nullptr);
  EXPECT_FALSE(host_.Exists(kState));
  EXPECT_FALSE(host_.Exists("C:\\MAIL\\NETMAIL.ZA$"));
}

}  // namespace
}  // namespace zam
