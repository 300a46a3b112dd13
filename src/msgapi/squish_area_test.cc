/*
 * Checks a Squish message base from both sides: tests write, read, kill and lock through the area
 * and message handles, then decode the .sqd and .sqi bytes on a fake host and compare them with
 * what the handles report. The shared fixture installs that host and opens one base in echomail
 * mode. Tests that edit the files by hand let the area go first, change the bytes, and open the
 * base again. The last part does this from a table: each entry damages a base of two messages and
 * lists the error code expected from each operation in turn.
 */
#include "msgapi/squish_area.h"

#include <gtest/gtest.h>

#include <functional>

#include "msgapi/msgapi.h"
#include "msgapi/testing/message_helpers.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

using ::zam::testing::MakeHeader;
using ::zam::testing::ReadMessage;
using ::zam::testing::ReadResult;
using ::zam::testing::WriteMessage;

// The base is named without an extension; the data file and the index beside it add .sqd and .sqi.
constexpr char kBase[] = "C:\\MAIL\\AREA";
constexpr char kSqd[] = "C:\\MAIL\\AREA.sqd";
constexpr char kSqi[] = "C:\\MAIL\\AREA.sqi";

// Decodes the base header at the start of the data file. EXPECT_TRUE does not stop the test, so
// after a failed decode the caller goes on with whatever fields were filled in.
SquishBaseHeader HeaderOf(const std::string& sqd) {
  SquishBaseHeader h;
  ByteReader r(sqd);
  EXPECT_TRUE(DecodeSquishHeader(&r, &h));
  return h;
}

// Decodes the frame header at a byte offset. An offset beyond the end of the data makes substr()
// throw; offset 0 is the base header and marks the end of a chain, so the walks below stop before
// asking for it.
SquishFrameHeader FrameAt(const std::string& sqd, uint32_t offset) {
  SquishFrameHeader f;
  ByteReader r(std::string_view(sqd).substr(offset));
  EXPECT_TRUE(DecodeFrameHeader(&r, &f));
  return f;
}

// Message numbers start at 1 and a record takes 12 bytes, so message 2 is read from byte 12.
// Number 0 would wrap around and make substr() throw.
SquishIndexRecord IndexAt(const std::string& sqi, uint32_t number) {
  SquishIndexRecord rec;
  ByteReader r(std::string_view(sqi).substr((number - 1) * 12));
  EXPECT_TRUE(DecodeIndexRecord(&r, &rec));
  return rec;
}

// Gives each test a fresh fake host with an empty mail directory, so no base is carried from one
// test to the next.
class SquishAreaTest : public ::testing::Test {
 protected:
  void SetUp() override { host_.MakeDirs("C:\\MAIL"); }

  // Opens the base as echomail, so control blocks are stored without added address items and the
  // sizes the tests compute hold. The test of netmail items calls MsgOpenArea() itself.
  std::unique_ptr<MsgArea> Open(
      AreaOpenMode mode = AreaOpenMode::kCreateIfMissing) {
    return MsgOpenArea(kBase, mode, kAreaTypeSquish | kAreaTypeEcho);
  }
  // A missing file reads as an empty string here; a test that must tell the two apart asks
  // host_.Exists().
  std::string Sqd() const { return host_.ReadFile(kSqd).value_or(""); }
  std::string Sqi() const { return host_.ReadFile(kSqi).value_or(""); }

  // Declared before scoped_, which takes its address: members are destroyed in reverse order, so
  // the host outlives the scope that refers to it.
  FakeHost host_;
  ScopedHost scoped_{&host_};
};

TEST_F(SquishAreaTest, CreatesEmptyBaseOnlyWhenAsked) {
  // kExisting must fail without leaving a file behind, which is why the data file is looked for
  // afterwards.
  EXPECT_EQ(Open(AreaOpenMode::kExisting), nullptr);
  EXPECT_EQ(LastMsgApiError(), MsgApiError::kNotFound);
  EXPECT_FALSE(host_.Exists(kSqd));

  auto area = Open();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->HighMsg(), 0u);
  SquishBaseHeader h = HeaderOf(Sqd());
  // An empty base is the 256-byte header alone. Its end_frame is also 256, so the first frame will
  // start right behind the header, and uid 1 is the id the first message will get.
  EXPECT_EQ(Sqd().size(), 256u);
  EXPECT_EQ(h.len, 256);
  EXPECT_EQ(h.uid, 1u);
  EXPECT_EQ(h.end_frame, 256u);
  EXPECT_EQ(h.frame_header_size, 28);
  // The four fields are joined with a bitwise or, which is 0 only if each of them is 0.
  EXPECT_EQ(h.begin_frame | h.last_frame | h.free_frame | h.num_msg, 0u);
  EXPECT_EQ(Sqi(), "");
  EXPECT_EQ(area->Close(), MsgApiError::kNone);
  EXPECT_NE(Open(AreaOpenMode::kExisting), nullptr);
}

