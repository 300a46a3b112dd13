/*
 * Checks the record encoding against bytes written out by hand, then encoding and decoding against
 * each other. HoldTic supplies the ordinary record that several tests cut short or alter byte by
 * byte. Records that the encoder refuses are assembled from raw bytes.
 */
#include "outbound/pending_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zam {
namespace {

// A view into the string, not a copy: the string must outlive the span.
std::span<const uint8_t> Bytes(const std::string& s) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()),
                                  s.size());
}

PendingRecord HoldTic() {
  PendingRecord r;
  r.prefix = static_cast<uint8_t>(AttachPrefix::kDelete);
  r.address = {2, 200, 504, 0};
  r.flavour = 'H';
  r.path = "C:\\HOLD\\TK123456.TIC";
  return r;
}

// The path has 20 bytes (0x14), which with the 12 of the header makes 32. The low byte comes
// first: node 504 is 0x01F8 and is stored as F8 01.
TEST(PendingRecordTest, QueuedTicIsTheDocumentedThirtyTwoBytes) {
  std::string out;
  ASSERT_TRUE(EncodePendingRecord(HoldTic(), &out));
  // The explicit length is needed because the literal contains zero bytes, at which it would
  // otherwise end.
  const std::string expected =
      std::string("\x01\x02\x00\xC8\x00\xF8\x01\x00\x00\x48\x14\x00", 12) +
      "C:\\HOLD\\TK123456.TIC";
  ASSERT_EQ(out.size(), 32u);
  EXPECT_EQ(out, expected);
}

TEST(PendingRecordTest, RoundTrips) {
  std::vector<PendingRecord> records;
  records.push_back(HoldTic());
  PendingRecord negative;
  negative.prefix = static_cast<uint8_t>(AttachPrefix::kTruncate);
  // The ends of the 16-bit range show that the sign survives the way through unsigned bytes.
  negative.address = {-1, -32768, 32767, -2};
  negative.flavour = 'D';
  negative.path = "/srv/fido/area/FILE.ZIP";
  records.push_back(negative);
  // Exactly 259 bytes, the longest path still accepted.
  PendingRecord longest;
  longest.address = {1, 105, 42, 7};
  longest.path = std::string(kMaxPendingPath, 'x');
  records.push_back(longest);
  // A record may have no path at all; it is then 12 bytes, the header alone.
  PendingRecord empty_path;
  records.push_back(empty_path);

  std::string stream;
  for (const PendingRecord& r : records) {
    ASSERT_TRUE(EncodePendingRecord(r, &stream));
  }
  std::span<const uint8_t> rest = Bytes(stream);
  for (const PendingRecord& want : records) {
    PendingRecord got;
    size_t consumed = 0;
    ASSERT_EQ(DecodePendingRecord(rest, &got, &consumed), DecodeResult::kOk);
    EXPECT_EQ(consumed, kPendingHeaderSize + want.path.size());
    EXPECT_EQ(got.prefix, want.prefix);
    EXPECT_EQ(got.address, want.address);
    EXPECT_EQ(got.flavour, want.flavour);
    EXPECT_EQ(got.path, want.path);
    // Moving on by the reported size is what finds the next record, as nothing separates them in
    // the stream.
    rest = rest.subspan(consumed);
  }
  EXPECT_TRUE(rest.empty());
}

TEST(PendingRecordTest, TooLongPathIsRefusedAndSkippedWhole) {
  PendingRecord r = HoldTic();
  r.path.assign(kMaxPendingPath + 1, 'y');
  // Text already in the buffer shows that a refusal neither appends to it nor clears it.
  std::string out = "keep";
  EXPECT_FALSE(EncodePendingRecord(r, &out));
  EXPECT_EQ(out, "keep");

  // As another writer could have stored it: n = 260.
  std::string stored("\x00\x02\x00\x01\x00\x02\x00\x00\x00\x46\x04\x01", 12);
  stored += std::string(260, 'y');
  PendingRecord got;
  size_t consumed = 0;
  EXPECT_EQ(DecodePendingRecord(Bytes(stored), &got, &consumed),
            DecodeResult::kTooLong);
  EXPECT_EQ(consumed, stored.size());
  // Only the header is needed to know how much to skip.
  EXPECT_EQ(DecodePendingRecord(Bytes(stored).first(12), &got, &consumed),
            DecodeResult::kTooLong);
  EXPECT_EQ(consumed, stored.size());
}

TEST(PendingRecordTest, EveryTruncationIsReported) {
  std::string out;
  ASSERT_TRUE(EncodePendingRecord(HoldTic(), &out));
  // Below 12 bytes the header itself fails; from 12 to 31 the header decodes and the path is what
  // falls short.
  for (size_t n = 0; n < out.size(); ++n) {
    PendingRecord got;
    size_t consumed = 0;
    EXPECT_EQ(DecodePendingRecord(Bytes(out).first(n), &got, &consumed),
              DecodeResult::kTruncated)
        << n;
    PendingHeader header;
    EXPECT_EQ(DecodePendingHeader(Bytes(out).first(n), &header),
              n >= kPendingHeaderSize)
        << n;
  }
}

TEST(PendingRecordTest, FlippedBytesChangeOnlyTheirField) {
  std::string good;
  ASSERT_TRUE(EncodePendingRecord(HoldTic(), &good));
  for (size_t i = 0; i < good.size(); ++i) {
    std::string flipped = good;
    flipped[i] = static_cast<char>(flipped[i] ^ 0xFF);
    PendingRecord got;
    size_t consumed = 0;
    DecodeResult result = DecodePendingRecord(Bytes(flipped), &got, &consumed);
    SCOPED_TRACE(i);
    if (i == 10) {
      // n becomes 0xEB (235): more than the bytes there are.
      EXPECT_EQ(result, DecodeResult::kTruncated);
    } else if (i == 11) {
      EXPECT_EQ(result, DecodeResult::kTooLong);  // n = 0xFF14
      EXPECT_EQ(consumed, kPendingHeaderSize + 0xFF14);
    } else {
      // Prefix and flavour are not validated, so flipped values such as 0xFE and 0xB7 still
      // decode. Encoding the result must give back the flipped bytes, which shows that no other
      // field moved.
      ASSERT_EQ(result, DecodeResult::kOk);
      EXPECT_EQ(consumed, good.size());
      std::string again;
      ASSERT_TRUE(EncodePendingRecord(got, &again));
      EXPECT_EQ(again, flipped);
    }
  }
}

TEST(PendingRecordTest, PrefixCharacters) {
  EXPECT_EQ(AttachPrefixChar(0), 0);
  EXPECT_EQ(AttachPrefixChar(1), '^');
  EXPECT_EQ(AttachPrefixChar(2), '#');
  // Codes without an enumerator give no prefix rather than an error.
  EXPECT_EQ(AttachPrefixChar(3), 0);
  EXPECT_EQ(AttachPrefixChar(0xFF), 0);
}

}  // namespace
}  // namespace zam
