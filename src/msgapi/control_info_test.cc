/*
 * Checks the kludge conversions on literal texts: splitting leading lines off, joining a block
 * back into lines, looking items up by tag, and moving zones and points between items and header
 * in both directions. The functions keep no state, so each test builds its own input and stands
 * alone.
 */
#include "msgapi/control_info.h"

#include <gtest/gtest.h>

namespace zam {
namespace {

TEST(ControlInfoTest, SplitsLeadingKludgeLinesOnly) {
  struct Case {
    std::string text, control, rest;
  } cases[] = {
      {"\x01MSGID: 2:5020/1 1234abcd\r\x01PID: X 1\rHello\r\x01Via x\r",
       "\x01MSGID: 2:5020/1 1234abcd\x01PID: X 1", "Hello\r\x01Via x\r"},
      // CR LF files: the LF goes with the line end.
      {"\x01INTL 2:1/2 1:3/4\r\n\x01TOPT 5\r\nBody\r\n",
       "\x01INTL 2:1/2 1:3/4\x01TOPT 5", "Body\r\n"},
      // LF alone, as Unix editors leave it.
      {"\x01MSGID: a 1\n\x01PID: Z\nText\n", "\x01MSGID: a 1\x01PID: Z",
       "Text\n"},
      {"No kludges\r", "", "No kludges\r"},
      {"\x01MSGID: unterminated", "\x01MSGID: unterminated", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string control, rest;
    SplitKludgeLines(c.text, &control, &rest);
    EXPECT_EQ(control, c.control);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(ControlInfoTest, ControlBlockBecomesKludgeLines) {
  // The explicit length keeps the bytes behind the embedded NUL in the string; they must not show
  // up in the result. A plain literal would already end at that NUL.
  EXPECT_EQ(KludgeLines(std::string("\x01MSGID: a b\x01PID: Z\0junk", 24)),
            "\x01MSGID: a b\r\x01PID: Z\r");
  EXPECT_EQ(KludgeLines("\x01\x01MSGID: x"), "\x01MSGID: x\r");
  EXPECT_EQ(KludgeLines(""), "");
  // Split and join give the lines back.
  std::string control, rest;
  SplitKludgeLines("\x01MSGID: 1:2/3 00000001\r\x01PID: Z 2\rText", &control,
                   &rest);
  EXPECT_EQ(KludgeLines(control) + rest,
            "\x01MSGID: 1:2/3 00000001\r\x01PID: Z 2\rText");
}

TEST(ControlInfoTest, FindsItemsByTag) {
  std::string control = "\x01MSGID: 1:2/3 1\x01INTL 2:345/6 1:123/4\x01TOPT 7";
  EXPECT_EQ(FindControlItem(control, "INTL ").value_or("none"),
            "2:345/6 1:123/4");
  // The tag has no blank here, so the blank stays in the value; ParsePoint skips it later.
  EXPECT_EQ(FindControlItem(control, "TOPT").value_or("none"), " 7");
  EXPECT_FALSE(FindControlItem(control, "FMPT").has_value());
}

TEST(ControlInfoTest, AddressKludgesFillZonesAndPoints) {
  XMsg m;
  m.orig = {0, 123, 4, 0};
  m.dest = {0, 345, 6, 0};
  ApplyAddressKludges(
      "\x01INTL 2:345/6 1:123/4\x01"
      "FMPT 5\x01TOPT 7",
      &m);
  EXPECT_EQ(m.orig, (FidoAddress{1, 123, 4, 5}));
  EXPECT_EQ(m.dest, (FidoAddress{2, 345, 6, 7}));

  XMsg untouched;
  // Neither item parses, so zone 3 and point 0 must survive.
  untouched.orig = {3, 1, 1, 0};
  ApplyAddressKludges(
      "\x01INTL garbage\x01"
      "FMPT x",
      &untouched);
  EXPECT_EQ(untouched.orig, (FidoAddress{3, 1, 1, 0}));
}

TEST(ControlInfoTest, NetmailGetsIntlAndPointLines) {
  XMsg m;
  m.orig = {1, 123, 4, 5};
  m.dest = {2, 345, 6, 7};
  EXPECT_EQ(AddressKludgeLines(m, ""),
            "\x01INTL 2:345/6 1:123/4\r\x01"
            "FMPT 5\r\x01TOPT 7\r");
  m.orig.point = 0;
  m.dest.point = 0;
  EXPECT_EQ(AddressKludgeLines(m, ""), "\x01INTL 2:345/6 1:123/4\r");
  // What the caller's control block has already is not doubled.
  EXPECT_EQ(AddressKludgeLines(m, "\x01INTL 2:345/6 1:123/4"), "");
  // One unknown zone is enough to leave INTL out, although the destination still has zone 2; the
  // points are 0 by now, so nothing remains.
  m.orig.zone = 0;
  EXPECT_EQ(AddressKludgeLines(m, ""), "");
}

}  // namespace
}  // namespace zam
