/*
 * Checks the exact bytes of the message lines, the order of the serials and the wording of the
 * library errors. The line and error tests call plain functions, so they need no setup. The serial
 * test installs a fake host, whose clock it sets forward and back between calls.
 */
#include "msg/message_lines.h"

#include <gtest/gtest.h>

#include "msg/msg_serial.h"
#include "msg/report_msgapi_error.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

TEST(OriginLineTest, TextAndAddressShareSixtyFiveCharacters) {
  const FidoAddress address{2, 5020, 1, 0};  // "2:5020/1.0"
  EXPECT_EQ(FormatOriginLine("My Node", address),
            " * Origin: My Node (2:5020/1.0)\r");
  // An address text of 11 characters leaves 54 for the text.
  const FidoAddress eleven{2, 5020, 10, 0};
  const std::string origin(80, 'o');
  EXPECT_EQ(FormatOriginLine(origin, eleven),
            " * Origin: " + std::string(54, 'o') + " (2:5020/10.0)\r");
  // The fixed parts add 15 characters to the 65 shared ones: 11 before the text, then a space and
  // bracket, the closing bracket and the carriage return, 80 in all.
  EXPECT_LE(FormatOriginLine(origin, eleven).size(), 80u);
  EXPECT_EQ(FormatOriginLine("", address), " * Origin:  (2:5020/1.0)\r");
}

TEST(OriginLineTest, KludgeAndTearLine) {
  EXPECT_EQ(MsgIdKludge({2, 5020, 1, 3}, 0x6A3F0010u),
            "\x01MSGID: 2:5020/1.3 6A3F0010");
  EXPECT_EQ(MsgIdKludge({1, 2, 3, 0}, 0xAu), "\x01MSGID: 1:2/3.0 0000000A");
  EXPECT_EQ(TearLine(), "--- ZAM NT 2.34+\r");
}

TEST(MsgSerialTest, StrictlyIncreasingAndFollowingTheClock) {
  FakeHost host;
  ScopedHost scoped(&host);
  const uint32_t t = static_cast<uint32_t>(FakeHost::kDefaultNow);
  MsgSerial serial;
  EXPECT_EQ(serial.Next(), t * 16u);
  // Within the same second the product equals the last serial, so the serial counts up by one.
  EXPECT_EQ(serial.Next(), t * 16u + 1);
  host.SetNow(FakeHost::kDefaultNow + 1);
  EXPECT_EQ(serial.Next(), (t + 1) * 16u);
  // A clock set back does not repeat a serial of this run.
  host.SetNow(FakeHost::kDefaultNow - 100);
  EXPECT_EQ(serial.Next(), (t + 1) * 16u + 1);
  // Each run starts afresh.
  MsgSerial other;
  // The new object's last serial is 0, so it takes the earlier clock as it stands.
  EXPECT_EQ(other.Next(), (t - 100) * 16u);
}

TEST(ReportMsgApiErrorTest, EveryCodeHasItsText) {
  // Codes 0 and 13 lie just outside the table and must get the fallback text.
  const struct {
    uint16_t code;
    const char* text;
  } cases[] = {
      {1, "!MSGAPI Error: Invalid handle !\n"},
      {2, "!MSGAPI Error: Corrupted file !\n"},
      {3, "!MSGAPI Error: Not enough memory !\n"},
      {4, "!MSGAPI Error: Disk Full !\n"},
      {5, "!MSGAPI Error: File/Message not found !\n"},
      {6, "!MSGAPI Error: Bad argument !\n"},
      {7, "!MSGAPI Error: Open messages: cannot close Area !\n"},
      {8, "!MSGAPI Error: Base needs to be locked !\n"},
      {9, "!MSGAPI Error: Resource in use by other process !\n"},
      {10, "!MSGAPI Error: Access denied !\n"},
      {11, "!MSGAPI Error: Bad Message Frame !\n"},
      {12, "!MSGAPI Error: Too much text/ctrlinfo !\n"},
      {0, "!MSGAPI Error: Unknown !\n"},
      {13, "!MSGAPI Error: Unknown !\n"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(MsgApiErrorText(c.code), c.text) << c.code;
  }
}

}  // namespace
}  // namespace zam
