/*
 * Checks the header conversions without any files: exact bytes after encoding, both readings of
 * bytes 176..183, and what survives a trip through bytes and back. The address parts all differ
 * from each other, so two swapped fields cannot go unnoticed.
 */
#include "msgapi/msg_file_format.h"

#include <gtest/gtest.h>

namespace zam {
namespace {

TEST(MsgFileFormatTest, NodesAndNetsSitInTheirCrossedOrder) {
  XMsg m;
  m.attr = kMsgUid | kMsgLocal | kMsgKillSent;
  SetField(m.from, "ZAM");
  SetField(m.to, "Sysop");
  SetField(m.subject, "Reply");
  m.orig = {1, 123, 4, 5};
  m.dest = {2, 345, 6, 7};
  m.date_written = {0x4093, 0x9E61};
  m.date_arrived = {0x4094, 0x0002};
  m.reply_to = 3;
  ByteWriter w;
  EncodeMsgFileHeader(MsgFileFromXMsg(m), &w);
  const std::string& b = w.data();
  ASSERT_EQ(b.size(), kMsgFileHeaderSize);
  EXPECT_EQ(b.substr(0, 4), std::string("ZAM\0", 4));
  EXPECT_EQ(b.substr(36, 6), std::string("Sysop\0", 6));
  EXPECT_EQ(b.substr(72, 6), std::string("Reply\0", 6));
  // No date text in the header: formatted from the stamp.
  EXPECT_EQ(b.substr(144, 20), std::string("19 Apr 12  19:51:02\0", 20));
  // Low byte first: node 6 and node 4, then net 0x007B = 123 and net 0x0159 = 345.
  EXPECT_EQ(b.substr(164, 12),
            std::string("\x00\x00\x06\x00\x04\x00\x00\x00\x7B\x00\x59\x01",
                        12));  // times read, dest node, orig node, cost,
                               // orig net, dest net
  EXPECT_EQ(b.substr(176, 8),
            std::string("\x93\x40\x61\x9E\x94\x40\x02\x00", 8));
  // Reply link 3, then attributes 0x0180 for local and kill-sent, then no next reply. kMsgUid lies
  // above the low 16 bits and is dropped.
  EXPECT_EQ(b.substr(184, 6), std::string("\x03\x00\x80\x01\x00\x00", 6));
}

TEST(MsgFileFormatTest, ReadsOpusStampsOrZonesFromTheSameBytes) {
  MsgFileHeader h;
  SetField(h.date, "19 Apr 12  19:51:02");
  h.orig_net = 123;
  h.orig_node = 4;
  h.dest_net = 345;
  h.dest_node = 6;

  h.stamps = {0x4093, 0x9E61, 0x4094, 0x0002};
  XMsg opus = XMsgFromMsgFile(h);
  EXPECT_EQ(opus.date_written, (DosStamp{0x4093, 0x9E61}));
  EXPECT_EQ(opus.date_arrived, (DosStamp{0x4094, 0x0002}));
  // The four words are taken up by the stamps, so zone and point stay 0.
  EXPECT_EQ(opus.orig, (FidoAddress{0, 123, 4, 0}));

  // Zone 2 is no valid DOS date (month 0): the FidoNet zone/point layout.
  h.stamps = {2, 1, 7, 5};
  XMsg fts = XMsgFromMsgFile(h);
  EXPECT_EQ(fts.dest, (FidoAddress{2, 345, 6, 7}));
  EXPECT_EQ(fts.orig, (FidoAddress{1, 123, 4, 5}));
  // The date comes from the text then.
  EXPECT_EQ(fts.date_written, (DosStamp{0x4093, 0x9E61}));
}

TEST(MsgFileFormatTest, RoundTripKeepsFieldsXMsgLacks) {
  MsgFileHeader base;
  base.times_read = 9;
  base.cost = 11;
  XMsg m;
  SetField(m.date_text, "01 Jan 26  00:00:00");
  // XMsg has no place for times_read and cost; they can only come from `base`.
  MsgFileHeader h = MsgFileFromXMsg(m, base);
  EXPECT_EQ(h.times_read, 9);
  EXPECT_EQ(h.cost, 11);
  ByteWriter w;
  EncodeMsgFileHeader(h, &w);
  MsgFileHeader back;
  ByteReader r(w.data());
  ASSERT_TRUE(DecodeMsgFileHeader(&r, &back));
  EXPECT_EQ(FieldText(back.date), "01 Jan 26  00:00:00");
  EXPECT_EQ(back.cost, 11);
  // 189 bytes, one short of a header, must be refused.
  std::string cut = w.data().substr(0, kMsgFileHeaderSize - 1);
  ByteReader short_reader(cut);
  EXPECT_FALSE(DecodeMsgFileHeader(&short_reader, &back));
}

}  // namespace
}  // namespace zam
