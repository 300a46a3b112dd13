/*
 * Checks the byte layout of an encoded message header, its decoding, and the helpers for
 * fixed-width text and packed dates. One sample header feeds both the layout test, which compares
 * bytes at literal offsets, and the round trip, which encodes, decodes and encodes again. The
 * other tests build their own input.
 */
#include "msgapi/xmsg.h"

#include <gtest/gtest.h>

namespace zam {
namespace {

// The layout test repeats most of these values as literal bytes, so a change here needs one there.
// The net of -1 and the offset of -60 cover negative 16-bit fields.
XMsg SampleHeader() {
  XMsg m;
  m.attr = kMsgUid | kMsgLocal | kMsgPrivate;
  SetField(m.from, "Sysop");
  SetField(m.to, "All");
  SetField(m.subject, "New files");
  m.orig = {2, 5020, 1042, 7};
  m.dest = {1, -1, 2, 0};
  m.date_written = {0x4093, 0x9E61};
  m.date_arrived = {0x4094, 0x0001};
  m.utc_offset = -60;
  m.reply_to = 0x01020304;
  m.replies[0] = 5;
  m.replies[8] = 0xFFFFFFFE;
  m.umsgid = 1835;
  SetField(m.date_text, "19 Apr 12  19:51:02");
  return m;
}

TEST(XMsgTest, EncodesFieldsAtTheirOffsets) {
  ByteWriter w;
  EncodeXMsg(SampleHeader(), &w);
  const std::string& b = w.data();
  ASSERT_EQ(b.size(), kXMsgSize);
  EXPECT_EQ(LoadU32(&b[0]), kMsgUid | kMsgLocal | kMsgPrivate);
  EXPECT_EQ(b.substr(4, 6), std::string("Sysop\0", 6));
  EXPECT_EQ(b.substr(40, 4), std::string("All\0", 4));
  EXPECT_EQ(b.substr(76, 10), std::string("New files\0", 10));
  // Zone, net, node and point are stored low byte first: 5020 is 0x139C, hence 9C 13.
  EXPECT_EQ(b.substr(148, 8),
            std::string("\x02\x00\x9C\x13\x12\x04\x07\x00", 8));
  EXPECT_EQ(b.substr(156, 4), std::string("\x01\x00\xFF\xFF", 4));
  EXPECT_EQ(b.substr(164, 4),
            std::string("\x93\x40\x61\x9E", 4));  // date first
  EXPECT_EQ(b.substr(172, 2), std::string("\xC4\xFF", 2));
  EXPECT_EQ(LoadU32(&b[174]), 0x01020304u);  // not 4-aligned
  EXPECT_EQ(LoadU32(&b[178]), 5u);
  // Reply slots are 4 bytes each from 178, so index 8 lies at 178 + 8 * 4 = 210.
  EXPECT_EQ(LoadU32(&b[210]), 0xFFFFFFFEu);
  EXPECT_EQ(LoadU32(&b[214]), 1835u);
  EXPECT_EQ(b.substr(218, 20), std::string("19 Apr 12  19:51:02\0", 20));
}

TEST(XMsgTest, RoundTripsAndRejectsTruncation) {
  ByteWriter w;
  EncodeXMsg(SampleHeader(), &w);
  XMsg back;
  ByteReader r(w.data());
  ASSERT_TRUE(DecodeXMsg(&r, &back));
  ByteWriter again;
  EncodeXMsg(back, &again);
  EXPECT_EQ(again.data(), w.data());
  EXPECT_EQ(FieldText(back.from), "Sysop");
  EXPECT_EQ(back.orig, (FidoAddress{2, 5020, 1042, 7}));

  std::string cut = w.data().substr(0, kXMsgSize - 1);
  ByteReader short_reader(cut);
  EXPECT_FALSE(DecodeXMsg(&short_reader, &back));
}

TEST(XMsgTest, UnterminatedNamesAreCutToTheirField) {
  std::string bytes(kXMsgSize, 'A');
  XMsg m;
  ByteReader r(bytes);
  ASSERT_TRUE(DecodeXMsg(&r, &m));
  // With no NUL in the input, the text still ends one byte before its field does: 36 bytes give 35
  // characters.
  EXPECT_EQ(FieldText(m.from).size(), 35u);
  EXPECT_EQ(FieldText(m.subject).size(), 71u);
  EXPECT_EQ(FieldText(m.date_text).size(), 19u);
}

TEST(XMsgTest, SetFieldKeepsAtMostNMinusOne) {
  std::array<char, 36> f;
  f.fill('x');
  SetField(f, std::string(40, 'n'));
  EXPECT_EQ(FieldText(f), std::string(35, 'n'));
  EXPECT_EQ(f[35], '\0');
  SetField(f, "ab");
  EXPECT_EQ(FieldText(f), "ab");
  EXPECT_EQ(f[10], '\0');  // the rest is cleared, not left over
}

TEST(FtsDateTest, FormatsDosStamp) {
  std::array<char, 20> text;
  // 0x4093 is 32 << 9 | 4 << 5 | 19, that is 1980 + 32, April, 19; 0x9E61 is 19 << 11 | 51 << 5 |
  // 1, the 1 being two seconds.
  FormatFtsDate({0x4093, 0x9E61}, &text);
  EXPECT_EQ(FieldText(text), "19 Apr 12  19:51:02");
}

// A stamp cannot hold a year before 1980, so two-digit 86 gives 1986 while 79 gives 2079.
TEST(FtsDateTest, ParsesBothForms) {
  struct Case {
    const char* text;
    bool ok;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  } cases[] = {
      {"19 Apr 12  19:51:02", true, 2012, 4, 19, 19, 51, 2},
      {"01 Jan 86  02:34:56", true, 1986, 1, 1, 2, 34, 56},
      {"31 Dec 79  23:59:58", true, 2079, 12, 31, 23, 59, 58},
      {"Mon  1 Jan 86 02:34", true, 1986, 1, 1, 2, 34, 0},
      {"19 Foo 12  19:51:02", false},
      {"19 Apr 12", false},
      {"", false},
      {"32 Apr 12  19:51:02", false},
      {"19 Apr 12  25:51:02", false},
  };
  for (const Case& c : cases) {
    DosStamp s;
    ASSERT_EQ(ParseFtsDate(c.text, &s), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(s.date & 31, c.day) << c.text;
    EXPECT_EQ((s.date >> 5) & 15, c.month) << c.text;
    EXPECT_EQ((s.date >> 9) + 1980, c.year) << c.text;
    EXPECT_EQ(s.time >> 11, c.hour) << c.text;
    EXPECT_EQ((s.time >> 5) & 63, c.minute) << c.text;
    // Seconds are stored halved, so an odd expected value is rounded down first.
    EXPECT_EQ((s.time & 31) * 2, c.second / 2 * 2) << c.text;
  }
}

}  // namespace
}  // namespace zam
