/*
 * Runs the announcement writer against a fake host and reads the stored messages back from a
 * Squish echo area. The fixture's announce area and serial are shared by the writers a test
 * creates from them, so a change one writer makes to the area, such as forgetting a file, is seen
 * by the next. The tests cover message text and heading, subject cutting, missing and oversized
 * files, and opening a busy area.
 */
#include "msg/announcement_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "msg/msg_serial.h"
#include "msg/testing/stored_messages.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

using testing::ReadStoredMessages;
using ::testing::SizeIs;

constexpr char kArea[] = "C:\\MAIL\\FILES";
constexpr uint16_t kType = kAreaTypeSquish | kAreaTypeEcho;

class AnnouncementWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.MakeDirs("C:\\MAIL");
    area_.tag = "FILES";
    area_.path = kArea;
    area_.type = kType;
    area_.from_node = {2, 5020, 1, 0};
    area_.to_node = {2, 5020, 0, 0};
    area_.from_name = "ZAM";
    area_.to_name = "All";
    area_.subject = "Latest Uploads";
    area_.attributes = 0x0080;
  }

  MessageContext Context(int32_t msg_size = 12288) {
    return MessageContext{msg_size, &serial_};
  }

  FakeHost host_;
  // Takes the address of host_, so it is declared after it and is destroyed first.
  ScopedHost scoped_{&host_};
  AnnounceArea area_;
  MsgSerial serial_;
};

TEST_F(AnnouncementWriterTest, PrefixBodyAndSuffixMakeOneMessage) {
  // Line ends of both kinds, and an empty line, must each come out as a single "\r".
  host_.WriteFile("C:\\ZAM\\PREFIX.TXT", "New files:\r\n\r\nSee below\n");
  host_.WriteFile("C:\\ZAM\\SUFFIX.TXT", "Enjoy!\r\n");
  area_.prefix_file = "C:\\ZAM\\PREFIX.TXT";
  area_.suffix_file = "C:\\ZAM\\SUFFIX.TXT";
  area_.origin = "The node";
  {
    AnnouncementWriter writer(&area_, Context());
    ASSERT_FALSE(writer.LoadPrefixSuffix().stopped());
    const std::string suffix =
        "Enjoy!\r\r--- ZAM NT 2.34+\r * Origin: The node (2:5020/1.0)\r";
    EXPECT_EQ(writer.overhead(),
              std::string("New files:\r\rSee below\r").size() + suffix.size());
    ASSERT_TRUE(writer.OpenArea());
    // A new writer starts at part 1; without this the subject would end in " (Part #1)".
    writer.set_part(0);
    writer.body() = "\rFOO.ZIP entry\r";
    ASSERT_TRUE(writer.WritePart());
    EXPECT_TRUE(writer.CloseArea());
  }
  auto messages = ReadStoredMessages(kArea, kType);
  ASSERT_THAT(messages, SizeIs(1));
  EXPECT_EQ(messages[0].text,
            "New files:\r\rSee below\r\rFOO.ZIP entry\rEnjoy!\r\r--- ZAM NT "
            "2.34+\r * Origin: The node (2:5020/1.0)\r");
  EXPECT_EQ(messages[0].subject, "Latest Uploads");
  EXPECT_EQ(messages[0].from, "ZAM");
  EXPECT_EQ(messages[0].to, "All");
  EXPECT_EQ(messages[0].orig, (FidoAddress{2, 5020, 1, 0}));
  EXPECT_EQ(messages[0].dest, (FidoAddress{2, 5020, 0, 0}));
  // The area's 0x0080 with the 0x0100 that WritePart() adds; bits above the low 16 are left out of
  // the check.
  EXPECT_EQ(messages[0].attr & 0xFFFF, 0x0180u);
  EXPECT_THAT(messages[0].control,
              ::testing::StartsWith("\x01MSGID: 2:5020/1.0 "));
}

