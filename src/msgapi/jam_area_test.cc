/*
 * Drives a JAM base through the general message-area interface on a fake host, and checks both
 * what callers get back and the bytes left in the files. A test writes messages, then either reads
 * them through an area or decodes the raw files with the jam_format functions. Several tests share
 * the two messages of WriteTwo, so the offsets and lengths they expect follow from those names,
 * texts and control items. The damage test changes one spot of such a base per case and expects an
 * error code instead of a message.
 */
#include "msgapi/jam_area.h"

#include <gtest/gtest.h>

#include "msgapi/msgapi.h"
#include "msgapi/testing/message_helpers.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

using ::zam::testing::MakeHeader;
using ::zam::testing::ReadMessage;
using ::zam::testing::ReadResult;
using ::zam::testing::WriteMessage;

constexpr char kBase[] = "C:\\MAIL\\AREA";
constexpr char kJhr[] = "C:\\MAIL\\AREA.jhr";
constexpr char kJdt[] = "C:\\MAIL\\AREA.jdt";
constexpr char kJdx[] = "C:\\MAIL\\AREA.jdx";
constexpr char kJlr[] = "C:\\MAIL\\AREA.jlr";

class JamAreaTest : public ::testing::Test {
 protected:
  void SetUp() override { host_.MakeDirs("C:\\MAIL"); }
  std::unique_ptr<MsgArea> Open(
      AreaOpenMode mode = AreaOpenMode::kCreateIfMissing,
      uint16_t type = kAreaTypeJam | kAreaTypeEcho) {
    return MsgOpenArea(kBase, mode, type);
  }
  // A missing file and an empty one both come back as "", so a test that must know whether a file
  // exists has to ask host_.Exists, as is done for the .jlr.
  std::string File(const char* path) const {
    return host_.ReadFile(path).value_or("");
  }
  // Writes two messages and closes the area.
  void WriteTwo() {
    auto area = Open();
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(WriteMessage(area.get(), MakeHeader("ZAM", "All", "First"),
                           "one\r", "\x01MSGID: 2:5020/1 00000001"),
              MsgApiError::kNone);
    ASSERT_EQ(
        WriteMessage(area.get(), MakeHeader("ZAM", "Sysop", "Second"), "two\r"),
        MsgApiError::kNone);
    ASSERT_EQ(area->Close(), MsgApiError::kNone);
  }

  FakeHost host_;
  // Declared after host_ because it takes its address; members are destroyed in reverse order, so
  // this goes first, while host_ still exists.
  ScopedHost scoped_{&host_};
};

TEST_F(JamAreaTest, CreatesTheFourFilesOnlyWhenAsked) {
  EXPECT_EQ(Open(AreaOpenMode::kExisting), nullptr);
  EXPECT_EQ(LastMsgApiError(), MsgApiError::kNotFound);
  auto area = Open();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->HighMsg(), 0u);
  const std::string jhr = File(kJhr);
  ASSERT_EQ(jhr.size(), kJamBaseHeaderSize);
  EXPECT_EQ(jhr.substr(0, 4), std::string("JAM\0", 4));
  EXPECT_EQ(File(kJdt), "");
  EXPECT_EQ(File(kJdx), "");
  EXPECT_TRUE(host_.Exists(kJlr));
  EXPECT_EQ(area->Close(), MsgApiError::kNone);
  EXPECT_NE(Open(AreaOpenMode::kExisting), nullptr);
}

