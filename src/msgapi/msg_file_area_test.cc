/*
 * Drives *.MSG areas through MsgOpenArea on a fake host and checks both what the area reports and
 * which bytes and names end up in the directory. The fixture installs the host before each test,
 * so the library's I/O goes to it. Tests work in two directions: some put files in place and read
 * them through the area, others write through the area and then inspect the files. An area opened
 * with kExisting needs its directory first, so those tests begin with MakeDirs or Put.
 */
#include "msgapi/msg_file_area.h"

#include <gtest/gtest.h>

#include "msgapi/msg_file_format.h"
#include "msgapi/msgapi.h"
#include "msgapi/testing/message_helpers.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

using ::zam::testing::MakeHeader;
using ::zam::testing::ReadMessage;
using ::zam::testing::ReadResult;
using ::zam::testing::WriteMessage;

// Lies one level below the directory SetUp makes, so a test can still find the area itself
// missing.
constexpr char kDir[] = "C:\\MAIL\\NET";

// A *.MSG file as another program writes it: the header in the FidoNet
// zone/point layout, CR LF kludge lines, no NUL at the end.
std::string ForeignMessage(std::string_view text) {
  MsgFileHeader h;
  SetField(h.from, "Remote Sysop");
  SetField(h.to, "ZAM");
  SetField(h.subject, "Password");
  SetField(h.date, "19 Apr 12  19:51:02");
  h.orig_net = 123;
  h.orig_node = 4;
  h.dest_net = 5020;
  h.dest_node = 1;
  // Read as a DOS date, 9 is day 9 of month 0, which is not valid. The decoder therefore takes the
  // four words as zones and points: zone 9 on both sides, points 0.
  h.stamps = {9, 9, 0, 0};  // zones that INTL contradicts
  h.attr = kMsgPrivate;
  ByteWriter w;
  EncodeMsgFileHeader(h, &w);
  // The text starts right at byte 190 and is copied by length, so what the caller passes is
  // exactly what follows the header.
  w.Bytes(text.data(), text.size());
  return w.Take();
}

class MsgFileAreaTest : public ::testing::Test {
 protected:
  void SetUp() override { host_.MakeDirs("C:\\MAIL"); }

  std::unique_ptr<MsgArea> Open(uint16_t type = kAreaTypeMsg,
                                AreaOpenMode mode = AreaOpenMode::kExisting) {
    return MsgOpenArea(kDir, mode, type);
  }
  // A missing file gives a marker instead of an empty string, so it cannot be mistaken for an
  // empty file and shows up readably in a failed comparison.
  std::string File(std::string_view name) const {
    return host_.ReadFile(std::string(kDir) + "\\" + std::string(name))
        .value_or("<missing>");
  }
  void Put(std::string_view name, std::string_view bytes) {
    host_.WriteFile(std::string(kDir) + "\\" + std::string(name), bytes);
  }

  // Has to be declared before scoped_, which takes its address: members are destroyed in reverse
  // order, so the host outlives the scope that refers to it.
  FakeHost host_;
  ScopedHost scoped_{&host_};
};

TEST_F(MsgFileAreaTest, CreatesTheDirectoryOnlyWhenAsked) {
  // The default mode is kExisting, and SetUp made only the parent directory.
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(LastMsgApiError(), MsgApiError::kNotFound);
  auto area = Open(kAreaTypeMsg, AreaOpenMode::kCreateIfMissing);
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(host_.Exists(kDir));
  EXPECT_EQ(area->HighMsg(), 0u);
  EXPECT_EQ(area->NumMsg(), 0u);
  // A parent that is missing too is not made up.
  EXPECT_EQ(MsgOpenArea("C:\\NONE\\NET", AreaOpenMode::kCreateIfMissing,
                        kAreaTypeMsg),
            nullptr);
}

