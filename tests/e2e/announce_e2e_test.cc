// Announcements after a toss, and the netmail scan, as the sysop meets
// them: messages in the areas the configuration names, read back through
// the message-base library, and the log and echo-toss log a run leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "msg/netmail_scanner.h"
#include "msg/testing/stored_messages.h"
#include "msgapi/area_type.h"
#include "msgapi/xmsg.h"
#include "support/node_tree.h"

namespace zam::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Four message areas, and the Announce lines under each say whose files it tells of. TEST stands
// under both ANNOUNCE and mail/local, so one received file gives two messages. No Announce line
// names OTHER, which leaves its files to the <DEF> area. mail/local has no Subj of its own, and
// the tests expect "Latest Uploads" there.
constexpr char kConfig[] =
    "Address 2:5020/1\n"
    "OutBound outbound\n"
    "TicHold tichold\n"
    "NetFile inbound\n"
    "MsgSize 8192\n"
    "EchoTossLog echotoss.log\n"
    "FromNode 2:5020/1\n"
    "Origin The test node\n"
    "AreaTag ANNOUNCE mail/announce -$\n"
    "Subj New files in TEST\n"
    "Announce TEST\n"
    "AreaPath mail/local\n"
    "Announce TEST\n"
    "AreaPath mail/bad\n"
    "Subj Refused files\n"
    "Announce <BAD>\n"
    "AreaPath mail/def\n"
    "Subj Other files\n"
    "Announce <DEF>\n"
    "FileLink 2:5020/2 Two *\n"
    "FileArea TEST areas/test * 2\n"
    "FileArea OTHER areas/other * 2\n";

// Opens with its own \r, so an expected text that ends in \r\r before it has three in a row. The
// local, bad and default areas get the same origin line as the echomail area.
constexpr char kTear[] =
    "\r--- ZAM NT 2.34+\r * Origin: The test node "
    "(2:5020/1.0)\r";

// GoogleTest builds a new fixture, and with it a new tree, for each test. The order inside a test
// is fixed: Receive fills the inbound, Toss runs the program and loads log_, and Messages reads
// the bases the run has left.
class AnnounceE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("zam.cfg", kConfig);
    // mail is created but left empty; the run without new files relies on that when it expects the
    // directory to list nothing.
    for (const char* dir : {"inbound", "outbound", "tichold", "areas/test",
                            "areas/other", "mail"}) {
      tree_.MakeDir(dir);
    }
  }

  // A file and its TIC from 2:5020/2 in the inbound.
  void Receive(const std::string& name, const std::string& area,
               const std::string& desc_lines, const std::string& pw = "Two") {
    // The text adds 11 bytes to the length of the name, 9 for "bytes of " and 2 for the line end.
    // GOOD.ZIP therefore has 8 + 11 = 19 bytes and WRONG.ZIP 20, the sizes the announcements must
    // show.
    const std::string data = "bytes of " + name + "\r\n";
    tree_.Write("inbound/" + name, data);
    // The CRC is taken from the very data written above, so a file can be refused for its password
    // but not for its checksum. desc_lines has to end with a newline, because the CRC line follows
    // it directly. The default password is the one on the FileLink line of kConfig.
    tree_.WriteCrLf("inbound/" + name + ".TIC",
                    "Area " + area + "\nOrigin 2:5020/2\nFrom 2:5020/2\nFile " +
                        name + "\n" + desc_lines + "CRC " + CrcOf(data) +
                        "\nPath 2:5020/2 1 Thu Jan 01 00:00:01 1970 UTC\n"
                        "Seenby 2:5020/2\nPw " +
                        pw + "\n");
  }

  ZamRun Toss() {
    // kConfig has no StatusLog line, so the log gets its name from the -l option.
    ZamRun run = tree_.Run({"-lzam.log"});
    log_ = tree_.LogLines("zam.log");
    return run;
  }

  std::vector<StoredMessage> Messages(const char* rel, uint16_t type) {
    // The type must fit the area's line in kConfig: Squish with the echo bit for ANNOUNCE,
    // kAreaTypeMsg for the three areas that have a path alone.
    return ReadStoredMessages(tree_.Path(rel), type);
  }

  NodeTree tree_;
  std::vector<LogLine> log_;
};