TEST_F(JamAreaTest, MessagesReadBackFromTheirSubfieldsIndexAndText) {
  WriteTwo();
  // On disk: the index names each header and carries the to-name's CRC.
  const std::string jdx = File(kJdx);
  ASSERT_EQ(jdx.size(), 2 * kJamIndexRecordSize);
  ByteReader ix(jdx);
  JamIndexRecord first, second;
  ASSERT_TRUE(DecodeJamIndexRecord(&ix, &first));
  ASSERT_TRUE(DecodeJamIndexRecord(&ix, &second));
  EXPECT_EQ(first.user_crc, JamCrc("all"));
  EXPECT_EQ(second.user_crc, JamCrc("sysop"));
  EXPECT_EQ(first.hdr_offset, kJamBaseHeaderSize);
  // Texts lie end to end with no separator, so message 1 is offset 0, length 4, and message 2
  // starts at 4.
  EXPECT_EQ(File(kJdt), "one\rtwo\r");

  const std::string jhr = File(kJhr);
  ByteReader base(jhr);
  JamBaseHeader bh;
  ASSERT_TRUE(DecodeJamBaseHeader(&base, &bh));
  EXPECT_EQ(bh.active_msgs, 2u);
  ByteReader hr(std::string_view(jhr).substr(first.hdr_offset));
  JamMsgHeader h;
  ASSERT_TRUE(DecodeJamMsgHeader(&hr, &h));
  EXPECT_EQ(h.message_number, 1u);
  EXPECT_EQ(h.attribute, kJamLocal | kJamTypeEcho);
  // The CRC covers the id alone, without the SOH or the "MSGID: " tag.
  EXPECT_EQ(h.msgid_crc, JamCrc("2:5020/1 00000001"));
  EXPECT_EQ(h.txt_offset, 0u);
  EXPECT_EQ(h.txt_len, 4u);
  std::vector<JamSubfield> fields;
  // The view must end exactly at subfield_len, since DecodeJamSubfields reads until its input is
  // used up and would otherwise run into the second message's header. Here that is 78 bytes: five
  // 8-byte subfield headers plus 10 + 3 + 3 + 5 + 17 bytes of data.
  ByteReader sr(std::string_view(jhr).substr(
      first.hdr_offset + kJamMsgHeaderSize, h.subfield_len));
  ASSERT_TRUE(DecodeJamSubfields(&sr, &fields));
  EXPECT_EQ(fields,
            (std::vector<JamSubfield>{{kJamOAddress, 0, "2:5020/1.0"},
                                      {kJamSenderName, 0, "ZAM"},
                                      {kJamReceiverName, 0, "All"},
                                      {kJamSubject, 0, "First"},
                                      {kJamMsgId, 0, "2:5020/1 00000001"}}))
      << "an echomail message has no destination address";

  auto area = Open(AreaOpenMode::kExisting);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->HighMsg(), 2u);
  ReadResult r = ReadMessage(area.get(), 1);
  ASSERT_EQ(r.error, MsgApiError::kNone);
  EXPECT_EQ(FieldText(r.header.from), "ZAM");
  EXPECT_EQ(FieldText(r.header.to), "All");
  EXPECT_EQ(FieldText(r.header.subject), "First");
  EXPECT_EQ(r.header.orig, (FidoAddress{2, 5020, 1, 0}));
  EXPECT_EQ(r.header.date_written, MakeHeader("", "", "").date_written);
  EXPECT_EQ(r.text, "one\r");
  EXPECT_EQ(r.control, "\x01MSGID: 2:5020/1 00000001");
  EXPECT_EQ(r.uid, 1u);
  // A number above HighMsg is an ordinary miss, kept apart from the kBadFrame of a damaged
  // message.
  EXPECT_EQ(ReadMessage(area.get(), 3).error, MsgApiError::kNotFound);
}

TEST_F(JamAreaTest, NetmailKeepsTheDestinationAndKludges) {
  auto area = Open(AreaOpenMode::kCreateIfMissing, kAreaTypeJam);
  ASSERT_NE(area, nullptr);
  // The literal is split before FLAGS because a hex escape takes every hex digit that follows:
  // "\x01F" would be read as one character. The other tags start with letters that are not hex
  // digits.
  const char control[] =
      "\x01INTL 2:5020/2 2:5020/1\x01MSGID: 2:5020/1 2\x01PID: ZAM\x01"
      "FLAGS DIR";
  ASSERT_EQ(
      WriteMessage(area.get(),
                   MakeHeader("ZAM", "Sysop", "Hi", kMsgPrivate | kMsgLocal),
                   "text\r", control),
      MsgApiError::kNone);
  ReadResult r = ReadMessage(area.get(), 1);
  EXPECT_EQ(r.header.dest, (FidoAddress{2, 5020, 2, 0}));
  EXPECT_EQ(r.header.attr & (kMsgPrivate | kMsgLocal), kMsgPrivate | kMsgLocal);
  // Comparing the whole string also fixes the order of the items, including INTL, which has no
  // subfield id of its own.
  EXPECT_EQ(r.control, control);
}