TEST_F(SquishAreaTest, MessagesReadBackAndTheChainHoldsTogether) {
  auto area = Open();
  ASSERT_NE(area, nullptr);
  // The length 29 takes in the written NUL and the literal's own terminator, so the block is given
  // with two NULs after its 27 bytes. Without the explicit length the string would end at the
  // first NUL.
  const std::string control("\x01MSGID: 2:5020/1.0 00000010\0", 29);
  for (int i = 1; i <= 3; ++i) {
    XMsg h = MakeHeader("ZAM", i == 2 ? "Sysop" : "All",
                        "Subject " + std::to_string(i));
    // The text is given with a trailing NUL, which must not come back when it is read.
    std::string text = "Line " + std::to_string(i) + "\r" + '\0';
    uint32_t n = 0;
    ASSERT_EQ(WriteMessage(area.get(), h, text, control, &n),
              MsgApiError::kNone);
    EXPECT_EQ(n, static_cast<uint32_t>(i));
  }
  EXPECT_EQ(area->HighMsg(), 3u);
  EXPECT_EQ(area->NumMsg(), 3u);
  EXPECT_EQ(area->Close(), MsgApiError::kNone);

  // Opened anew, so that what follows comes from the files and not from what the writing handle
  // remembers.
  area = Open(AreaOpenMode::kExisting);
  ASSERT_NE(area, nullptr);
  for (uint32_t n = 1; n <= 3; ++n) {
    ReadResult r = ReadMessage(area.get(), n);
    ASSERT_EQ(r.error, MsgApiError::kNone);
    EXPECT_EQ(FieldText(r.header.subject), "Subject " + std::to_string(n));
    // kMsgUid says that the header carries its own id in umsgid. RepairKilledKill() takes an id
    // from a frame only if this bit is set.
    EXPECT_EQ(r.header.attr, kMsgLocal | kMsgUid);
    EXPECT_EQ(r.header.umsgid, n);
    EXPECT_EQ(r.uid, n);
    EXPECT_EQ(r.header.orig, (FidoAddress{2, 5020, 1, 0}));
    EXPECT_EQ(FieldText(r.header.date_text), "01 Jan 26  00:00:00");
    EXPECT_EQ(r.control, "\x01MSGID: 2:5020/1.0 00000010");
    EXPECT_EQ(r.text, "Line " + std::to_string(n) + "\r");
    EXPECT_EQ(area->MsgnToUid(n), n);
    EXPECT_EQ(area->UidToMsgn(n, UidLookup::kExact), n);
  }
  EXPECT_EQ(ReadMessage(area.get(), 4).error, MsgApiError::kNotFound);

  // On disk: frames one after another, linked both ways, and the index
  // pointing at them with the to-name hashes.
  const std::string sqd = Sqd(), sqi = Sqi();
  SquishBaseHeader h = HeaderOf(sqd);
  EXPECT_EQ(h.num_msg, 3u);
  EXPECT_EQ(h.high_msg, 3u);
  // The next id to give: 1 to 3 are used. The repair relies on this too, as it refuses a frame
  // whose id is not below it.
  EXPECT_EQ(h.uid, 4u);
  EXPECT_EQ(h.end_frame, sqd.size());
  // Three records of 12 bytes.
  ASSERT_EQ(sqi.size(), 36u);
  // Follows next_frame from the first frame and checks each prev_frame against the frame just
  // left. The walk must end on 0 after three steps, at the frame the header calls the last.
  uint32_t ofs = h.begin_frame, prev = 0;
  for (uint32_t n = 1; n <= 3; ++n) {
    SquishFrameHeader f = FrameAt(sqd, ofs);
    EXPECT_EQ(f.id, kSquishFrameId);
    EXPECT_EQ(f.prev_frame, prev);
    // A frame made at the end of the file is exactly as long as its message; only a reused frame
    // can have room to spare.
    EXPECT_EQ(f.frame_length, f.msg_length);
    // The exact bytes of the block, without the NUL it was given with.
    EXPECT_EQ(f.clen, 27u);
    EXPECT_EQ(f.frame_type, 0);
    SquishIndexRecord rec = IndexAt(sqi, n);
    EXPECT_EQ(rec.offset, ofs);
    EXPECT_EQ(rec.umsgid, n);
    // The hash of "All" is built from its lower-case letters, four bits further for each: 0x61,
    // then 0x610 + 0x6C = 0x67C, then 0x67C0 + 0x6C = 0x682C. The top bit stays clear while the
    // message is unread.
    EXPECT_EQ(rec.hash, n == 2 ? SquishHash("Sysop") : 0x0000682Cu);
    prev = ofs;
    ofs = f.next_frame;
  }
  EXPECT_EQ(ofs, 0u);
  EXPECT_EQ(h.last_frame, prev);
}