TEST_F(MsgFileAreaTest, NetmailCarriesZonesAndPointsInKludges) {
  host_.MakeDirs(kDir);
  auto area = Open();
  ASSERT_NE(area, nullptr);
  XMsg h = MakeHeader("ZAM", "Sysop", "Reply", kMsgLocal | kMsgPrivate,
                      {1, 123, 4, 5}, {2, 345, 6, 7});
  uint32_t n = 0;
  // The text ends in a NUL, and the 28 bytes of control take in the written NUL plus the literal's
  // own terminator. Only one NUL may reach the file, at its very end.
  ASSERT_EQ(
      WriteMessage(area.get(), h, std::string("Hello\r") + '\0',
                   std::string("\x01MSGID: 1:123/4.5 00000001\0", 28), &n),
      MsgApiError::kNone);
  // Number 1 is left out even though the directory is empty.
  EXPECT_EQ(n, 2u);
  const std::string file = File("2.MSG");
  // substr(190) throws on a string shorter than that, so the length is asserted first.
  ASSERT_GT(file.size(), 190u);
  // INTL names the destination first and has no points; those follow as FMPT 5 (origin) and TOPT 7
  // (destination), ahead of the caller's own control item. On disk each item ends in CR. The
  // literal is split before FMPT because F is a hex digit and \x01F would be read as one
  // character.
  EXPECT_EQ(file.substr(190),
            std::string("\x01INTL 2:345/6 1:123/4\r\x01"
                        "FMPT 5\r\x01TOPT 7\r"
                        "\x01MSGID: 1:123/4.5 00000001\rHello\r") +
                '\0');
  // The date text follows two names of 36 bytes and a subject of 72: 36 + 36 + 72 = 144.
  EXPECT_EQ(file.substr(144, 20), std::string("01 Jan 26  00:00:00\0", 20));
  // The attribute word is stored low byte first: 0x0101 is private (0x0001) plus local (0x0100).
  EXPECT_EQ(file.substr(186, 2), std::string("\x01\x01", 2));  // local|pvt

  ReadResult r = ReadMessage(area.get(), 2);
  ASSERT_EQ(r.error, MsgApiError::kNone);
  EXPECT_EQ(r.uid, 2u);
  EXPECT_EQ(r.header.orig, (FidoAddress{1, 123, 4, 5}));
  EXPECT_EQ(r.header.dest, (FidoAddress{2, 345, 6, 7}));
  EXPECT_EQ(r.header.attr, kMsgLocal | kMsgPrivate);
  EXPECT_EQ(r.header.date_written, h.date_written);
  EXPECT_EQ(FieldText(r.header.subject), "Reply");
  // Reading turns the leading kludge lines back into control items: each still starts with \x01,
  // but the CRs between them are gone. The address items that the write added stay visible to the
  // caller.
  EXPECT_EQ(r.control,
            "\x01INTL 2:345/6 1:123/4\x01"
            "FMPT 5\x01TOPT 7"
            "\x01MSGID: 1:123/4.5 00000001");
  EXPECT_EQ(r.text, "Hello\r");
}

TEST_F(MsgFileAreaTest, EchomailLeavesOneMsgAloneAndHasNoAddressKludges) {
  host_.MakeDirs(kDir);
  auto area = Open(kAreaTypeMsg | kAreaTypeEcho);
  ASSERT_NE(area, nullptr);
  XMsg h = MakeHeader("ZAM", "All", "New files", kMsgLocal, {1, 123, 4, 5},
                      {2, 345, 6, 7});
  uint32_t n = 0;
  ASSERT_EQ(WriteMessage(area.get(), h, "Text\r", "\x01MSGID: x 1", &n),
            MsgApiError::kNone);
  EXPECT_EQ(n, 2u);
  EXPECT_FALSE(host_.Exists(std::string(kDir) + "\\1.MSG"));
  // The header has the same zones and points as in the netmail test, yet only the caller's control
  // item comes before the text.
  EXPECT_EQ(File("2.MSG").substr(190),
            std::string("\x01MSGID: x 1\rText\r") + '\0');
}