TEST_F(JamAreaTest, KillKeepsNumbersAndRewriteKeepsSubfields) {
  WriteTwo();
  auto area = Open(AreaOpenMode::kExisting);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->KillMsg(1), MsgApiError::kNone);
  EXPECT_EQ(area->KillMsg(1), MsgApiError::kNotFound);
  EXPECT_EQ(area->HighMsg(), 2u);
  // HighMsg still counts the killed slot, while NumMsg counts live messages only.
  EXPECT_EQ(area->NumMsg(), 1u);
  EXPECT_EQ(ReadMessage(area.get(), 1).error, MsgApiError::kNotFound);
  EXPECT_EQ(area->MsgnToUid(1), 0u);
  EXPECT_EQ(area->UidToMsgn(1, UidLookup::kExact), 0u);
  // An exact lookup of the killed uid finds nothing, but kNextHigher steps over the blank record
  // to message 2.
  EXPECT_EQ(area->UidToMsgn(1, UidLookup::kNextHigher), 2u);
  // Both words of the blanked record are kJamNone, which is what JamIndexRecord::deleted()
  // recognises by its offset.
  EXPECT_EQ(File(kJdx).substr(0, 8), std::string(8, '\xFF'));

  std::unique_ptr<Msg> msg = area->OpenMsg(MsgOpenMode::kReadWrite, 2);
  ASSERT_NE(msg, nullptr);
  XMsg h = ReadMessage(area.get(), 2).header;
  h.attr |= kMsgRead | kMsgSent;
  // Only a header is handed over here, so the subject and text checked below must have survived in
  // the base.
  ASSERT_EQ(msg->Write(false, &h, {}, 0, {}), MsgApiError::kNone);
  ASSERT_EQ(msg->Close(), MsgApiError::kNone);
  ReadResult r = ReadMessage(area.get(), 2);
  EXPECT_EQ(r.header.attr & (kMsgRead | kMsgSent), kMsgRead | kMsgSent);
  EXPECT_EQ(FieldText(r.header.subject), "Second");
  EXPECT_EQ(r.text, "two\r");
}

TEST_F(JamAreaTest, TheLockKeepsOtherHandlesOut) {
  auto area = Open();
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(area->Lock(), MsgApiError::kNone);
  // Opening needs the base too, so a second handle is refused with kBusy for as long as the first
  // one holds the lock.
  EXPECT_EQ(Open(AreaOpenMode::kExisting), nullptr);
  EXPECT_EQ(LastMsgApiError(), MsgApiError::kBusy);
  ASSERT_EQ(area->Unlock(), MsgApiError::kNone);
  EXPECT_NE(Open(AreaOpenMode::kExisting), nullptr);
}

TEST_F(JamAreaTest, DamageIsReportedNeverReadPast) {
  struct Case {
    const char* name;
    const char* file;
    size_t offset;  // of the byte set; npos: cut the file to `value` bytes
    uint8_t value;
    MsgApiError open_error;  // kNone: opens; then reading 1 gives read_error
    MsgApiError read_error;
  };
  constexpr size_t kCut = std::string::npos;
  // The first message's header directly follows the base header, so positions inside it are
  // counted from here.
  const size_t header = kJamBaseHeaderSize;
  // Numbers are little-endian, so the cases set the last byte of a field to make it huge. Byte 7
  // of the index turns the first header offset 0x00000400 into 0x7F000400; header + 11 is the top
  // of subfield_len, header + 63 the top of txt_offset, and byte 7 of the first subfield the top
  // of its length. An index of 12 bytes is one and a half records.
  const Case cases[] = {
      {"base header cut", kJhr, kCut, 100, MsgApiError::kCorruptedFile, {}},
      {"base signature", kJhr, 0, 'X', MsgApiError::kCorruptedFile, {}},
      {"index of odd length", kJdx, kCut, 12, MsgApiError::kCorruptedFile, {}},
      {"index points past the headers", kJdx, 7, 0x7F, MsgApiError::kNone,
       MsgApiError::kBadFrame},
      {"message signature", kJhr, header + 1, 'X', MsgApiError::kNone,
       MsgApiError::kBadFrame},
      {"subfield length past the header", kJhr, header + 11, 0x40,
       MsgApiError::kNone, MsgApiError::kBadFrame},
      {"text past the text file", kJdt, kCut, 2, MsgApiError::kNone,
       MsgApiError::kBadFrame},
      {"text offset far out", kJhr, header + 63, 0x10, MsgApiError::kNone,
       MsgApiError::kBadFrame},
      {"a subfield longer than its header", kJhr,
       header + kJamMsgHeaderSize + 7, 0x01, MsgApiError::kNone,
       MsgApiError::kBadFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an undamaged base whose first message is at the known offset; without the
    // removal WriteTwo would add to the files damaged by the case before.
    host_.Remove(kJhr);
    host_.Remove(kJdt);
    host_.Remove(kJdx);
    WriteTwo();
    std::string bytes = File(c.file);
    if (c.offset == kCut) {
      bytes.resize(c.value);
    } else {
      // An offset outside the file would make the write below undefined, so a wrong table entry
      // stops the test here.
      ASSERT_LT(c.offset, bytes.size());
      bytes[c.offset] = static_cast<char>(c.value);
    }
    host_.WriteFile(c.file, bytes);
    auto area = Open(AreaOpenMode::kExisting);
    if (c.open_error != MsgApiError::kNone) {
      EXPECT_EQ(area, nullptr);
      EXPECT_EQ(LastMsgApiError(), c.open_error);
      // With no area there is nothing to read, which is why these cases leave read_error empty.
      continue;
    }
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(ReadMessage(area.get(), 1).error, c.read_error);
  }
}

}  // namespace
}  // namespace zam
