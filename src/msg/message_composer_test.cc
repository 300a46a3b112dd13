/*
 * Checks composed messages by writing them to an area on a fake host, closing the area and reading
 * the stored messages back. The cases cover the layout of a single message, the exact size at
 * which a split happens, the early part end at a line end, the cuts of subject and chunk,
 * wrapping, and a failed write. Each one appends, calls Finish, and only then reads, because
 * reading closes the area the composer points to. Sizes are chosen around MsgSize 8192 and the
 * line-end threshold 8192 - 80 = 8112.
 */
#include "msg/message_composer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "msg/message_area.h"
#include "msg/msg_serial.h"
#include "msg/testing/stored_messages.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

using ::testing::ElementsAre;
using testing::ReadStoredMessages;
using ::testing::SizeIs;
using testing::StoredMessage;

constexpr char kArea[] = "C:\\MAIL\\REPORT";
constexpr uint16_t kType = 2;  // Squish
constexpr int32_t kMsgSize = 8192;
// Begins with the two carriage returns FlushPart puts after the body, so an expected text is
// simply body, kTear and origin line.
constexpr char kTear[] = "\r\r--- ZAM NT 2.34+\r";

// Members are built in declaration order and destroyed in reverse, so the area is gone before the
// host it was opened on. The composer holds a pointer to serial_, which therefore has to outlive
// it.
class MessageComposerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.MakeDirs("C:\\MAIL");
    area_ = OpenMessageArea(kArea, AreaOpenMode::kCreateIfMissing, kType);
    ASSERT_NE(area_, nullptr);
  }

  MessageComposer Composer(std::string subject = "Reply",
                           std::optional<std::string> origin = "Our node",
                           uint32_t attributes = 0x0001) {
    MessageHeading heading;
    heading.from = "ZAM";
    heading.orig = {2, 5020, 1, 0};
    heading.to = "Sysop";
    heading.dest = {2, 5020, 2, 3};
    heading.subject = std::move(subject);
    heading.attributes = attributes;
    // The composer can't be copied or moved; returning it works because the temporary is built
    // directly in the caller's variable.
    return MessageComposer(area_.get(), heading, std::move(origin),
                           MessageContext{kMsgSize, &serial_});
  }

  // Gives up area_, so a test can call this once, after Finish().
  std::vector<StoredMessage> Messages() {
    EXPECT_TRUE(CloseMessageArea(std::move(area_)));
    return ReadStoredMessages(kArea, kType);
  }

  FakeHost host_;
  ScopedHost scoped_{&host_};
  std::unique_ptr<MsgArea> area_;
  MsgSerial serial_;
};

TEST_F(MessageComposerTest, OneMessageWithHeaderKludgeTearAndOrigin) {
  host_.SetNow(FakeHost::kDefaultNow + 3 * 3600 + 4 * 60 + 5);
  MessageComposer m = Composer();
  m.AppendLine("Areas linked:");
  m.Append("%-8s %d\r", "FOO", 7);
  ASSERT_TRUE(m.Finish());
  auto messages = Messages();
  ASSERT_THAT(messages, SizeIs(1));
  const StoredMessage& msg = messages[0];
  EXPECT_EQ(msg.from, "ZAM");
  EXPECT_EQ(msg.to, "Sysop");
  EXPECT_EQ(msg.subject, "Reply");
  EXPECT_EQ(msg.orig, (FidoAddress{2, 5020, 1, 0}));
  EXPECT_EQ(msg.dest, (FidoAddress{2, 5020, 2, 3}));
  EXPECT_EQ(msg.attr & 0xFFFF, 0x0101u);  // private, plus local
  EXPECT_EQ(msg.date_text, "01 Jan 26  03:04:05");
  // DOS dates count years from 1980, so 46 is 2026; DOS times count seconds in pairs, so 5 seconds
  // are stored as 2.
  EXPECT_EQ(msg.dos_date, (46 << 9) | (1 << 5) | 1);
  EXPECT_EQ(msg.dos_time, (3 << 11) | (4 << 5) | 2);
  EXPECT_EQ(msg.arrived_date, msg.dos_date);
  EXPECT_EQ(msg.arrived_time, msg.dos_time);
  // The first serial expected is the clock in seconds times 16, kept to 32 bits.
  const uint32_t serial = static_cast<uint32_t>(host_.Now()) * 16;
  char control[64];
  std::snprintf(control, sizeof(control), "\x01MSGID: 2:5020/1.0 %08X", serial);
  // A netmail message: the zones and the point in INTL and TOPT first.
  EXPECT_EQ(msg.control,
            std::string("\x01INTL 2:5020/2 2:5020/1\x01TOPT 3") + control);
  EXPECT_EQ(msg.text, std::string("Areas linked:\rFOO      7\r") + kTear +
                          " * Origin: Our node (2:5020/1.0)\r");
}

