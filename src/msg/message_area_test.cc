/*
 * Checks message area opening and closing on a fake host that can refuse opens and counts sleeps.
 * Retries are judged by that count and by the library error left behind. The remaining tests cover
 * creation, the null close and the report of a refused close.
 */
#include "msg/message_area.h"

#include <gtest/gtest.h>

#include "msgapi/msgapi.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

class MessageAreaTest : public ::testing::Test {
 protected:
  FakeHost host_;
  ScopedHost scoped_{&host_};
};

TEST_F(MessageAreaTest, BusyAreaIsRetriedOnceASecond) {
  const struct {
    // Opens that fail as busy before one succeeds. With 10 retries, 10 such failures still end in
    // success, while 11 use up the first open and each retry.
    int busy_opens;
    int retries;
    bool opens;
    int sleeps;
  } cases[] = {
      {0, kOpenAreaRetries, true, 0},
      {3, kOpenAreaRetries, true, 3},
      {10, kOpenAreaRetries, true, 10},
      {11, kOpenAreaRetries, false, 10},
      {25, kScannerOpenRetries, true, 25},
      {FakeHost::kAlways, kScannerOpenRetries, false, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.busy_opens);
    // Hides the fixture's host, so each case starts with no area and a sleep count of zero.
    FakeHost host;
    ScopedHost scoped(&host);
    host.MakeDirs("C:\\MAIL");
    // Creates the area and drops the handle at once, as the open under test uses kExisting.
    ASSERT_NE(OpenMessageArea("C:\\MAIL\\ANN", AreaOpenMode::kCreateIfMissing,
                              kAreaTypeSquish),
              nullptr);
    host.FailOpen("ANN.SQD", IoError::kSharingViolation, c.busy_opens);
    std::unique_ptr<MsgArea> area = OpenMessageArea(
        "C:\\MAIL\\ANN", AreaOpenMode::kExisting, kAreaTypeSquish, c.retries);
    EXPECT_EQ(area != nullptr, c.opens);
    EXPECT_EQ(host.sleep_count(), c.sleeps);
    if (!c.opens) {
      EXPECT_EQ(LastMsgApiError(), MsgApiError::kBusy);
    }
  }
}

TEST_F(MessageAreaTest, OtherFailuresAreNotRetried) {
  EXPECT_EQ(OpenMessageArea("C:\\MAIL\\NONE", AreaOpenMode::kExisting,
                            kAreaTypeSquish),
            nullptr);
  EXPECT_EQ(LastMsgApiError(), MsgApiError::kNotFound);
  EXPECT_EQ(host_.sleep_count(), 0);
}

TEST_F(MessageAreaTest, CreatesAMissingAreaOnlyWhenAsked) {
  host_.MakeDirs("C:\\MAIL");
  std::unique_ptr<MsgArea> area =
      OpenMessageArea("C:\\MAIL\\NEW", AreaOpenMode::kCreateIfMissing,
                      kAreaTypeSquish | kAreaTypeEcho);
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->is_echo());
  EXPECT_TRUE(CloseMessageArea(std::move(area)));
  EXPECT_TRUE(host_.Exists("C:\\MAIL\\NEW.SQD"));
  EXPECT_TRUE(CloseMessageArea(nullptr));
}

TEST_F(MessageAreaTest, RefusedCloseIsReported) {
  host_.MakeDirs("C:\\MAIL");
  std::unique_ptr<MsgArea> area = OpenMessageArea(
      "C:\\MAIL\\NEW", AreaOpenMode::kCreateIfMissing, kAreaTypeSquish);
  ASSERT_NE(area, nullptr);
  // A message still open makes the library refuse to close its area.
  std::unique_ptr<Msg> open = area->OpenMsg(MsgOpenMode::kCreate, 0);
  ASSERT_NE(open, nullptr);
  EXPECT_FALSE(CloseMessageArea(std::move(area)));
  EXPECT_EQ(host_.stdout_text(),
            "MSGAPI Error: Open messages: cannot close Area !\n");
}

}  // namespace
}  // namespace zam