// A base the library cannot open ends the run with 251 and the library's
// error text, the same on the screen and in the log (no control character
// of the text shown as '?').
TEST_F(AnnounceE2eTest, DamagedBaseEndsTheRunWithTheLibraryErrorText) {
  // Both files of the Squish base exist, but 300 letters x make no valid base header, so it is the
  // opening that fails and not the search for the files.
  tree_.Write("mail/announce.sqd", std::string(300, 'x'));
  tree_.Write("mail/announce.sqi", "");
  Receive("GOOD.ZIP", "TEST", "Desc A good file\n");
  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 251) << run.out;
  EXPECT_THAT(run.out, HasSubstr("\nMSGAPI Error: Corrupted file !\n"));
  EXPECT_THAT(log_, Contains(LogLine{'!', "MSGAPI Error: Corrupted file !"}));
  for (const LogLine& line : log_) {
    EXPECT_THAT(line.text, Not(HasSubstr("?"))) << line.text;
  }
}

TEST_F(AnnounceE2eTest, TossIsAnnouncedInEchomailBadAndDefaultAreas) {
  // One file for each route: the first is accepted into an announced area, the second is refused
  // for its password, and the third is accepted into an area that falls to <DEF>.
  Receive("GOOD.ZIP", "TEST", "Desc A good file\n");
  Receive("WRONG.ZIP", "TEST", "Desc Sent with a wrong password\n", "Bad");
  Receive("ELSE.ZIP", "OTHER", "Desc A file nobody announces\n");
  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 0) << run.out;

  auto echo = Messages("mail/announce", kAreaTypeSquish | kAreaTypeEcho);
  // The ASSERT form leaves the test here when the count is wrong, as echo[0] below would be out of
  // range on an empty vector.
  ASSERT_THAT(echo, SizeIs(1));
  EXPECT_EQ(echo[0].subject, "New files in TEST");
  EXPECT_EQ(echo[0].from, "ZAM");
  EXPECT_EQ(echo[0].to, "All");
  EXPECT_EQ(echo[0].orig, (FidoAddress{2, 5020, 1, 0}));
  EXPECT_EQ(echo[0].attr & kMsgLocal, kMsgLocal);
  EXPECT_THAT(echo[0].control, StartsWith("\x01MSGID: 2:5020/1.0 "));
  EXPECT_EQ(echo[0].text,
            "\rGOOD.ZIP          19  Area: TEST      Origin: 2:5020/2.0\r"
            "    A good file\r\r" +
                std::string(kTear));
  // Only the echomail area's tag goes to the echo-toss log.
  EXPECT_EQ(tree_.Read("echotoss.log"), "ANNOUNCE" + std::string(kHostLineEnd));

  auto local = Messages("mail/local", kAreaTypeMsg);
  ASSERT_THAT(local, SizeIs(1));
  EXPECT_EQ(local[0].subject, "Latest Uploads");
  EXPECT_EQ(local[0].text, echo[0].text);

  auto bad = Messages("mail/bad", kAreaTypeMsg);
  ASSERT_THAT(bad, SizeIs(1));
  EXPECT_EQ(bad[0].subject, "Refused files");
  // The reason for the refusal stands where the description would be; the Desc line sent with
  // WRONG.ZIP does not appear.
  EXPECT_EQ(bad[0].text,
            "\rWRONG.ZIP         20  Area: TEST      Origin: 2:5020/2.0\r"
            "Password Mismatch\r\r" +
                std::string(kTear));

  auto def = Messages("mail/def", kAreaTypeMsg);
  ASSERT_THAT(def, SizeIs(1));
  EXPECT_EQ(def[0].text,
            "\rELSE.ZIP          19  Area: OTHER     Origin: 2:5020/2.0\r"
            "    A file nobody announces\r\r" +
                std::string(kTear));

  // The log names an area by its tag when it has one and otherwise by its path, with a closing
  // slash that kConfig does not write.
  for (const char* area :
       {"ANNOUNCE", "mail/local/", "mail/bad/", "mail/def/"}) {
    EXPECT_THAT(log_,
                Contains(LogLine{':', std::string("Announcing in ") + area}));
  }
}

