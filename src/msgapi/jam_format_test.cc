/*
 * Checks the JAM record codecs and conversions on byte strings alone, without files. Records are
 * encoded, decoded and compared, then the same bytes are shortened or altered to see that the
 * decoders refuse them. The CRC, attribute and date tests compare against known values and convert
 * there and back.
 */
#include "msgapi/jam_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zam {
namespace {

// Each record: its bytes decode to the same values, every shorter prefix
// fails, and a flipped signature byte fails.
TEST(JamFormatTest, RecordsRoundTripAndRefuseTruncationAndBadSignatures) {
  JamBaseHeader base{0x11223344, 7, 3, 0xFFFFFFFF, 100};
  // Fields not set below keep their defaults, and the comparison relies on that for reply_crc and
  // password_crc.
  JamMsgHeader msg;
  msg.subfield_len = 40;
  msg.msgid_crc = 0xDEADBEEF;
  msg.reply_to = 9;
  msg.date_written = 1767225600;
  msg.message_number = 101;
  msg.attribute = kJamLocal | kJamTypeEcho;
  msg.txt_offset = 1234;
  msg.txt_len = 56;
  struct Case {
    const char* name;
    std::function<void(ByteWriter*)> encode;
    // True only when decoding succeeds and the compared fields hold the values that were encoded.
    std::function<bool(std::string_view)> decode_same;
    size_t size;
    // Index and lastread records carry no signature, so a changed byte there is just another value
    // and the flip test is left out.
    bool signed_record;
  };
  const Case cases[] = {
      {"base header", [&](ByteWriter* w) { EncodeJamBaseHeader(base, w); },
       [&](std::string_view b) {
         ByteReader r(b);
         JamBaseHeader h;
         return DecodeJamBaseHeader(&r, &h) && h.date_created == 0x11223344 &&
                h.mod_counter == 7 && h.active_msgs == 3 &&
                h.base_msg_num == 100;
       },
       kJamBaseHeaderSize, true},
      {"message header", [&](ByteWriter* w) { EncodeJamMsgHeader(msg, w); },
       [&](std::string_view b) {
         ByteReader r(b);
         JamMsgHeader h;
         return DecodeJamMsgHeader(&r, &h) && h.subfield_len == 40 &&
                h.msgid_crc == 0xDEADBEEF && h.reply_crc == kJamNone &&
                h.reply_to == 9 && h.date_written == 1767225600 &&
                h.message_number == 101 && h.attribute == msg.attribute &&
                h.txt_offset == 1234 && h.txt_len == 56 &&
                h.password_crc == kJamNone;
       },
       kJamMsgHeaderSize, true},
      {"index record",
       [](ByteWriter* w) {
         EncodeJamIndexRecord({0x01020304, 0x0A0B0C0D}, w);
       },
       [](std::string_view b) {
         ByteReader r(b);
         JamIndexRecord x;
         return DecodeJamIndexRecord(&r, &x) && x.user_crc == 0x01020304 &&
                x.hdr_offset == 0x0A0B0C0D;
       },
       kJamIndexRecordSize, false},
      {"lastread record",
       [](ByteWriter* w) {
         EncodeJamLastRead({1, 2, 3, 4}, w);
       },
       [](std::string_view b) {
         ByteReader r(b);
         JamLastRead x;
         return DecodeJamLastRead(&r, &x) && x.user_crc == 1 &&
                x.user_id == 2 && x.last_read == 3 && x.high_read == 4;
       },
       kJamLastReadSize, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteWriter w;
    c.encode(&w);
    const std::string bytes = w.Take();
    ASSERT_EQ(bytes.size(), c.size);
    EXPECT_TRUE(c.decode_same(bytes));
    // Starts with empty input and ends one byte short. For the base header, the lengths from 24 to
    // 1023 hold every field and fail only for the missing filler.
    for (size_t n = 0; n < bytes.size(); ++n) {
      EXPECT_FALSE(c.decode_same(bytes.substr(0, n))) << n << " bytes";
    }
    if (c.signed_record) {
      EXPECT_EQ(bytes.substr(0, 4), std::string("JAM\0", 4));
      for (size_t i = 0; i < 4; ++i) {
        std::string bad = bytes;
        // The flip turns 'J' into 'j' and the closing NUL into a space, so the match must be
        // case-sensitive and cover all four bytes.
        bad[i] ^= 0x20;
        EXPECT_FALSE(c.decode_same(bad)) << "signature byte " << i;
      }
    }
  }
  // Little-endian on disk.
  ByteWriter w;
  EncodeJamIndexRecord({0x01020304, 0}, &w);
  EXPECT_EQ(w.data().substr(0, 4), std::string("\x04\x03\x02\x01", 4));
}

TEST(JamFormatTest, MessageHeaderOfAnotherRevisionIsRefused) {
  JamMsgHeader h;
  h.revision = 2;
  ByteWriter w;
  // Encoding does not look at the revision, which is how a record with a foreign one can be made
  // here.
  EncodeJamMsgHeader(h, &w);
  ByteReader r(w.data());
  EXPECT_FALSE(DecodeJamMsgHeader(&r, &h));
}

TEST(JamFormatTest, SubfieldsRoundTripAndALengthPastTheEndFails) {
  // The empty subject and the NUL inside the kludge show that the stored length alone decides
  // where a field ends; the explicit 3 keeps the string from stopping at the NUL.
  const std::vector<JamSubfield> fields = {
      {kJamSenderName, 0, "Sysop"},
      {kJamSubject, 0, ""},
      {kJamFtsKludge, 0, std::string("A\0B", 3)}};
  ByteWriter w;
  EncodeJamSubfields(fields, &w);
  EXPECT_EQ(w.size(), 3 * kJamSubfieldHeaderSize + 5 + 0 + 3);
  std::vector<JamSubfield> back;
  ByteReader r(w.data());
  ASSERT_TRUE(DecodeJamSubfields(&r, &back));
  EXPECT_EQ(back, fields);

  // The fields end at bytes 13, 21 and 32. The loop stops before cutting all 32, because empty
  // input decodes correctly to no fields.
  for (size_t n = 1; n < w.size(); ++n) {
    ByteReader cut(std::string_view(w.data()).substr(0, w.size() - n));
    // A cut at a field's end leaves fewer fields; any other cut fails.
    EXPECT_FALSE(DecodeJamSubfields(&cut, &back) && back == fields)
        << "cut by " << n;
    // Cuts of 11 and 19 bytes leave exactly two fields or one, which is valid input; every other
    // cut ends inside a field.
    if (n != 3 + kJamSubfieldHeaderSize &&
        n != 3 + 2 * kJamSubfieldHeaderSize) {
      // The first reader has already been used up, so the same bytes need a new one.
      ByteReader again(std::string_view(w.data()).substr(0, w.size() - n));
      EXPECT_FALSE(DecodeJamSubfields(&again, &back)) << "cut by " << n;
    }
  }
  std::string grown = w.data();
  grown[4] = 6;  // the first length one byte longer than its data allows
  // With a length of 6 the first field swallows a byte of the second, which is then read from byte
  // 14 with its length at bytes 18 to 21. This sets byte 21, the top one, so the length becomes
  // 0x01000000, far more than is left.
  grown[4 + kJamSubfieldHeaderSize + 5 + 4] = 1;
  ByteReader bad(grown);
  EXPECT_FALSE(DecodeJamSubfields(&bad, &back) && back == fields);
}

TEST(JamFormatTest, CrcIsTheRegisterOfTheLowerCasedText) {
  // The CRC-32 check value of "123456789" is CBF43926; JAM keeps it
  // without the final inversion.
  EXPECT_EQ(JamCrc("123456789"), ~0xCBF43926u);
  // Nothing has been fed in, so this is the register's starting value.
  EXPECT_EQ(JamCrc(""), 0xFFFFFFFFu);
  EXPECT_EQ(JamCrc("All"), JamCrc("all"));
  EXPECT_NE(JamCrc("All"), JamCrc("Al1"));
}

TEST(JamFormatTest, AttributesAndDatesConvertBothWays) {
  // Going bit by bit shows that the mapping is one to one: had two of our bits shared a JAM bit,
  // converting back would return both.
  for (uint32_t bit = 1; bit <= kMsgUpdateRequest; bit <<= 1) {
    const uint32_t jam = JamAttributeFromMsg(bit);
    if (jam == 0) continue;  // no JAM counterpart
    EXPECT_EQ(MsgAttributeFromJam(jam), bit) << std::hex << bit;
  }
  EXPECT_EQ(JamAttributeFromMsg(kMsgPrivate | kMsgLocal),
            kJamPrivate | kJamLocal);
  // 1 Jan 2026 00:00:00, as seconds with no zone applied.
  const DosStamp new_year{0x5C21, 0};
  // That is 20454 days of 86400 seconds.
  EXPECT_EQ(JamTimeFromDos(new_year), 1767225600u);
  // Adding 1 << 5 moves the month on by one; the time is 13:45:58, and its even second lets the
  // stamp come back exactly.
  const DosStamp later{0x5C21 + (1 << 5), 13 << 11 | 45 << 5 | 29};  // 1 Feb
  EXPECT_EQ(DosFromJamTime(JamTimeFromDos(later)), later);
  // Month 0 and day 0 make no date, so the result is 0 and not a time before 1980.
  EXPECT_EQ(JamTimeFromDos(DosStamp{0, 0}), 0u);
  EXPECT_EQ(DosFromJamTime(0), DosStamp());  // before 1980: none
}

}  // namespace
}  // namespace zam