// 1.MSG is the tosser's high-water mark in netmail and echomail areas
// alike: an empty area's first message is 2.MSG, and a 1.MSG that is there
// stays as it was.
TEST_F(MsgFileAreaTest, NewMessagesStartAtTwoInEveryArea) {
  // Gives each of the four combinations a directory of its own, AREA1 to AREA4, so no numbers
  // carry over from one to the next.
  int dirs = 0;
  for (uint16_t type : {kAreaTypeMsg, uint16_t(kAreaTypeMsg | kAreaTypeEcho)}) {
    for (bool high_water_mark : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << "type " << type << ", 1.MSG "
                   << (high_water_mark ? "there" : "absent"));
      const std::string dir = "C:\\MAIL\\AREA" + std::to_string(++dirs);
      host_.MakeDirs(dir);
      const std::string mark(190, '\0');
      if (high_water_mark) host_.WriteFile(dir + "\\1.MSG", mark);
      auto area = MsgOpenArea(dir, AreaOpenMode::kExisting, type);
      ASSERT_NE(area, nullptr);
      uint32_t n = 0;
      // Two writes show that counting goes on normally after the first: 2, then 3, whether or not
      // 1.MSG exists.
      for (uint32_t want : {2u, 3u}) {
        ASSERT_EQ(WriteMessage(area.get(), MakeHeader("ZAM", "Sysop", "S"),
                               "Text\r", "", &n),
                  MsgApiError::kNone);
        EXPECT_EQ(n, want);
      }
      EXPECT_TRUE(host_.Exists(dir + "\\2.MSG"));
      // Checks both directions: an absent 1.MSG is not created, and an existing one is not
      // removed.
      EXPECT_EQ(host_.Exists(dir + "\\1.MSG"), high_water_mark);
      if (high_water_mark) {
        EXPECT_EQ(host_.ReadFile(dir + "\\1.MSG").value_or(""), mark);
      }
    }
  }
}

TEST_F(MsgFileAreaTest, NumbersComeFromTheFileNames) {
  // Three of these names count as messages: 2, 5 and 7, the last with its leading zeros ignored. A
  // name without the extension, with a further extension or without a number is passed over, and
  // so is the directory, which would otherwise raise the highest number to 12.
  Put("2.msg", ForeignMessage("two"));
  Put("5.msg", ForeignMessage("five"));
  Put("0007.msg", ForeignMessage("seven"));
  Put("README", "not a message");
  Put("3.msg.bak", "not a message");
  Put("x.msg", "not a message");
  host_.MakeDirs(std::string(kDir) + "\\12.msg");  // a directory
  auto area = Open();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->HighMsg(), 7u);
  EXPECT_EQ(area->NumMsg(), 3u);
  // A message's number is also its unique id, so the gaps left by missing files show in both: 4
  // has no id, and an exact lookup of 3 finds nothing.
  EXPECT_EQ(area->MsgnToUid(5), 5u);
  EXPECT_EQ(area->MsgnToUid(4), 0u);
  EXPECT_EQ(area->UidToMsgn(3, UidLookup::kExact), 0u);
  // From 3 the next message up is 5; from 8 there is none above, as 7 is the highest, and the
  // answer is 0.
  EXPECT_EQ(area->UidToMsgn(3, UidLookup::kNextHigher), 5u);
  EXPECT_EQ(area->UidToMsgn(8, UidLookup::kNextHigher), 0u);
  // The file is called 0007.msg, so it must be opened by the name found in the directory and not
  // by one built from the number 7.
  EXPECT_EQ(ReadMessage(area.get(), 7).text, "seven");
  EXPECT_EQ(ReadMessage(area.get(), 4).error, MsgApiError::kNotFound);

  ASSERT_EQ(area->KillMsg(5), MsgApiError::kNone);
  EXPECT_FALSE(host_.Exists(std::string(kDir) + "\\5.msg"));
  EXPECT_EQ(area->KillMsg(5), MsgApiError::kNotFound);
  EXPECT_EQ(area->NumMsg(), 2u);

  // New files follow the case of the ones there; a number another writer
  // took meanwhile is stepped over.
  Put("8.msg", ForeignMessage("eight"));
  // The area has seen 7 as its highest number and would give out 8, but 8.msg appeared behind its
  // back. The write must go on to 9 without overwriting that file.
  uint32_t n = 0;
  ASSERT_EQ(WriteMessage(area.get(), MakeHeader("A", "B", "S"), "new", {}, &n),
            MsgApiError::kNone);
  EXPECT_EQ(n, 9u);
  EXPECT_NE(File("9.msg"), "<missing>");
  EXPECT_EQ(area->HighMsg(), 9u);
}

