// The Squish base in the shared real data (1,834 messages written by a
// Linux tosser): everything in it reads back, and a message written into a
// copy changes only what a write must change.
#include <gtest/gtest.h>

#include "msgapi/msgapi.h"
#include "msgapi/squish_format.h"
#include "msgapi/testing/message_helpers.h"
#include "support/node_tree.h"

namespace zam {
namespace {

using ::zam::testing::MakeHeader;
using ::zam::testing::NodeTree;
using ::zam::testing::ReadHostFile;
using ::zam::testing::ReadMessage;
using ::zam::testing::ReadResult;
using ::zam::testing::WriteMessage;

// Message numbers run from 1 to this count, and the unique ids in this base run the same way.
constexpr uint32_t kMessages = 1834;

// Gives each test its own copy of the base. The bytes first read stay in sqd_ and sqi_ as the
// reference, while the area is opened on the files in tree_.
class SquishRealDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string base =
        std::string(ZAM_SHARED_DIR) + "/realdata/squish/ru.linux.chainik";
    auto sqd = ReadHostFile(base + ".sqd");
    auto sqi = ReadHostFile(base + ".sqi");
    // A base that is absent or cannot be read skips the test instead of failing it.
    if (!sqd || !sqi) GTEST_SKIP() << "no real Squish base at " << base;
    sqd_ = *sqd;
    sqi_ = *sqi;
    // Work on a copy: the shared data stays as it is whatever happens.
    tree_.Write("chainik.sqd", sqd_);
    tree_.Write("chainik.sqi", sqi_);
    // The path carries no extension; the .sqd and .sqi files share this stem.
    base_ = tree_.Path("chainik");
  }

  NodeTree tree_;
  std::string base_;
  std::string sqd_, sqi_;
};

// Reads all messages in order, checks what holds for each of them, then pins details of the first
// and last.
TEST_F(SquishRealDataTest, EveryMessageReadsBack) {
  auto area = MsgOpenArea(base_, AreaOpenMode::kExisting,
                          kAreaTypeSquish | kAreaTypeEcho);
  ASSERT_NE(area, nullptr) << static_cast<int>(LastMsgApiError());
  ASSERT_EQ(area->HighMsg(), kMessages);
  for (uint32_t n = 1; n <= kMessages; ++n) {
    SCOPED_TRACE(n);
    ReadResult r = ReadMessage(area.get(), n);
    ASSERT_EQ(r.error, MsgApiError::kNone);
    EXPECT_EQ(r.uid, n);
    // The attributes are exactly kMsgUid, so kMsgRead is clear and the index hash compared below
    // has bit 31 clear for every message.
    EXPECT_EQ(r.header.attr, kMsgUid);
    EXPECT_EQ(r.header.umsgid, n);
    EXPECT_EQ(r.header.dest, (FidoAddress{2, 5020, 9696, 0}));
    EXPECT_FALSE(FieldText(r.header.from).empty());
    DosStamp parsed;
    // The date text and the packed stamp are stored separately in the header, so each is a check
    // on the other.
    ASSERT_TRUE(ParseFtsDate(FieldText(r.header.date_text), &parsed));
    EXPECT_EQ(parsed.date, r.header.date_written.date);
    // One unit of the packed time is two seconds. Text with second 3 packs to 1, and a stamp
    // rounded up to 2 still passes.
    EXPECT_NEAR(parsed.time, r.header.date_written.time, 1);
    EXPECT_EQ(r.control.substr(0, 1), "\x01");
    EXPECT_NE(r.control.find("\x01MSGID: "), std::string::npos);
    // Control lines are set apart by \x01 alone; carriage returns belong to the text.
    EXPECT_EQ(r.control.find('\r'), std::string::npos);
    ASSERT_GT(r.text.size(), 10u);
    EXPECT_EQ(r.text.back(), '\r');
    // The PATH line is part of the text, not of the control block, and must start a line of its
    // own.
    EXPECT_NE(r.text.rfind("\r\x01PATH: "), std::string::npos);
    // The index hash is the one the tosser computed.
    SquishIndexRecord rec;
    // Index records are 12 bytes with no file header before them, so message 1000 has its record
    // at 999 * 12 = 11988.
    ByteReader in(std::string_view(sqi_).substr((n - 1) * 12, 12));
    ASSERT_TRUE(DecodeIndexRecord(&in, &rec));
    EXPECT_EQ(rec.hash, SquishIndexHash(FieldText(r.header.to), r.header.attr));
  }
  // Works as an identity here because the loop has shown that uid and number agree.
  EXPECT_EQ(area->UidToMsgn(1000, UidLookup::kExact), 1000u);

  // Pinned: the first and the last message.
  ReadResult first = ReadMessage(area.get(), 1);
  EXPECT_EQ(FieldText(first.header.from), "Denis Chernayev");
  EXPECT_EQ(FieldText(first.header.to), "Kostya Pakhomov");
  EXPECT_EQ(first.header.orig, (FidoAddress{2, 5030, 830, 57}));
  EXPECT_EQ(FieldText(first.header.date_text), "19 Apr 12  19:51:02");
  // The literal is split after \x01 because the C of CHRS is a hex digit and would otherwise be
  // taken into the escape.
  EXPECT_EQ(first.control,
            "\x01REPLY: 2:4625/46 4f8dc814\x01MSGID: 2:5030/830.57@fidonet "
            "4f903477\x01"
            "CHRS: CP866 2\x01TID: hpt/w32-mvcdll 1.4.0-sta "
            "16-02-06");
  EXPECT_EQ(first.text.size(), 978u);
  EXPECT_EQ(first.text.substr(0, 12), "Hi, Kostya!\r");
  ReadResult last = ReadMessage(area.get(), kMessages);
  EXPECT_EQ(FieldText(last.header.from), "Maxim Gribanov");
  EXPECT_EQ(last.text.size(), 1906u);
  EXPECT_EQ(ReadMessage(area.get(), kMessages + 1).error,
            MsgApiError::kNotFound);
  // The area is closed before the files are compared, so a write made by Close would show up too.
  ASSERT_EQ(area->Close(), MsgApiError::kNone);

  // Reading changed nothing.
  EXPECT_EQ(tree_.Read("chainik.sqd"), sqd_);
  EXPECT_EQ(tree_.Read("chainik.sqi"), sqi_);
}