TEST_F(MessageComposerTest, AttributesKeepSixteenBitsAndNoOriginMeansNone) {
  // Bit 16 is dropped and the local bit added: 0x00010080 becomes 0x0180.
  MessageComposer m = Composer("Empty", std::nullopt, 0x00010080);
  ASSERT_TRUE(m.Finish());
  auto messages = Messages();
  ASSERT_THAT(messages, SizeIs(1));
  EXPECT_EQ(messages[0].attr & 0xFFFF, 0x0180u);
  // Also an empty message is written, with its tear line.
  EXPECT_EQ(messages[0].text, kTear);
}

TEST_F(MessageComposerTest, BodyOfExactlyMsgSizeIsOneMessage) {
  MessageComposer m = Composer();
  // 8 * 1000 + 192 is exactly 8192, which isn't over the limit. The text is also past 8112, but no
  // chunk ends in a carriage return, so the part isn't closed early.
  for (int i = 0; i < 8; ++i) m.Append("%s", std::string(1000, 'x').c_str());
  m.Append("%s", std::string(192, 'x').c_str());
  ASSERT_TRUE(m.Finish());
  auto messages = Messages();
  ASSERT_THAT(messages, SizeIs(1));
  EXPECT_EQ(messages[0].subject, "Reply");
  EXPECT_EQ(messages[0].text.substr(0, kMsgSize + 3),
            std::string(kMsgSize, 'x') + "\r\r-");
}

TEST_F(MessageComposerTest, OneByteMoreSplitsBeforeTheOverflowingChunk) {
  host_.SetNow(FakeHost::kDefaultNow);
  MessageComposer m = Composer();
  for (int i = 0; i < 8; ++i) m.Append("%s", std::string(1000, 'x').c_str());
  // 8000 + 193 = 8193, one over the limit. The chunk isn't divided: all of it moves to the second
  // part.
  m.Append("%s", std::string(193, 'y').c_str());
  ASSERT_TRUE(m.Finish());
  auto messages = Messages();
  ASSERT_THAT(messages, SizeIs(2));
  EXPECT_EQ(messages[0].subject, "Reply (Part #1)");
  EXPECT_EQ(messages[1].subject, "Reply (Part #2)");
  EXPECT_EQ(messages[0].text, std::string(8000, 'x') + kTear +
                                  " * Origin: Our node (2:5020/1.0)\r");
  EXPECT_EQ(messages[1].text, std::string(193, 'y') + kTear +
                                  " * Origin: Our node (2:5020/1.0)\r");
  // Each part has its own MSGID and a date text one second apart.
  EXPECT_NE(messages[0].control, messages[1].control);
  EXPECT_EQ(messages[0].date_text, "01 Jan 26  00:00:01");
  EXPECT_EQ(messages[1].date_text, "01 Jan 26  00:00:02");
  // Only the date text is shifted by the part number; the binary time stays that of construction
  // for both parts.
  EXPECT_EQ(messages[0].dos_time, messages[1].dos_time);
}

TEST_F(MessageComposerTest, LongSubjectIsCutForThePartNumber) {
  const std::string subject(71, 's');
  MessageComposer m = Composer(subject);
  // The ninth chunk would make 9000 bytes, so the first part holds eight and the second one.
  for (int i = 0; i < 9; ++i) m.Append("%s", std::string(1000, 'x').c_str());
  ASSERT_TRUE(m.Finish());
  auto messages = Messages();
  ASSERT_THAT(messages, SizeIs(2));
  EXPECT_EQ(messages[0].subject, std::string(61, 's') + " (Part #1)");
  EXPECT_EQ(messages[1].subject, std::string(61, 's') + " (Part #2)");
}

