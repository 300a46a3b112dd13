/*
 * Checks the Squish records and the name hash against fixed values. Records are encoded into a
 * ByteWriter, compared byte by byte at known offsets, then decoded again. Inputs one byte short
 * must be refused.
 */
#include "msgapi/squish_format.h"

#include <gtest/gtest.h>

#include "msgapi/xmsg.h"

namespace zam {
namespace {

TEST(SquishHashTest, MatchesRealIndexValues) {
  // The two long names differ only in their first byte, 0x48 against 0x8D, and must hash
  // differently. Their bytes above 0x7F also catch a hash that treats char as signed.
  struct Case {
    std::string to;
    uint32_t hash;
  } cases[] = {
      {"All", 0x0000682C},
      {"Kostya Pakhomov", 0x70C08876},
      {"\x48\xA8\xAA\xAE\xAB\xA0\xA9\x20\x91\xA8\xAC\xAE\xAD\xAE\xA2",
       0x40C910C2},
      {"\x8D\xA8\xAA\xAE\xAB\xA0\xA9\x20\x91\xA8\xAC\xAE\xAD\xAE\xA2",
       0x40C8D0C2},
      {"", 0},
      {std::string("All\0Junk", 8), 0x0000682C},  // stops at the NUL
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SquishHash(c.to), c.hash) << c.to;
  }
  EXPECT_EQ(SquishIndexHash("All", kMsgRead), 0x8000682Cu);
  // An attribute other than kMsgRead must leave bit 31 clear.
  EXPECT_EQ(SquishIndexHash("All", kMsgLocal), 0x0000682Cu);
}

TEST(SquishFormatTest, BaseHeaderFieldsSitAtTheirOffsets) {
  SquishBaseHeader h;
  h.num_msg = h.high_msg = 1834;
  h.uid = 1835;
  h.begin_frame = 0x100;
  h.last_frame = 0x345678;
  h.end_frame = 3431275;
  h.max_msg = 7;
  h.keep_days = 9;
  // The last reserved byte lands at offset 132 + 123 = 255, so it shows that no field before it
  // has the wrong width.
  h.reserved[123] = 'r';
  ByteWriter w;
  EncodeSquishHeader(h, &w);
  const std::string& b = w.data();
  ASSERT_EQ(b.size(), kSquishHeaderSize);
  // The length 256 is 0x0100, stored low byte first.
  EXPECT_EQ(b.substr(0, 2), std::string("\x00\x01", 2));
  EXPECT_EQ(LoadU32(&b[4]), 1834u);
  EXPECT_EQ(LoadU32(&b[8]), 1834u);
  EXPECT_EQ(LoadU32(&b[20]), 1835u);
  // Offset 104 is 24 bytes of counts and ids plus the 80-byte base name.
  EXPECT_EQ(LoadU32(&b[104]), 0x100u);
  EXPECT_EQ(LoadU32(&b[108]), 0x345678u);
  EXPECT_EQ(LoadU32(&b[120]), 3431275u);
  EXPECT_EQ(LoadU32(&b[124]), 7u);
  // Two 16-bit fields side by side: keep_days 9, then the frame header size 0x1C = 28.
  EXPECT_EQ(b.substr(128, 4), std::string("\x09\x00\x1C\x00", 4));
  EXPECT_EQ(b[255], 'r');

  SquishBaseHeader back;
  ByteReader r(b);
  ASSERT_TRUE(DecodeSquishHeader(&r, &back));
  EXPECT_EQ(back, h);
  std::string cut = b.substr(0, 255);
  ByteReader short_reader(cut);
  EXPECT_FALSE(DecodeSquishHeader(&short_reader, &back));
}

TEST(SquishFormatTest, FrameHeaderAndIndexRecordRoundTrip) {
  SquishFrameHeader f;
  f.next_frame = 1;
  f.prev_frame = 2;
  f.frame_length = 3;
  f.msg_length = 4;
  f.clen = 5;
  f.frame_type = 3;
  ByteWriter w;
  EncodeFrameHeader(f, &w);
  ASSERT_EQ(w.size(), kSquishFrameHeaderSize);
  // The frame id 0xAFAE4453 as it lies on disk, low byte first.
  EXPECT_EQ(w.data().substr(0, 4), std::string("\x53\x44\xAE\xAF", 4));
  EXPECT_EQ(w.data().substr(24, 4), std::string("\x03\x00\x00\x00", 4));
  SquishFrameHeader back;
  ByteReader r(w.data());
  ASSERT_TRUE(DecodeFrameHeader(&r, &back));
  EXPECT_EQ(back.next_frame, 1u);
  EXPECT_EQ(back.clen, 5u);
  EXPECT_EQ(back.frame_type, 3);

  SquishIndexRecord rec{0x100, 42, 0x8000682C};
  ByteWriter wi;
  EncodeIndexRecord(rec, &wi);
  ASSERT_EQ(wi.size(), kSquishIndexRecordSize);
  SquishIndexRecord rec_back;
  ByteReader ri(wi.data());
  ASSERT_TRUE(DecodeIndexRecord(&ri, &rec_back));
  EXPECT_EQ(rec_back, rec);
  // Eleven bytes is one short of an index record.
  std::string cut = wi.data().substr(0, 11);
  ByteReader short_reader(cut);
  EXPECT_FALSE(DecodeIndexRecord(&short_reader, &rec_back));
}

}  // namespace
}  // namespace zam