TEST_F(AnnounceE2eTest, LongAnnouncementIsSplitIntoNumberedParts) {
  // Each file brings five description lines of 70 characters, so 40 files carry 14000 characters
  // of description. That is more than one message of 8192 can hold.
  const std::string line(70, 'd');
  for (int i = 0; i < 40; ++i) {
    Receive("F" + std::to_string(i) + ".ZIP", "TEST",
            "Desc " + line + "\nLdesc " + line + "\nLdesc " + line +
                "\nLdesc " + line + "\nLdesc " + line + "\n");
  }
  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  auto parts = Messages("mail/local", kAreaTypeMsg);
  ASSERT_GE(parts.size(), 2u);
  int entries = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parts[i].subject,
              "Latest Uploads (Part #" + std::to_string(i + 1) + ")");
    EXPECT_LE(parts[i].text.size(), 8192u);
    EXPECT_THAT(parts[i].text, EndsWith(kTear));
    // The ++p steps past a hit so that it is not counted twice. The descriptions are all d, so
    // ".ZIP " can come from the entry lines alone, and a total of 40 shows that no entry was lost
    // or repeated at a split.
    for (size_t p = 0;
         (p = parts[i].text.find(".ZIP ", p)) != std::string::npos; ++p) {
      ++entries;
    }
  }
  EXPECT_EQ(entries, 40);
  // One echo-toss log line for the area however many parts it took.
  EXPECT_EQ(tree_.Read("echotoss.log"), "ANNOUNCE" + std::string(kHostLineEnd));
}

TEST_F(AnnounceE2eTest, RunWithoutNewFilesWritesNoMessage) {
  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_EQ(tree_.List("mail"), std::vector<std::string>{});
  EXPECT_FALSE(tree_.Exists("echotoss.log"));
}

TEST_F(AnnounceE2eTest, PrefixTooLongForMsgSizeEndsTheRunWith10) {
  tree_.Write("zam.cfg", std::string("Prefix prefix.txt\n") + kConfig);
  // One byte more than the MsgSize of 8192 in kConfig.
  tree_.Write("prefix.txt", std::string(8193, 'p'));
  Receive("GOOD.ZIP", "TEST", "Desc A good file\n");
  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 10) << run.out;
  EXPECT_THAT(log_, Contains(LogLine{'!', "prefix.txt too long"}));
  EXPECT_THAT(log_, Contains(LogLine{'+', "End, ZAM NT 2.34"}));
}

// The netmail scan of FileFix, two runs over a real Squish netmail area on
// disk: each visits only what arrived since the one before.
TEST(NetmailScanE2eTest, EachRunVisitsOnlyNewMessages) {
  NodeTree tree;
  const std::string area = tree.Path("netmail");
  // ASSERT_NE returns without a value, so the lambda must return void. A failure leaves the
  // lambda, not the test.
  auto store = [&](const char* subject) {
    StoredMessage m;
    m.from = "Link";
    m.to = "FileFix";
    m.subject = subject;
    m.orig = {2, 5020, 2, 0};
    m.dest = {2, 5020, 1, 0};
    m.attr = kMsgLocal;
    m.text = "%LIST\r";
    ASSERT_NE(StoreMessage(area, kAreaTypeSquish, m), 0u);
  };
  auto run = [&]() {
    std::vector<std::string> seen;
    // A new scanner for each run: what was already visited can be known only from the disk.
    NetmailScanner scanner;
    EXPECT_NE(scanner.Open(area, kAreaTypeSquish, 2, "ZAM"), nullptr);
    XMsg header;
    while (scanner.Next(&header, true) != 0) {
      seen.emplace_back(FieldText(header.subject));
    }
    EXPECT_EQ(scanner.Close(), ScanCloseResult::kOk);
    return seen;
  };
  store("first");
  store("second");
  EXPECT_THAT(run(), ElementsAre("first", "second"));
  // The extension is the "ZAM" handed to Open.
  EXPECT_EQ(tree.Read("netmail.ZAM").size(), 4u);
  store("third");
  EXPECT_THAT(run(), ElementsAre("third"));
  // The second run must move the position on as well, or "third" would turn up again here.
  EXPECT_THAT(run(), IsEmpty());
}

}  // namespace
}  // namespace zam::testing
