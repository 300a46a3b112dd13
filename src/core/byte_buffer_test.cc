/*
 * Pins the byte order of the codecs, the lasting failure of ByteReader after a short read, and the
 * free load and store functions.
 */
#include "core/byte_buffer.h"

#include <gtest/gtest.h>

namespace zam {
namespace {

TEST(ByteBufferTest, WritesLittleEndianAndReadsItBack) {
  ByteWriter w;
  w.U8(0x01);
  w.U16(0xA1B2);
  w.U32(0xAFAE4453);
  w.S16(-1);
  w.Zeros(2);
  // The explicit length, 1 + 2 + 4 + 2 + 2 = 11, keeps the two trailing zeros, at which a plain C
  // string would end.
  EXPECT_EQ(w.data(),
            std::string("\x01\xB2\xA1\x53\x44\xAE\xAF\xFF\xFF\0\0", 11));
  ByteReader r(w.data());
  EXPECT_EQ(r.U8(), 0x01);
  EXPECT_EQ(r.U16(), 0xA1B2);
  EXPECT_EQ(r.U32(), 0xAFAE4453u);
  EXPECT_EQ(r.S16(), -1);
  r.Skip(2);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteBufferTest, ReadPastEndFailsForGoodAndYieldsZeros) {
  std::string data("\x11\x22\x33", 3);
  ByteReader r(data);
  EXPECT_EQ(r.U16(), 0x2211);
  EXPECT_EQ(r.U32(), 0u);  // only one byte left
  EXPECT_FALSE(r.ok());
  // The byte that was there is not handed out after the failure.
  EXPECT_EQ(r.U8(), 0);
  // Starts out nonzero so that the zeros written by a failed read can be seen.
  char buf[2] = {'x', 'y'};
  r.Bytes(buf, 2);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteBufferTest, LoadAndStoreU32) {
  char b[4];
  StoreU32(b, 0x80000001u);
  EXPECT_EQ(std::string(b, 4), std::string("\x01\x00\x00\x80", 4));
  EXPECT_EQ(LoadU32(b), 0x80000001u);
}

}  // namespace
}  // namespace zam