TEST_F(MessageComposerTest, PartEndsAtFirstLineEndPastTheMargin) {
  MessageComposer m = Composer();
  // 8110 bytes without a line end, then lines: the first line end past
  // MsgSize - 80 ends the part.
  for (int i = 0; i < 81; ++i) m.Append("%s", std::string(100, 'x').c_str());
  // 81 * 100 + 10 = 8110, two bytes below the threshold. "first" with its carriage return makes
  // 8116 and closes the part, so "second" opens the next.
  m.Append("%s", std::string(10, 'x').c_str());
  m.AppendLine("first");
  m.AppendLine("second");
  ASSERT_TRUE(m.Finish());
  auto messages = Messages();
  ASSERT_THAT(messages, SizeIs(2));
  // The first carriage return ends the line itself, the second already belongs to the tear line's
  // lead-in.
  EXPECT_EQ(messages[0].text.substr(8110, 7), "first\r\r");
  EXPECT_EQ(messages[1].text.substr(0, 8), "second\r\r");
}

TEST_F(MessageComposerTest, LastLinePastTheMarginLeavesNoEmptyPart) {
  MessageComposer m = Composer();
  for (int i = 0; i < 81; ++i) m.Append("%s", std::string(100, 'x').c_str());
  m.Append("%s", std::string(10, 'x').c_str());
  // 8110 + 5 = 8115 closes the part, but nothing follows, so Finish() writes it as the last. It
  // was numbered when it closed, hence "(Part #1)" on a lone message.
  m.AppendLine("last");
  ASSERT_TRUE(m.Finish());
  auto messages = Messages();
  ASSERT_THAT(messages, SizeIs(1));
  EXPECT_EQ(messages[0].subject, "Reply (Part #1)");
}

TEST_F(MessageComposerTest, ChunksAreCutAt2047Characters) {
  MessageComposer m = Composer();
  m.Append("%s", std::string(3000, 'x').c_str());
  ASSERT_TRUE(m.Finish());
  auto messages = Messages();
  ASSERT_THAT(messages, SizeIs(1));
  // The text has no carriage return of its own, so the first one found, right before the tear
  // line, marks where the chunk was cut.
  EXPECT_EQ(messages[0].text.find('\r'), 2047u);
}

TEST_F(MessageComposerTest, AppendWrappedAddsEachLine) {
  DescWrapper wrapper;
  ASSERT_EQ(wrapper.ParseStatement("AreaDescWrap 2 12"),
            StatementResult::kDone);
  MessageComposer m = Composer("W", std::nullopt);
  m.AppendWrapped(wrapper, "%s %s", "FOO", "a description of foo");
  ASSERT_TRUE(m.Finish());
  auto messages = Messages();
  ASSERT_THAT(messages, SizeIs(1));
  // No line exceeds 12 characters and continuation lines start with two spaces. "description" with
  // that indent needs 13, so it is broken after "descriptio".
  EXPECT_EQ(messages[0].text,
            std::string("FOO a\r  descriptio\r  n of foo\r") + kTear);
}

TEST_F(MessageComposerTest, FailedWriteIsReportedAndTheNextPartStillWritten) {
  // A *.MSG area: every message is a file of its own.
  host_.MakeDirs("C:\\MAIL\\NET");
  std::unique_ptr<MsgArea> area =
      OpenMessageArea("C:\\MAIL\\NET", AreaOpenMode::kExisting, 1);
  ASSERT_NE(area, nullptr);
  MessageHeading heading;
  heading.subject = "Reply";
  MessageComposer m(area.get(), heading, std::nullopt,
                    MessageContext{kMsgSize, &serial_});
  for (int i = 0; i < 8; ++i) m.Append("%s", std::string(1000, 'x').c_str());
  // Nothing has been written yet: the eight chunks are still in the buffer. The next append would
  // reach 9000 bytes and so triggers the write of part 1, which meets this failure.
  host_.FailRename("*.MSG", IoError::kAccessDenied, 1);
  m.Append("%s", std::string(1000, 'y').c_str());
  // The write made here succeeds, yet the result is false because the earlier failure is
  // remembered.
  EXPECT_FALSE(m.Finish());
  EXPECT_EQ(host_.stdout_text(), "MSGAPI Error: Access denied !\n");
  ASSERT_TRUE(CloseMessageArea(std::move(area)));
  auto messages = ReadStoredMessages("C:\\MAIL\\NET", 1);
  ASSERT_THAT(messages, SizeIs(1));
  // The surviving message keeps number 2, since the failed part used up number 1.
  EXPECT_EQ(messages[0].subject, "Reply (Part #2)");
}

}  // namespace
}  // namespace zam