TEST_F(MsgFileAreaTest, ReadsForeignMessages) {
  Put("1.MSG", ForeignMessage("\x01INTL 2:5020/1 1:123/4\r\n\x01"
                              "FMPT 3\r\n"
                              "Body line\r\n\x1A"));
  auto area = Open();
  ASSERT_NE(area, nullptr);
  ReadResult r = ReadMessage(area.get(), 1);
  ASSERT_EQ(r.error, MsgApiError::kNone);
  EXPECT_EQ(FieldText(r.header.from), "Remote Sysop");
  // Zone 1 comes from INTL and replaces the 9 in the header; point 3 comes from FMPT.
  EXPECT_EQ(r.header.orig, (FidoAddress{1, 123, 4, 3}));
  // Zone 2 comes from INTL. There is no TOPT line, so the point stays 0.
  EXPECT_EQ(r.header.dest, (FidoAddress{2, 5020, 1, 0}));
  EXPECT_EQ(r.header.attr, kMsgPrivate);
  // Taken from the date text, as the header has no stamps. 0x4093 is year 32 after 1980, month 4,
  // day 19; 0x9E61 is 19 hours, 51 minutes and 1 two-second unit.
  EXPECT_EQ(r.header.date_written, (DosStamp{0x4093, 0x9E61}));
  EXPECT_EQ(r.control,
            "\x01INTL 2:5020/1 1:123/4\x01"
            "FMPT 3");
  // The line ends go only from the control items. The body keeps its CR LF and the closing 0x1A
  // byte as they are in the file.
  EXPECT_EQ(r.text, "Body line\r\n\x1A");

  // Partial reads from an offset, as a reader with a small buffer does.
  auto msg = area->OpenMsg(MsgOpenMode::kRead, 1);
  char buf[4];
  // Offset 5 skips "Body " and the buffer takes the next four bytes. Nothing terminates them,
  // hence the explicit length below.
  EXPECT_EQ(msg->Read(nullptr, 5, buf), 4u);
  EXPECT_EQ(std::string(buf, 4), "line");
  // The text has 12 bytes, so offset 100 is past its end: that reads nothing and is no error.
  EXPECT_EQ(msg->Read(nullptr, 100, buf), 0u);
}

TEST_F(MsgFileAreaTest, FileShorterThanItsHeaderIsCorrupted) {
  // One byte less than a header. Such files do not stop the area from opening; the error comes
  // when the message itself is read.
  Put("1.msg", std::string(189, 'x'));
  Put("2.msg", "");
  Put("3.msg", std::string(190, '\0'));  // a header and no text is fine
  auto area = Open();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(ReadMessage(area.get(), 1).error, MsgApiError::kCorruptedFile);
  EXPECT_EQ(ReadMessage(area.get(), 2).error, MsgApiError::kCorruptedFile);
  ReadResult r = ReadMessage(area.get(), 3);
  EXPECT_EQ(r.error, MsgApiError::kNone);
  EXPECT_EQ(r.text, "");
}

TEST_F(MsgFileAreaTest, HeaderRewriteKeepsTextAndUnknownBytes) {
  std::string original = ForeignMessage("Text\r");
  Put("1.msg", original);
  auto area = Open();
  auto msg = area->OpenMsg(MsgOpenMode::kReadWrite, 1);
  ASSERT_NE(msg, nullptr);
  XMsg h;
  // Fetches the header alone: with an empty buffer the count of text bytes is 0.
  ASSERT_EQ(msg->Read(&h, 0, {}), 0u);
  h.attr |= kMsgRead;
  ASSERT_EQ(msg->Write(false, &h, {}, 0, {}), MsgApiError::kNone);
  ASSERT_EQ(msg->Close(), MsgApiError::kNone);
  std::string now = File("1.msg");
  ASSERT_EQ(now.size(), original.size());
  // Private (0x0001) plus the newly set read bit (0x0004) gives 0x0005, low byte first.
  EXPECT_EQ(now.substr(186, 2), std::string("\x05\x00", 2));
  // With the old attribute word put back, the whole file must match. That includes bytes 176..183,
  // where MsgFileFromXMsg alone would put date stamps in place of the 9, 9, 0, 0 from
  // ForeignMessage.
  now.replace(186, 2, original.substr(186, 2));
  EXPECT_EQ(now, original);
}