// The control block as stored: its exact bytes, no NUL counted in clen; a
// netmail message's zones and points in INTL, FMPT and TOPT items before
// the given ones (as the *.MSG writer puts them in its kludge lines), none
// of them twice and none in echomail.
TEST_F(SquishAreaTest, ControlBlockIsExactAndNetmailCarriesItsAddresses) {
  const FidoAddress point{1, 123, 4, 5}, other_point{2, 345, 6, 7};
  const FidoAddress node{2, 5020, 1, 0}, other_node{2, 5020, 2, 0};
  const std::string msgid = "\x01MSGID: 1:123/4.5 00000001";
  // INTL names the destination before the origin, both without points; a point other than 0 goes
  // into FMPT for the origin or TOPT for the destination. Literals are split between \x01 and FMPT
  // because F is a hex digit and would be read as part of the escape.
  const struct {
    const char* name;
    uint16_t type;
    FidoAddress orig, dest;
    std::string given;
    std::string stored;
  } cases[] = {
      {"NetmailPointToPoint", kAreaTypeSquish, point, other_point, msgid + '\0',
       "\x01INTL 2:345/6 1:123/4\x01"
       "FMPT 5\x01TOPT 7" +
           msgid},
      {"NetmailNodeToNode", kAreaTypeSquish, node, other_node, msgid,
       "\x01INTL 2:5020/2 2:5020/1" + msgid},
      {"NetmailWithoutZoneHasNoIntl",
       kAreaTypeSquish,
       {0, 5020, 1, 0},
       other_point,
       msgid,
       "\x01TOPT 7" + msgid},
      {"NetmailKeepsItsOwnIntl", kAreaTypeSquish, point, other_point,
       "\x01INTL 9:9/9 8:8/8" + msgid + '\0',
       "\x01"
       "FMPT 5\x01TOPT 7\x01INTL 9:9/9 8:8/8" +
           msgid},
      {"NetmailWithoutControl", kAreaTypeSquish, node, other_node, "",
       "\x01INTL 2:5020/2 2:5020/1"},
      {"EchomailOnlyItsOwn", kAreaTypeSquish | kAreaTypeEcho, point,
       other_point, msgid + '\0', msgid},
      {"EchomailEmpty", kAreaTypeSquish | kAreaTypeEcho, point, other_point,
       std::string(1, '\0'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A base of its own for each case, so the message under test is number 1 and its frame the
    // last thing in the file.
    const std::string base = std::string("C:\\MAIL\\") + c.name;
    auto area = MsgOpenArea(base, AreaOpenMode::kCreateIfMissing, c.type);
    ASSERT_NE(area, nullptr);
    XMsg h = MakeHeader("ZAM", "Sysop", "Reply", kMsgLocal, c.orig, c.dest);
    ASSERT_EQ(WriteMessage(area.get(), h, "Text\r", c.given),
              MsgApiError::kNone);
    const std::string sqd = host_.ReadFile(base + ".sqd").value_or("");
    const uint32_t ofs = HeaderOf(sqd).begin_frame;
    const SquishFrameHeader f = FrameAt(sqd, ofs);
    EXPECT_EQ(f.clen, c.stored.size());
    // Message header, control block and the five bytes of the text. For NetmailPointToPoint the
    // stored block has 35 bytes of address items and 26 of MSGID, so 238 + 61 + 5 = 304.
    EXPECT_EQ(f.msg_length, 238 + c.stored.size() + 5);
    // The block follows the 28-byte frame header and the 238-byte message header, and the text
    // follows it with nothing in between.
    EXPECT_EQ(sqd.substr(ofs + 28 + 238, f.clen), c.stored);
    EXPECT_EQ(sqd.substr(ofs + 28 + 238 + f.clen), "Text\r");
    ReadResult r = ReadMessage(area.get(), 1);
    EXPECT_EQ(r.control, c.stored);
    EXPECT_EQ(r.text, "Text\r");
  }
}

// Bases written by other programs may count a NUL after the control block
// in clen: it is read as the same block and the text after it is whole.
TEST_F(SquishAreaTest, ControlBlockWithCountedNulReadsTheSame) {
  auto area = Open();
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(WriteMessage(area.get(), MakeHeader("A", "All", "S"), "Text\r",
                         "\x01MSGID: 2:5020/1 00000001"),
            MsgApiError::kNone);
  ASSERT_EQ(area->Close(), MsgApiError::kNone);

  std::string sqd = Sqd();
  SquishBaseHeader h = HeaderOf(sqd);
  SquishFrameHeader f = FrameAt(sqd, h.begin_frame);
  // Puts the NUL right behind the control block. The block has 25 bytes, so clen becomes 26 and
  // msg_length goes from 268 to 269. With one frame in the base no other offset moves, but the
  // frame length and end_frame must grow too.
  sqd.insert(h.begin_frame + 28 + 238 + f.clen, 1, '\0');
  ++f.clen;
  ++f.msg_length;
  ++f.frame_length;
  ++h.end_frame;
  ByteWriter head, frame;
  EncodeSquishHeader(h, &head);
  EncodeFrameHeader(f, &frame);
  // Both headers keep their encoded size, so replacing them in place shifts nothing behind them.
  sqd.replace(0, head.size(), head.data());
  sqd.replace(h.begin_frame, frame.size(), frame.data());
  host_.WriteFile(kSqd, sqd);

  area = Open(AreaOpenMode::kExisting);
  ASSERT_NE(area, nullptr);
  ReadResult r = ReadMessage(area.get(), 1);
  ASSERT_EQ(r.error, MsgApiError::kNone);
  EXPECT_EQ(r.control, "\x01MSGID: 2:5020/1 00000001");
  EXPECT_EQ(r.text, "Text\r");
}

TEST_F(SquishAreaTest, AppendingWritesStoreTheMessageWhenTheTotalIsReached) {
  auto area = Open();
  ASSERT_NE(area, nullptr);
  XMsg h = MakeHeader("ZAM", "All", "New files");
  const std::string prefix = "Prefix\r", body = "FILE.ZIP  Desc\r",
                    suffix = std::string("--- ZAM\r") + '\0';
  auto msg = area->OpenMsg(MsgOpenMode::kCreate, 0);
  ASSERT_NE(msg, nullptr);
  // The first write announces the total, 7 + 15 + 9 = 31 bytes with the final NUL. The appending
  // writes pass 0 and no header, and the message is stored when the count goes from 22 to 31.
  ASSERT_EQ(
      msg->Write(false, &h, prefix, prefix.size() + body.size() + suffix.size(),
                 "\x01MSGID: 2:5020/1.0 00000001"),
      MsgApiError::kNone);
  ASSERT_EQ(msg->Write(true, nullptr, body, 0, {}), MsgApiError::kNone);
  EXPECT_EQ(area->NumMsg(), 0u);  // not there before it is whole
  ASSERT_EQ(msg->Write(true, nullptr, suffix, 0, {}), MsgApiError::kNone);
  EXPECT_EQ(area->NumMsg(), 1u);
  // The total is already reached, so even one byte more is refused.
  EXPECT_EQ(msg->Write(true, nullptr, "x", 0, {}), MsgApiError::kTooMuchText);
  EXPECT_EQ(msg->Close(), MsgApiError::kNone);
  EXPECT_EQ(ReadMessage(area.get(), 1).text, prefix + body + "--- ZAM\r");

  // More than announced fails; what was written is stored at close.
  msg = area->OpenMsg(MsgOpenMode::kCreate, 0);
  // Five bytes announced and three written: three more would make six, and the whole piece is
  // refused, so "abc" is stored and not "abcde".
  ASSERT_EQ(msg->Write(false, &h, "abc", 5, {}), MsgApiError::kNone);
  EXPECT_EQ(msg->Write(true, nullptr, "def", 0, {}), MsgApiError::kTooMuchText);
  EXPECT_EQ(LastMsgApiError(), MsgApiError::kTooMuchText);
  // A message under way takes appending writes only; a second first write is refused.
  EXPECT_EQ(msg->Write(false, &h, "again", 0, {}), MsgApiError::kBadArgument);
  EXPECT_EQ(msg->Close(), MsgApiError::kNone);
  EXPECT_EQ(ReadMessage(area.get(), 2).text, "abc");
  // A closed handle is no handle.
  EXPECT_EQ(msg->Close(), MsgApiError::kInvalidHandle);
}

TEST_F(SquishAreaTest, KillRenumbersAndTheFreedFrameIsReused) {
  auto area = Open();
  ASSERT_NE(area, nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(WriteMessage(area.get(), MakeHeader("A", "B", "S"),
                           std::string(100, 'a' + i)),
              MsgApiError::kNone);
  }
  // Taken before the kill, which drops this record from the index and moves the third one into its
  // place.
  const uint32_t killed_at = IndexAt(Sqi(), 2).offset;
  ASSERT_EQ(area->KillMsg(2), MsgApiError::kNone);
  EXPECT_EQ(area->NumMsg(), 2u);
  EXPECT_EQ(ReadMessage(area.get(), 2).text, std::string(100, 'c'));
  // The number changes from 3 to 2 but the id stays 3. With ids 1 and 3 left, an exact search for
  // 2 gives 0, the next higher one finds number 2, and nothing lies at or above 4.
  EXPECT_EQ(area->MsgnToUid(2), 3u);
  EXPECT_EQ(area->UidToMsgn(2, UidLookup::kExact), 0u);
  EXPECT_EQ(area->UidToMsgn(2, UidLookup::kNextHigher), 2u);
  EXPECT_EQ(area->UidToMsgn(4, UidLookup::kNextHigher), 0u);
  EXPECT_EQ(area->KillMsg(3), MsgApiError::kNotFound);

  SquishBaseHeader h = HeaderOf(Sqd());
  EXPECT_EQ(h.free_frame, killed_at);
  EXPECT_EQ(h.last_free_frame, killed_at);
  EXPECT_EQ(FrameAt(Sqd(), killed_at).frame_type, 1);
  // With two messages left, the first must link straight to the last, past the freed frame.
  EXPECT_EQ(FrameAt(Sqd(), h.begin_frame).next_frame, h.last_frame);
  EXPECT_EQ(Sqi().size(), 24u);

  // A smaller message takes the free frame; a larger one goes at the end.
  const uint32_t end = h.end_frame;
  uint32_t n = 0;
  ASSERT_EQ(
      WriteMessage(area.get(), MakeHeader("A", "B", "S"), "small", {}, &n),
      MsgApiError::kNone);
  // The new message is the last by number although its frame lies in the middle of the file, where
  // message 2 was.
  EXPECT_EQ(n, 3u);
  h = HeaderOf(Sqd());
  EXPECT_EQ(h.free_frame, 0u);
  EXPECT_EQ(h.end_frame, end);
  EXPECT_EQ(h.last_frame, killed_at);
  EXPECT_EQ(h.uid, 5u);  // ids are never given twice
  EXPECT_EQ(ReadMessage(area.get(), 3).text, "small");
  EXPECT_EQ(ReadMessage(area.get(), 3).uid, 4u);
  ASSERT_EQ(WriteMessage(area.get(), MakeHeader("A", "B", "S"),
                         std::string(500, 'z')),
            MsgApiError::kNone);
  // The free chain is empty by now, so the file has to grow.
  EXPECT_GT(HeaderOf(Sqd()).end_frame, end);
  // Walking the chain visits the messages in number order.
  std::vector<uint32_t> chain;
  // File order and message order differ here. Each of the first frames takes 28 + 238 + 100 = 366
  // bytes, so they start at 256, 622 and 988; with 622 reused for the third message and the new
  // frame at 1354, the chain must run 256, 988, 622, 1354.
  for (uint32_t ofs = HeaderOf(Sqd()).begin_frame; ofs != 0;
       ofs = FrameAt(Sqd(), ofs).next_frame) {
    chain.push_back(ofs);
  }
  ASSERT_EQ(chain.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(chain[i], IndexAt(Sqi(), i + 1).offset);
}

TEST_F(SquishAreaTest, HeaderRewriteMarksReceivedInTheIndex) {
  auto area = Open();
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(WriteMessage(area.get(), MakeHeader("A", "All", "S"), "text"),
            MsgApiError::kNone);
  auto msg = area->OpenMsg(MsgOpenMode::kReadWrite, 1);
  ASSERT_NE(msg, nullptr);
  XMsg h;
  // A length of 0 fetches the header alone, so the count of text bytes read is 0.
  ASSERT_EQ(msg->Read(&h, 0, {}), 0u);
  h.attr |= kMsgRead;
  h.umsgid = 0;  // the base keeps its own id
  // An empty text with total 0 rewrites the header and leaves the text alone. Giving text on an
  // existing message is refused by the next line.
  ASSERT_EQ(msg->Write(false, &h, {}, 0, {}), MsgApiError::kNone);
  EXPECT_EQ(msg->Write(false, &h, "text", 4, {}), MsgApiError::kBadArgument);
  ASSERT_EQ(msg->Close(), MsgApiError::kNone);
  ReadResult r = ReadMessage(area.get(), 1);
  EXPECT_EQ(r.header.attr, kMsgLocal | kMsgUid | kMsgRead);
  EXPECT_EQ(r.header.umsgid, 1u);
  EXPECT_EQ(r.text, "text");
  // The hash of "All" as before, now with the top bit set because kMsgRead is in the attributes.
  // The index has to follow a header rewrite, not just the frame.
  EXPECT_EQ(IndexAt(Sqi(), 1).hash, 0x8000682Cu);

  auto reader = area->OpenMsg(MsgOpenMode::kRead, 1);
  EXPECT_EQ(reader->Write(false, &h, {}, 0, {}), MsgApiError::kBadArgument);
}

TEST_F(SquishAreaTest, SecondHandleGetsBusyWhileTheAreaIsLocked) {
  auto first = Open();
  ASSERT_NE(first, nullptr);
  auto second = Open();  // opened before the lock is taken
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first->Lock(), MsgApiError::kNone);
  // Locking again by the holder succeeds but does not nest: a single Unlock() below frees the area
  // and the second one gives kNotLocked.
  EXPECT_EQ(first->Lock(), MsgApiError::kNone);

  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(LastMsgApiError(), MsgApiError::kBusy);
  EXPECT_EQ(LastMsgApiErrorCode(), 9);
  EXPECT_EQ(second->Lock(), MsgApiError::kBusy);
  EXPECT_EQ(host_.sleep_count(), 0);  // neither waits
  EXPECT_EQ(WriteMessage(second.get(), MakeHeader("A", "B", "S"), "t"),
            MsgApiError::kBusy);
  // A write retries and sleeps between its tries, not after the last one, hence one sleep fewer
  // than tries.
  EXPECT_EQ(host_.sleep_count(), kWriteLockTries - 1);
  // The base is still empty, so kBusy instead of kNotFound shows that the lock is tried before the
  // message is looked up.
  EXPECT_EQ(second->KillMsg(1), MsgApiError::kBusy);

  // The holder writes freely; the other handle sees it after the unlock.
  ASSERT_EQ(WriteMessage(first.get(), MakeHeader("A", "B", "S"), "mine"),
            MsgApiError::kNone);
  ASSERT_EQ(first->Unlock(), MsgApiError::kNone);
  EXPECT_EQ(first->Unlock(), MsgApiError::kNotLocked);
  // The second handle was opened while the base was empty, so it must notice the change in the
  // files and not answer from its own copy.
  EXPECT_EQ(second->HighMsg(), 1u);
  ASSERT_EQ(WriteMessage(second.get(), MakeHeader("A", "B", "S"), "theirs"),
            MsgApiError::kNone);
  EXPECT_EQ(ReadMessage(first.get(), 2).text, "theirs");
  EXPECT_NE(Open(), nullptr);
}

TEST_F(SquishAreaTest, HandlesEndCleanly) {
  auto area = Open();
  ASSERT_NE(area, nullptr);
  // A handle nothing was written to still counts as open and keeps Close() from succeeding.
  auto msg = area->OpenMsg(MsgOpenMode::kCreate, 0);
  EXPECT_EQ(area->Close(), MsgApiError::kOpenMessages);
  // A new message is asked for with number 0, an existing one with a number from 1 up; the other
  // way round is refused.
  EXPECT_EQ(area->OpenMsg(MsgOpenMode::kCreate, 5), nullptr);
  EXPECT_EQ(LastMsgApiError(), MsgApiError::kBadArgument);
  EXPECT_EQ(area->OpenMsg(MsgOpenMode::kRead, 0), nullptr);
  XMsg h = MakeHeader("A", "B", "S");
  // Seven of the 100 announced bytes, so the message is still unfinished when the area goes away.
  ASSERT_EQ(msg->Write(false, &h, "pending", 100, {}), MsgApiError::kNone);
  // Destroying the area stores the pending message and cuts the handle
  // loose.
  area.reset();
  EXPECT_EQ(msg->Write(true, nullptr, "more", 0, {}),
            MsgApiError::kInvalidHandle);
  EXPECT_EQ(msg->Read(nullptr, 0, {}), kMsgReadFailed);
  EXPECT_EQ(msg->Close(), MsgApiError::kInvalidHandle);
  area = Open(AreaOpenMode::kExisting);
  EXPECT_EQ(ReadMessage(area.get(), 1).text, "pending");
  ASSERT_EQ(area->Close(), MsgApiError::kNone);
  // HighMsg() gives 0 for a closed area as it does for an empty one; the last error tells them
  // apart.
  EXPECT_EQ(area->HighMsg(), 0u);
  EXPECT_EQ(LastMsgApiError(), MsgApiError::kInvalidHandle);
}

TEST_F(SquishAreaTest, MaxMsgPurgesOldestButSkippedMessages) {
  {
    // The area is gone at the end of this block, before the header bytes are changed behind its
    // back.
    auto area = Open();
    ASSERT_NE(area, nullptr);
  }
  std::string sqd = Sqd();
  StoreU32(&sqd[124], 3);  // max_msg
  StoreU32(&sqd[12], 1);   // skip_msg
  host_.WriteFile(kSqd, sqd);
  auto area = Open();
  for (int i = 1; i <= 5; ++i) {
    uint32_t n = 0;
    ASSERT_EQ(WriteMessage(area.get(), MakeHeader("A", "B", "S"),
                           "m" + std::to_string(i), {}, &n),
              MsgApiError::kNone);
    // Numbers run 1, 2, 3, 3, 3. The fourth write purges m2 and the fifth m3, since skip_msg 1
    // protects the first message and the oldest one after it goes.
    EXPECT_EQ(n, static_cast<uint32_t>(std::min(i, 3)));
  }
  ASSERT_EQ(area->NumMsg(), 3u);
  EXPECT_EQ(ReadMessage(area.get(), 1).text, "m1");
  EXPECT_EQ(ReadMessage(area.get(), 2).text, "m4");
  EXPECT_EQ(ReadMessage(area.get(), 3).text, "m5");
}

TEST_F(SquishAreaTest, ReadOnlyBaseReadsButRefusesWrites) {
  {
    // Written and closed first, so the files exist before they are made read-only.
    auto area = Open();
    ASSERT_EQ(WriteMessage(area.get(), MakeHeader("A", "B", "S"), "t"),
              MsgApiError::kNone);
  }
  host_.SetReadOnly(kSqd, true);
  host_.SetReadOnly(kSqi, true);
  auto area = Open(AreaOpenMode::kExisting);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(ReadMessage(area.get(), 1).text, "t");
  EXPECT_EQ(WriteMessage(area.get(), MakeHeader("A", "B", "S"), "t"),
            MsgApiError::kAccessDenied);
  EXPECT_EQ(area->KillMsg(1), MsgApiError::kAccessDenied);
}

TEST_F(SquishAreaTest, DiskFullLeavesTheBaseAsItWas) {
  auto area = Open();
  ASSERT_EQ(WriteMessage(area.get(), MakeHeader("A", "B", "S"), "t"),
            MsgApiError::kNone);
  const std::string sqd = Sqd(), sqi = Sqi();
  // The new frame needs 28 + 238 + 1000 bytes, far more than the 100 left.
  host_.SetDiskSpace(100);
  EXPECT_EQ(WriteMessage(area.get(), MakeHeader("A", "B", "S"),
                         std::string(1000, 'x')),
            MsgApiError::kDiskFull);
  // Header, index and message 1 are compared, not the whole data file, so bytes left behind the
  // last frame would not fail the test.
  EXPECT_EQ(HeaderOf(Sqd()), HeaderOf(sqd));
  EXPECT_EQ(Sqi(), sqi);
  EXPECT_EQ(area->NumMsg(), 1u);
  EXPECT_EQ(ReadMessage(area.get(), 1).text, "t");
}

// ---- damaged bases ----

// One way to damage a base of two messages, and what each operation on it
// then gives: opening it, reading message 1 and 2, writing a new message,
// killing message 2, and looking up a unique id.
struct Damage {
  const char* name;
  std::function<void(std::string* sqd, std::string* sqi)> apply;
  // The codes follow the order in which the test runs the operations. They default to kNone, so a
  // table entry lists them only as far as its last error.
  MsgApiError open = MsgApiError::kNone;
  MsgApiError read1 = MsgApiError::kNone;
  MsgApiError read2 = MsgApiError::kNone;
  MsgApiError write = MsgApiError::kNone;
  // Expected after the write has been tried, so with a successful write the base holds three
  // messages by then.
  MsgApiError kill2 = MsgApiError::kNone;
  MsgApiError lookup = MsgApiError::kNone;
};

// Failure messages name the case, not its bytes.
void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

class SquishDamageTest : public SquishAreaTest,
                         public ::testing::WithParamInterface<Damage> {};

// Offsets in the two-message base the cases damage.
uint32_t Frame1(const std::string& sqi) { return IndexAt(sqi, 1).offset; }
// Both offsets come from the index as it is now, so a case has to ask for them before it changes
// the record.
uint32_t Frame2(const std::string& sqi) { return IndexAt(sqi, 2).offset; }

// Runs one table entry. A failing operation must leave both files byte for byte as they were; a
// successful write may add to them and change the base header and one link.
TEST_P(SquishDamageTest, GivesErrorCodesAndWritesNothingOutsideFrames) {
  const Damage& d = GetParam();
  {
    auto area = Open();
    ASSERT_EQ(WriteMessage(area.get(), MakeHeader("A", "All", "one"), "1st"),
              MsgApiError::kNone);
    ASSERT_EQ(WriteMessage(area.get(), MakeHeader("A", "All", "two"), "2nd"),
              MsgApiError::kNone);
  }
  std::string sqd = Sqd(), sqi = Sqi();
  d.apply(&sqd, &sqi);
  host_.WriteFile(kSqd, sqd);
  host_.WriteFile(kSqi, sqi);

  auto area = Open(AreaOpenMode::kExisting);
  if (d.open != MsgApiError::kNone) {
    EXPECT_EQ(area, nullptr);
    EXPECT_EQ(LastMsgApiError(), d.open);
    // With no area there is nothing left to try, and the remaining codes of the entry are not
    // looked at.
    return;
  }
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(ReadMessage(area.get(), 1).error, d.read1);
  EXPECT_EQ(ReadMessage(area.get(), 2).error, d.read2);
  (void)area->UidToMsgn(1, UidLookup::kExact);
  // kNone makes no claim here: the last error is looked at only if the entry expects the lookup to
  // fail.
  if (d.lookup != MsgApiError::kNone) {
    EXPECT_EQ(LastMsgApiError(), d.lookup);
  }

  EXPECT_EQ(WriteMessage(area.get(), MakeHeader("A", "B", "S"), "new"),
            d.write);
  if (d.write != MsgApiError::kNone) {
    EXPECT_EQ(Sqd(), sqd);
    EXPECT_EQ(Sqi(), sqi);
  } else {
    // What was there is untouched but for the link to the new frame and
    // the base header.
    std::string now = Sqd();
    ASSERT_GE(now.size(), sqd.size());
    // The frame that was last gets its next_frame, four bytes at offset 4, pointed at the new
    // frame. Those bytes are put back to the old ones and the 256-byte header is left out, so any
    // other change to the old data shows.
    uint32_t last = HeaderOf(sqd).last_frame;
    std::string masked = now.substr(0, sqd.size());
    masked.replace(last + 4, 4, sqd.substr(last + 4, 4));
    EXPECT_EQ(masked.substr(256), sqd.substr(256));
    EXPECT_EQ(Sqi().substr(0, sqi.size()), sqi);
    // The kill below is measured against the files as the write left them.
    sqd = now;
    sqi = Sqi();
  }
  EXPECT_EQ(area->KillMsg(2), d.kill2);
  if (d.kill2 != MsgApiError::kNone) {
    EXPECT_EQ(Sqd(), sqd);
    EXPECT_EQ(Sqi(), sqi);
  }
}

// Damage to a frame mostly surfaces where that frame is needed: an append uses the last frame,
// while killing message 2 also relinks the frame before it. IndexCutShort leaves one record for
// two messages. IndexMissing stretches the 24 bytes to 30, which is no whole number of records.
// WrongHeaderLength clears the high byte of the length, turning 256 into 0.
const Damage kDamages[] = {
    Damage{"DataCutShort",
           [](std::string* sqd, std::string*) { sqd->resize(sqd->size() - 5); },
           MsgApiError::kCorruptedFile},
    Damage{"DataShorterThanHeader",
           [](std::string* sqd, std::string*) { sqd->resize(100); },
           MsgApiError::kCorruptedFile},
    Damage{"IndexCutShort",
           [](std::string*, std::string* sqi) { sqi->resize(12); },
           MsgApiError::kCorruptedFile},
    Damage{"IndexMissing",
           [](std::string*, std::string* sqi) { sqi->resize(30); },
           MsgApiError::kCorruptedFile},
    Damage{"WrongHeaderLength",
           [](std::string* sqd, std::string*) { (*sqd)[1] = 0; },
           MsgApiError::kCorruptedFile},
    Damage{"WrongFrameHeaderSize",
           [](std::string* sqd, std::string*) { (*sqd)[130] = 30; },
           MsgApiError::kCorruptedFile},
    Damage{"LastFramePastEnd",
           [](std::string* sqd, std::string*) {
             // The last_frame field, set to the first byte behind the file.
             StoreU32(&(*sqd)[108], static_cast<uint32_t>(sqd->size()));
           },
           MsgApiError::kCorruptedFile},
    Damage{"EndFramePastEof",
           [](std::string* sqd, std::string*) {
             // The end_frame field, one byte beyond the real size.
             StoreU32(&(*sqd)[120], static_cast<uint32_t>(sqd->size() + 1));
           },
           MsgApiError::kCorruptedFile},
    Damage{"WrongFrameIdOfLastMessage",
           [](std::string* sqd, std::string* sqi) {
             (*sqd)[Frame2(*sqi)] ^= 0x01;
           },
           MsgApiError::kNone, MsgApiError::kNone, MsgApiError::kBadFrame,
           MsgApiError::kBadFrame, MsgApiError::kBadFrame},
    Damage{"WrongFrameIdOfFirstMessage",
           [](std::string* sqd, std::string* sqi) {
             (*sqd)[Frame1(*sqi) + 3] = 0;
           },
           MsgApiError::kNone, MsgApiError::kBadFrame, MsgApiError::kNone,
           MsgApiError::kNone, MsgApiError::kBadFrame},
    Damage{"FrameLengthPastEof",
           [](std::string* sqd, std::string* sqi) {
             // Frame length and message length are raised together, so the message still fits its
             // frame and the end of the file is what gives the damage away.
             StoreU32(&(*sqd)[Frame1(*sqi) + 12], 0x7FFFFFF0);
             StoreU32(&(*sqd)[Frame1(*sqi) + 16], 0x7FFFFFF0);
           },
           MsgApiError::kNone, MsgApiError::kBadFrame, MsgApiError::kNone,
           MsgApiError::kNone, MsgApiError::kBadFrame},
    Damage{"MessageLongerThanFrame",
           [](std::string* sqd, std::string* sqi) {
             // Just the message length this time, which no longer fits the unchanged frame length.
             StoreU32(&(*sqd)[Frame2(*sqi) + 16], 10000);
           },
           MsgApiError::kNone, MsgApiError::kNone, MsgApiError::kBadFrame,
           MsgApiError::kBadFrame, MsgApiError::kBadFrame},
    Damage{"ControlLongerThanMessage",
           [](std::string* sqd, std::string* sqi) {
             // The message is 238 + 3 = 241 bytes long, so a control block of 1000 cannot lie
             // within it.
             StoreU32(&(*sqd)[Frame1(*sqi) + 20], 1000);
           },
           MsgApiError::kNone, MsgApiError::kBadFrame, MsgApiError::kNone,
           MsgApiError::kNone, MsgApiError::kBadFrame},
    Damage{"IndexOffsetPastEof",
           [](std::string*, std::string* sqi) {
             // The offset in the second record. Unlike damage to the first record in the next
             // case, this one must stop the append too.
             StoreU32(&(*sqi)[12], 0x7FFFFFFF);
           },
           MsgApiError::kNone, MsgApiError::kNone, MsgApiError::kBadFrame,
           MsgApiError::kCorruptedFile, MsgApiError::kBadFrame},
    Damage{"IndexOffsetInsideFrame",
           [](std::string*, std::string* sqi) {
             // Past the 28-byte frame header and 12 bytes into the message header, where no frame
             // begins.
             StoreU32(&(*sqi)[0], Frame1(*sqi) + 40);
           },
           MsgApiError::kNone, MsgApiError::kBadFrame, MsgApiError::kNone,
           MsgApiError::kNone, MsgApiError::kNone},
    Damage{"IndexIdDisagreesWithFrame",
           [](std::string*, std::string* sqi) { StoreU32(&(*sqi)[16], 7); },
           MsgApiError::kNone, MsgApiError::kNone, MsgApiError::kCorruptedFile,
           MsgApiError::kNone, MsgApiError::kCorruptedFile},
    Damage{"IndexRecordsSwapped",
           [](std::string*, std::string* sqi) {
             // Swaps the offsets and leaves the ids, so the index still ascends and both offsets
             // name real frames. The id kept in each frame is what disagrees.
             std::string first = sqi->substr(0, 4);
             sqi->replace(0, 4, sqi->substr(12, 4));
             sqi->replace(12, 4, first);
           },
           MsgApiError::kNone, MsgApiError::kCorruptedFile,
           MsgApiError::kCorruptedFile, MsgApiError::kCorruptedFile,
           MsgApiError::kCorruptedFile},
    Damage{"IndexNamesFreeFrame",
           [](std::string* sqd, std::string* sqi) {
             (*sqd)[Frame1(*sqi) + 24] = 1;
           },
           MsgApiError::kNone, MsgApiError::kCorruptedFile, MsgApiError::kNone,
           MsgApiError::kNone, MsgApiError::kCorruptedFile},
    Damage{"IndexIdsOutOfOrder",
           [](std::string*, std::string* sqi) {
             // Offsets stay and the ids become 2, 1, which a search by id cannot work with.
             // RepairKilledKill() does not take this for a kill cut short: both frames match their
             // records, and it needs one message fewer than the header counts.
             StoreU32(&(*sqi)[4], 2);
             StoreU32(&(*sqi)[16], 1);
           },
           MsgApiError::kNone, MsgApiError::kCorruptedFile,
           MsgApiError::kCorruptedFile, MsgApiError::kNone,
           MsgApiError::kCorruptedFile, MsgApiError::kCorruptedFile},
    Damage{"ChainLinkWrong",
           [](std::string* sqd, std::string* sqi) {
             // Clears next_frame of the first frame. Reads go by the index and an append touches
             // the last frame, so the kill, which has to relink the two, is what notices.
             StoreU32(&(*sqd)[Frame1(*sqi) + 4], 0);
           },
           MsgApiError::kNone, MsgApiError::kNone, MsgApiError::kNone,
           MsgApiError::kNone, MsgApiError::kCorruptedFile},
    Damage{"LastFrameNotLast",
           [](std::string* sqd, std::string* sqi) {
             // The last frame now links back to the first. Appending would overwrite that link, so
             // it must refuse a last frame that has a successor.
             StoreU32(&(*sqd)[Frame2(*sqi) + 4], Frame1(*sqi));
           },
           MsgApiError::kNone, MsgApiError::kNone, MsgApiError::kNone,
           MsgApiError::kCorruptedFile, MsgApiError::kCorruptedFile},
};

INSTANTIATE_TEST_SUITE_P(Cases, SquishDamageTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           // The entry's name becomes part of the test name, so names must be
                           // unique and made of letters and digits.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zam