TEST_F(AnnouncementWriterTest, PartNumberGoesIntoTheSubject) {
  // The subject fills the limit of 71 characters, so each suffix must push text out: 10 characters
  // for parts 1 and 2 leave 61, 11 for part 12 leave 60.
  area_.subject = std::string(71, 's');
  AnnouncementWriter writer(&area_, Context());
  ASSERT_FALSE(writer.LoadPrefixSuffix().stopped());
  ASSERT_TRUE(writer.OpenArea());
  for (uint16_t part : {1, 2, 12}) {
    writer.set_part(part);
    writer.body() = "x";
    ASSERT_TRUE(writer.WritePart());
  }
  ASSERT_TRUE(writer.CloseArea());
  auto messages = ReadStoredMessages(kArea, kType);
  ASSERT_THAT(messages, SizeIs(3));
  EXPECT_EQ(messages[0].subject, std::string(61, 's') + " (Part #1)");
  EXPECT_EQ(messages[1].subject, std::string(61, 's') + " (Part #2)");
  EXPECT_EQ(messages[2].subject, std::string(60, 's') + " (Part #12)");
  // Without prefix, suffix and origin the message still ends with the tear
  // line.
  EXPECT_EQ(messages[0].text, "x\r--- ZAM NT 2.34+\r");
}

TEST_F(AnnouncementWriterTest, MissingFileIsLoggedOnceAndLeftOut) {
  host_.WriteFile("C:\\ZAM\\PREFIX.TXT", "Hello\r\n");
  area_.prefix_file = "C:\\ZAM\\PREFIX.TXT";
  area_.suffix_file = "C:\\ZAM\\NONE.TXT";
  area_.origin = "O";
  // The second writer finds suffix_file already reset by the first, so the message appears once in
  // the output after both runs.
  for (int run = 0; run < 2; ++run) {
    AnnouncementWriter writer(&area_, Context());
    ASSERT_FALSE(writer.LoadPrefixSuffix().stopped());
    EXPECT_EQ(writer.overhead(),
              std::string("Hello\r").size() +
                  std::string("\r--- ZAM NT 2.34+\r * Origin: O (2:5020/1.0)\r")
                      .size());
  }
  EXPECT_EQ(host_.stdout_text(), "Cannot open C:\\ZAM\\NONE.TXT\n");
  EXPECT_FALSE(area_.suffix_file.has_value());
  EXPECT_TRUE(area_.prefix_file.has_value());
}

TEST_F(AnnouncementWriterTest, FileLargerThanMsgSizeEndsTheRun) {
  host_.WriteFile("C:\\ZAM\\BIG.TXT", std::string(8193, 'b'));
  host_.WriteFile("C:\\ZAM\\FITS.TXT", std::string(8192, 'b'));
  for (const bool as_prefix : {true, false}) {
    SCOPED_TRACE(as_prefix);
    host_.ClearOutput();
    // A fresh copy each time, so that the second pass has only its suffix file set.
    AnnounceArea area = area_;
    (as_prefix ? area.prefix_file : area.suffix_file) = "C:\\ZAM\\BIG.TXT";
    AnnouncementWriter writer(&area, Context(8192));
    RunStatus status = writer.LoadPrefixSuffix();
    ASSERT_TRUE(status.stopped());
    EXPECT_EQ(status.code(), ExitCode::kMessageTooLong);
    EXPECT_EQ(host_.stdout_text(), "C:\\ZAM\\BIG.TXT too long\n");
  }
  // A file of exactly MsgSize is accepted, since only a larger one is refused. Its single line
  // gains a "\r", which the extra room takes in.
  area_.prefix_file = "C:\\ZAM\\FITS.TXT";
  AnnouncementWriter writer(&area_, Context(8192));
  EXPECT_FALSE(writer.LoadPrefixSuffix().stopped());
}

TEST_F(AnnouncementWriterTest, AreaIsCreatedWhenMissingAndBusyIsWaitedFor) {
  AnnouncementWriter writer(&area_, Context());
  // The first two opens fail as busy and the third succeeds, with one sleep before each new try.
  host_.FailOpen("FILES.SQD", IoError::kSharingViolation, 2);
  ASSERT_TRUE(writer.OpenArea());
  EXPECT_EQ(host_.sleep_count(), 2);
  EXPECT_TRUE(host_.Exists("C:\\MAIL\\FILES.SQD"));
}

}  // namespace
}  // namespace zam