// Appends one message, then compares both files with the originals piece by piece: base header,
// old frames, new frame and index. At the end the area is opened again to read the message through
// the API.
TEST_F(SquishRealDataTest, WrittenMessageChangesOnlyWhatItMust) {
  auto area = MsgOpenArea(base_, AreaOpenMode::kExisting,
                          kAreaTypeSquish | kAreaTypeEcho);
  ASSERT_NE(area, nullptr);
  SquishBaseHeader before;
  ByteReader hin(sqd_);
  ASSERT_TRUE(DecodeSquishHeader(&hin, &before));

  XMsg h = MakeHeader("ZAM", "All", "New files", kMsgLocal, {2, 5020, 9696, 0},
                      {2, 5020, 9696, 0});
  // The 30 bytes of control text are followed by two NULs, the written one and the literal's own
  // terminator, which the length 32 takes in. Neither may reach the disk.
  const std::string control("\x01MSGID: 2:5020/9696.0 6955b900\0", 32);
  // This NUL, unlike those after the control text, is stored and counted in the frame length.
  const std::string text =
      std::string("FILE.ZIP  A file\r\r--- ZAM NT 2.34+\r") + '\0';
  uint32_t n = 0;
  ASSERT_EQ(WriteMessage(area.get(), h, text, control, &n), MsgApiError::kNone);
  EXPECT_EQ(n, kMessages + 1);
  // The files are read only after Close, when the write has to be complete.
  ASSERT_EQ(area->Close(), MsgApiError::kNone);

  const std::string sqd = tree_.Read("chainik.sqd");
  const std::string sqi = tree_.Read("chainik.sqi");
  // The old end of the file is where the new frame must start, so this value returns below as
  // last_frame, as the old last frame's link and as the index offset.
  const uint32_t old_size = static_cast<uint32_t>(sqd_.size());
  // The control block is stored as the sample's are: its exact bytes, no
  // NUL after them.
  const std::string stored_control = "\x01MSGID: 2:5020/9696.0 6955b900";
  // 238 header bytes, 30 of control and 36 of text give 304; with the 28-byte frame header the
  // file grows by 332.
  const uint32_t need = 238 + stored_control.size() + text.size();
  ASSERT_EQ(sqd.size(), old_size + 28 + need);

  // Base header: only the counts, the next id, the last frame and the end.
  SquishBaseHeader after;
  ByteReader ain(sqd);
  ASSERT_TRUE(DecodeSquishHeader(&ain, &after));
  // Starting from the old header means that each field not set below, the free chain and reserved
  // bytes included, must come back unchanged.
  SquishBaseHeader expected = before;
  expected.num_msg = expected.high_msg = kMessages + 1;
  expected.uid = kMessages + 2;
  expected.last_frame = old_size;
  expected.end_frame = old_size + 28 + need;
  EXPECT_EQ(after, expected);

  // Old frames: byte-identical but for the old last frame's next link.
  std::string old_part = sqd.substr(256, old_size - 256);
  std::string was = sqd_.substr(256);
  // next_frame lies 4 bytes into a frame, after the id, and old_part begins after the 256-byte
  // base header. A last frame at 1000 would have its link at 748 here.
  const uint32_t link = before.last_frame + 4 - 256;
  EXPECT_EQ(LoadU32(&old_part[link]), old_size);
  // Putting the old link back lets one comparison cover all the other bytes.
  old_part.replace(link, 4, was.substr(link, 4));
  EXPECT_TRUE(old_part == was);

  // The new frame.
  SquishFrameHeader f;
  ByteReader fin(std::string_view(sqd).substr(old_size));
  ASSERT_TRUE(DecodeFrameHeader(&fin, &f));
  EXPECT_EQ(f.id, kSquishFrameId);
  EXPECT_EQ(f.prev_frame, before.last_frame);
  EXPECT_EQ(f.next_frame, 0u);
  // Equal allocated and used lengths show that the new frame has no slack.
  EXPECT_EQ(f.frame_length, need);
  EXPECT_EQ(f.msg_length, need);
  EXPECT_EQ(f.clen, stored_control.size());
  EXPECT_EQ(f.frame_type, 0);

  // Index: the old records and one more.
  ASSERT_EQ(sqi.size(), sqi_.size() + 12);
  EXPECT_TRUE(sqi.substr(0, sqi_.size()) == sqi_);
  SquishIndexRecord rec;
  ByteReader iin(std::string_view(sqi).substr(sqi_.size()));
  ASSERT_TRUE(DecodeIndexRecord(&iin, &rec));
  // 0x682C is the hash of "All"; bit 31 is clear because the message was not written with
  // kMsgRead.
  EXPECT_EQ(rec, (SquishIndexRecord{old_size, kMessages + 1, 0x0000682C}));

  // And it reads back, as do its neighbours.
  area = MsgOpenArea(base_, AreaOpenMode::kExisting,
                     kAreaTypeSquish | kAreaTypeEcho);
  ASSERT_NE(area, nullptr);
  ReadResult r = ReadMessage(area.get(), kMessages + 1);
  ASSERT_EQ(r.error, MsgApiError::kNone);
  EXPECT_EQ(r.uid, kMessages + 1);
  EXPECT_EQ(FieldText(r.header.subject), "New files");
  // kMsgUid was not in the header passed in; the write adds it.
  EXPECT_EQ(r.header.attr, kMsgLocal | kMsgUid);
  EXPECT_EQ(r.control, "\x01MSGID: 2:5020/9696.0 6955b900");
  // The closing NUL is on disk but is not part of the text a reader gets.
  EXPECT_EQ(r.text, text.substr(0, text.size() - 1));
  // The former last message had its frame link rewritten and must still read in full.
  EXPECT_EQ(ReadMessage(area.get(), kMessages).text.size(), 1906u);
}

}  // namespace
}  // namespace zam