TEST_F(MsgFileAreaTest, LockFileKeepsOtherHandlesOut) {
  host_.MakeDirs(kDir);
  auto first = Open();
  auto second = Open();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Writing without a lock leaves no lock file behind.
  ASSERT_EQ(WriteMessage(second.get(), MakeHeader("A", "B", "S"), "t"),
            MsgApiError::kNone);
  EXPECT_FALSE(host_.Exists(std::string(kDir) + "\\zam.lck"));

  ASSERT_EQ(first->Lock(), MsgApiError::kNone);
  EXPECT_TRUE(host_.Exists(std::string(kDir) + "\\zam.lck"));
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(LastMsgApiError(), MsgApiError::kBusy);
  EXPECT_EQ(second->Lock(), MsgApiError::kBusy);
  EXPECT_EQ(WriteMessage(second.get(), MakeHeader("A", "B", "S"), "t"),
            MsgApiError::kBusy);
  // A write retries for the lock and sleeps between the tries, so N tries make N - 1 sleeps. The
  // refused Open and Lock calls above must not have added any.
  EXPECT_EQ(host_.sleep_count(), kWriteLockTries - 1);
  EXPECT_EQ(second->KillMsg(2), MsgApiError::kBusy);
  // The lock shuts out other handles only; its holder goes on writing.
  ASSERT_EQ(WriteMessage(first.get(), MakeHeader("A", "B", "S"), "t"),
            MsgApiError::kNone);

  ASSERT_EQ(first->Unlock(), MsgApiError::kNone);
  EXPECT_NE(Open(), nullptr);
  EXPECT_EQ(second->KillMsg(2), MsgApiError::kNone);
  // A lock file left behind blocks nobody.
  ASSERT_EQ(first->Close(), MsgApiError::kNone);
  EXPECT_EQ(second->Lock(), MsgApiError::kNone);
}

TEST_F(MsgFileAreaTest, DiskFullLeavesNoPartialMessage) {
  host_.MakeDirs(kDir);
  auto area = Open();
  // Room for the 190-byte header but not for the 1000 bytes of text after it, so the write cannot
  // be completed.
  host_.SetDiskSpace(200);
  EXPECT_EQ(WriteMessage(area.get(), MakeHeader("A", "B", "S"),
                         std::string(1000, 'x')),
            MsgApiError::kDiskFull);
  EXPECT_FALSE(host_.Exists(std::string(kDir) + "\\1.MSG"));
  EXPECT_EQ(area->NumMsg(), 0u);
}

TEST_F(MsgFileAreaTest, TemporariesOfKilledWritersGoWithTheNextWrite) {
  host_.MakeDirs(kDir);
  const std::string dir = std::string(kDir) + "\\";
  host_.WriteFile(dir + "zam999.$$$", "cut short");       // its writer is gone
  host_.WriteFile(dir + "zam1000.$$$", "being written");  // still running
  // The number in a temporary's name is its writer's process: 1000 is reported as running and 999
  // is not, which decides which file may be deleted. zamx has no number and is left alone.
  host_.SetProcessRunning(1000, true);
  host_.WriteFile(dir + "zamx.$$$", "not ours");
  auto area = Open();
  ASSERT_EQ(WriteMessage(area.get(), MakeHeader("A", "B", "S"), "t"),
            MsgApiError::kNone);
  EXPECT_FALSE(host_.Exists(dir + "zam999.$$$"));
  EXPECT_TRUE(host_.Exists(dir + "zam1000.$$$"));
  EXPECT_TRUE(host_.Exists(dir + "zamx.$$$"));
  // The temporaries still there do not count as messages.
  EXPECT_EQ(area->NumMsg(), 1u);
}

TEST_F(MsgFileAreaTest, LowerCaseHostsGetLowerCaseNames) {
  host_.MakeDirs(kDir);
  // Set before the area opens. The directory is empty, so there are no names whose case could be
  // followed and the host's preference decides.
  host_.set_lower_case_outbound(true);
  auto area = Open();
  ASSERT_EQ(WriteMessage(area.get(), MakeHeader("A", "B", "S"), "t"),
            MsgApiError::kNone);
  // Searches the full listing so that the exact spelling of the name is compared.
  std::vector<std::string> all = host_.ListAll();
  EXPECT_NE(std::find(all.begin(), all.end(), "C:\\MAIL\\NET\\2.msg"),
            all.end());
}

}  // namespace
}  // namespace zam
