// FileFix as a sysop's links meet it: requests stored in real netmail areas
// on disk, the real zam run over them, and the replies, the rewritten area
// configuration, the forwarded-request file and the log checked afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msg/testing/stored_messages.h"
#include "msgapi/area_type.h"
#include "msgapi/xmsg.h"
#include "support/node_tree.h"

namespace zam::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The levels decide most results below. Link 2:5020/2 has level 10: enough for bone1.na (0), too
// little for bone2.na (50), for PRIV.* (100) and for the area HIGH (100). Its C shows up as the
// crash attribute on its reports. The text "Secret N C 10" is also searched for and replaced by a
// later test, so the two must be changed together.
constexpr char kConfig[] =
    "Address 2:5020/1\n"
    "Address 2:5020/1.5\n"
    "OutBound outbound\n"
    "TicHold tichold\n"
    "MsgSize 8192\n"
    "AutoLink FileFix AreaMgr\n"
    "NetMail netmail -$\n"
    "HelpFile filefix.hlp\n"
    "ProtArea PRIV.* 100\n"
    "ProtArea * 0\n"
    "FileBone bone1.na \"Zam Sysop\" Raid 2:5020/9 0 BONE_\n"
    "FileBone bone2.na Sysop FileMgr 2:5020/8 50\n"
    "FileLink 2:5020/2 Secret N C 10\n"
    "FileLink 2:5020/9 UpPw N\n"
    "FileLink 2:5020/8 Up8 N\n";

// The area lines as the rewrite lays them out, so that only changes show.
constexpr char kAreas[] =
    "; the areas\n"
    "FileArea TEST   areas\\test\\  * 2:5020/9\n"
    "FileArea OTHER  areas\\other\\ O #2:5020/1.5 2:5020/2\n"
    "FileArea PRIV.A areas\\priv\\  *\n";

// TEST is carried by this node too, so it must be left out of the list of other areas. The flag
// column returns in the replies: "!" is shown as "A O" and ".*" as "S *".
constexpr char kBone1[] =
    "% FileBone list one\r\n"
    "Area TEST   0   !  Test files\r\n"
    "Area BONE1  0   !  First backbone area\r\n"
    "Area BONE2  0   .* Second backbone area\r\n"
    "Area HIGH   100 !  Needs level 100\r\n";
// The area itself asks for level 0; what stops link 2:5020/2 from having it forwarded is the 50 on
// the FileBone line for this list.
constexpr char kBone2[] = "Area UPPER8 0 ! From the other uplink\n";

constexpr char kHelp[] = "Line one\nLine two\nLine three\n";

// Netmail replies end without the origin line that announcements carry.
constexpr char kTear[] = "\r--- ZAM NT 2.34+\r";

// Tests store requests first, then run the program, then read the same area again, where the
// replies follow the requests. Expected positions in Messages() therefore depend on how many
// requests were stored and on whether the run deletes them.
class FileFixE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The statements come first and the area lines last, so a test can check that a rewrite left
    // kConfig byte for byte as it was and changed the lines after it.
    tree_.Write("zam.cfg", std::string(kConfig) + kAreas);
    tree_.Write("bone1.na", kBone1);
    tree_.Write("bone2.na", kBone2);
    tree_.Write("filefix.hlp", kHelp);
    for (const char* dir :
         {"outbound", "tichold", "areas/test", "areas/other", "areas/priv"}) {
      tree_.MakeDir(dir);
    }
  }

  // A request from 2:5020/2 to FileFix at 2:5020/1.
  StoredMessage Request(const std::string& subject, const std::string& text) {
    StoredMessage m;
    m.from = "Link Two";
    // Lower case on purpose: the AutoLink line says FileFix, and the request must be recognised
    // all the same.
    m.to = "filefix";
    m.subject = subject;
    m.orig = {2, 5020, 2, 0};
    m.dest = {2, 5020, 1, 0};
    m.text = text;
    return m;
  }

  void Store(const StoredMessage& m, const char* area = "netmail",
             uint16_t type = kAreaTypeSquish) {
    // Uses ASSERT, which is why Store returns void. A failed write ends Store but not the calling
    // test, whose own count of messages then fails.
    ASSERT_NE(StoreMessage(tree_.Path(area), type, m), 0u);
  }

  std::vector<StoredMessage> Messages(const char* area = "netmail",
                                      uint16_t type = kAreaTypeSquish) {
    return ReadStoredMessages(tree_.Path(area), type);
  }

  ZamRun Run(std::vector<std::string> args = {}) {
    // The vector is a copy, so adding the log option in front leaves the caller's arguments alone.
    args.insert(args.begin(), "-lzam.log");
    return tree_.Run(args);
  }

  std::vector<LogLine> Log() { return tree_.LogLines("zam.log"); }

  NodeTree tree_;
};

TEST_F(FileFixE2eTest, RequestLinksUnlinksForwardsAndAnswers) {
  // One request with a word for each kind of answer. The password differs in case from the
  // configured one and still counts. BONE1 has no sign and is taken as an addition, and bone1
  // repeats it in other letters. What follows the tear line must be ignored.
  Store(Request("SECRET -l",
                "+TEST -OTHER %List %FOO BONE1 bone1 HIGH UPPER8 NOSUCH "
                "PRIV.A\r--- tear\rIGNORED\r"));
  ZamRun run = Run();
  // The code is 1 although a request was answered, as in a run that has no files to toss.
  EXPECT_EQ(run.exit_code, 1) << run.out;

  std::vector<StoredMessage> messages = Messages();
  // The request itself, the report, the backbone list and the message to the uplink, in this
  // order; the indexes below rely on it.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_NE(messages[0].attr & kMsgRead, 0u) << "request marked received";

  const StoredMessage& report = messages[1];
  EXPECT_EQ(report.subject, "Action Report");
  EXPECT_EQ(report.from, "Filefix");
  EXPECT_EQ(report.to, "Link Two");
  EXPECT_EQ(report.orig, (FidoAddress{2, 5020, 1, 0}));
  EXPECT_EQ(report.dest, (FidoAddress{2, 5020, 2, 0}));
  // The link's netmail attributes (crash) on the report only.
  EXPECT_EQ(report.attr & 0xFFFF, kMsgPrivate | kMsgLocal | kMsgCrash);
  // Results come in a fixed order, not in that of the request: areas of this node, backbone areas,
  // names not found, then unknown commands. So %FOO is last although it was asked before BONE1,
  // and BONE1 has one line for two requests. The list shows the state after the changes: TEST is
  // linked, OTHER is free, and PRIV.A is left out of the total of 2.
  EXPECT_THAT(report.text,
              StartsWith(" \r\r                    Additions/Deletions\r\r"
                         "Added         * TEST\r"
                         "Deleted       O OTHER\r"
                         "No Access     * PRIV.A\r"
                         "Request Fwd A O BONE1\r"
                         "No Access   A O HIGH\r"
                         "No Fwd Acc  A O UPPER8\r"
                         "Not Found       NOSUCH\r"
                         "Unknown Command %FOO\r"
                         "\r\rAreas Available to 2:5020/2.0 on 2:5020/1.0:\r\r"
                         "+ * TEST                 Test files\r"
                         "  O OTHER                (2:5020/1.5) \r"
                         "\rTotal Linked: 1,  Total Available: 2\r\r"
                         "Note: '+' -> already linked\r"));
  // The second list comes from the -l after the password. OTHER is missing because the deletion
  // was carried out before the list was made.
  EXPECT_THAT(report.text,
              HasSubstr("\r\rAreas Linked to 2:5020/2.0 on 2:5020/1.0:\r\r"
                        "+ * TEST                 Test files\r"
                        "\rTotal Linked: 1,  Total Available: 2\r\r"));
  EXPECT_THAT(report.text, HasSubstr("'I' -> you are send-only\r\r\r\r"));
  EXPECT_THAT(report.text, HasSubstr(kTear));
  EXPECT_THAT(report.text, Not(HasSubstr("IGNORED")));

  const StoredMessage& bone = messages[2];
  EXPECT_EQ(bone.subject, "FileBone Availability");
  EXPECT_EQ(bone.attr & 0xFFFF, kMsgPrivate | kMsgLocal);
  // Three of the five backbone areas are listed. TEST is already carried here and HIGH needs level
  // 100. UPPER8 is shown even though the same run refuses to forward a request for it.
  EXPECT_THAT(bone.text,
              StartsWith(" \rOther Areas Available on the FileBone:\r\r"
                         "A O BONE1                First backbone area\r"
                         "S * BONE2                Second backbone area\r"
                         "A O UPPER8               From the other uplink\r"
                         "\rTotal Listed: 3\r\r"
                         "Note: 'A' -> All File Hubs\r"));

  const StoredMessage& uplink = messages[3];
  // Both names come from the FileBone line of the list that has the area, and the subject is the
  // password on the FileLink line of that uplink.
  EXPECT_EQ(uplink.from, "Zam Sysop");
  EXPECT_EQ(uplink.to, "Raid");
  EXPECT_EQ(uplink.subject, "UpPw");
  EXPECT_EQ(uplink.dest, (FidoAddress{2, 5020, 9, 0}));
  EXPECT_EQ(uplink.attr & 0xFFFF, kMsgPrivate | kMsgLocal);
  // BONE_ is the prefix at the end of the FileBone line, put before the area name.
  EXPECT_THAT(uplink.text, StartsWith("BONE_BONE1\r"));

  // The file holds the plain area name, without the uplink's prefix, and the link that asked.
  EXPECT_EQ(tree_.Read("zam.FWD"), HostLineEnds("BONE1 2:5020/2.0\n"));
  // TEST gains 2:5020/2, and the uplink behind it shrinks from 2:5020/9 to 9 because zone and net
  // are now given by the address before it. OTHER loses 2:5020/2 and keeps its other link.
  EXPECT_EQ(tree_.Read("zam.cfg"),
            std::string(kConfig) +
                "; the areas\n"
                "FileArea TEST   areas\\test\\  * 2:5020/2 9\n"
                "FileArea OTHER  areas\\other\\ O #2:5020/1.5\n"
                "FileArea PRIV.A areas\\priv\\  *\n");

  std::vector<LogLine> log = Log();
  EXPECT_THAT(log, Contains(LogLine{'+', "Scanning Netmail netmail"}));
  EXPECT_THAT(log, Contains(LogLine{':', "Filefix Invoked by 2:5020/2.0"}));
  EXPECT_THAT(log, Contains(LogLine{' ', "Added   TEST"}));
  EXPECT_THAT(log, Contains(LogLine{' ', "Deleted OTHER"}));
  EXPECT_THAT(log, Contains(LogLine{'+', "No access to PRIV.A"}));
  EXPECT_THAT(log, Contains(LogLine{'#', "Request forwarded for BONE1"}));
  // The dupe is bone1, so names are compared without regard to case.
  EXPECT_THAT(log, Contains(LogLine{'#', "Skipping Dupe Req Fwd for BONE1"}));
  EXPECT_THAT(log, Contains(LogLine{' ', "No access to filebone area HIGH"}));
  EXPECT_THAT(log, Contains(LogLine{' ', "No forward access for UPPER8"}));
  EXPECT_THAT(log, Contains(LogLine{':', "Filefix End"}));
  // Both spellings are looked for, the configured one and the one the request used.
  EXPECT_THAT(tree_.Read("zam.log"), Not(HasSubstr("Secret")));
  EXPECT_THAT(tree_.Read("zam.log"), Not(HasSubstr("SECRET")));

  // A second run finds nothing new.
  const std::string config = tree_.Read("zam.cfg");
  // The replies of the first run lie in the very area that is scanned again, so this also shows
  // that they are not taken for requests.
  run = Run();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(Messages().size(), 4u);
  EXPECT_EQ(tree_.Read("zam.cfg"), config);
  EXPECT_EQ(tree_.Read("zam.FWD"), HostLineEnds("BONE1 2:5020/2.0\n"));
}

// The short answers: nothing changes, the request is still disposed of.
TEST_F(FileFixE2eTest, UnknownSenderAndPasswordErrorsInAMsgArea) {
  // Adds a second netmail area in *.MSG format after the Squish one. It goes before the area lines
  // so that these stay at the end of the file.
  tree_.Write("zam.cfg", std::string(kConfig) + "NetMail mail\\\n" + kAreas);
  struct Case {
    const char* name;
    FidoAddress from;
    const char* subject;
    std::string reply;
    LogLine log;
  } cases[] = {
      {"unknown sender",
       {2, 5020, 77, 0},
       "Secret",
       " \rAddress 2:5020/77.0 is not authorized to use Filefix\r\r",
       {'*', "Address 2:5020/77.0 not authorized"}},
      {"no password",
       {2, 5020, 2, 0},
       "",
       " \rYou MUST enter a password in the subject field !\r\r",
       {' ', "2:5020/2.0 with no password"}},
      {"wrong password",
       {2, 5020, 2, 0},
       "Guess -l",
       " \rPassword error !\r\r",
       {'!', "Wrong FileFix password from 2:5020/2.0"}},
  };
  for (const Case& c : cases) {
    // All cases use one tree, so the log is emptied to keep the lines of an earlier case from
    // satisfying the checks of this one.
    tree_.Write("zam.log", "");
    // The Squish area scanned first holds only mail to others.
    StoredMessage other = Request("Secret", "+TEST\r");
    // Password and command are good; the addressee alone makes this message none of FileFix's
    // business.
    other.to = "Somebody";
    Store(other);
    // Both commands would leave traces if they were obeyed, a changed zam.cfg and a list in the
    // reply. The exact comparisons below rule that out.
    StoredMessage m = Request(c.subject, "+TEST %LIST\r");
    m.orig = c.from;
    Store(m, "mail", kAreaTypeMsg);
    // Addressed to FileFix at another system: not ours to answer.
    StoredMessage foreign = Request("Secret", "+TEST\r");
    foreign.dest = {2, 5020, 3, 0};
    Store(foreign, "mail", kAreaTypeMsg);
    ZamRun run = Run();
    EXPECT_EQ(run.exit_code, 1) << c.name;
    std::vector<StoredMessage> messages = Messages("mail", kAreaTypeMsg);
    // Each case adds three messages, the request, the foreign one and the reply, and those of
    // earlier cases remain. The checks therefore count from the end: last is the reply, second to
    // last the foreign message, third to last the request.
    ASSERT_GE(messages.size(), 3u) << c.name;
    const StoredMessage& reply = messages.back();
    EXPECT_EQ(reply.subject, "Action Report") << c.name;
    EXPECT_EQ(reply.dest, c.from) << c.name;
    // The whole text is compared, so a refused sender learns nothing about the areas.
    EXPECT_EQ(reply.text, c.reply + "\r" + kTear) << c.name;
    EXPECT_NE(messages[messages.size() - 3].attr & kMsgRead, 0u) << c.name;
    EXPECT_EQ(messages[messages.size() - 2].attr & kMsgRead, 0u) << c.name;
    EXPECT_THAT(Log(), Contains(c.log)) << c.name;
    EXPECT_THAT(tree_.Read("zam.log"), Not(HasSubstr("Guess"))) << c.name;
    EXPECT_EQ(tree_.Read("zam.cfg"),
              std::string(kConfig) + "NetMail mail\\\n" + kAreas)
        << c.name;
    // Both netmail areas were scanned, in configuration order.
    EXPECT_THAT(Log(), Contains(LogLine{'+', "Scanning Netmail mail\\"}))
        << c.name;
    // A second run leaves the foreign message and answers nothing.
    const size_t count = messages.size();
    // The request is marked as read by now and must not be answered twice; the count would grow if
    // it were.
    EXPECT_EQ(Run().exit_code, 1);
    EXPECT_EQ(Messages("mail", kAreaTypeMsg).size(), count) << c.name;
  }
}

TEST_F(FileFixE2eTest, HelpAndWildcardsWithKillReceived) {
  tree_.Write("zam.cfg", std::string(kConfig) + "KillReceived\n" + kAreas);
  // The three requests are handled in one run and in this order, and each starts from the areas as
  // the one before left them.
  Store(Request("Secret", "%help\r"));
  Store(Request("Secret", "+* -OTHER\r"));
  Store(Request("Secret", "-*\r"));
  ZamRun run = Run();
  EXPECT_EQ(run.exit_code, 1) << run.out;
  std::vector<StoredMessage> messages = Messages();
  // The requests are gone; three reports remain.
  ASSERT_EQ(messages.size(), 3u);
  // The first reply is at index 0 because KillReceived has deleted the requests. The line ends of
  // filefix.hlp have become \r.
  EXPECT_EQ(messages[0].text,
            std::string(" \r\r\r") + std::string(25, ' ') +
                "ZAM FileFix Help\r\rLine one\rLine two\rLine three\r\r\r" +
                kTear);
  // "+*" adds what the link may have and says nothing of the rest (PRIV.A
  // needs level 100, OTHER was linked already).
  EXPECT_EQ(messages[1].text,
            std::string(" \r\r                    Additions/Deletions\r\r") +
                "Added         * TEST\r"
                "Deleted       O OTHER\r"
                "\r\r" +
                kTear);
  // TEST is deleted here only because the request before had added it. OTHER was already unlinked
  // by then, and a wildcard does not report areas that were not linked.
  EXPECT_EQ(messages[2].text,
            std::string(" \r\r                    Additions/Deletions\r\r") +
                "Deleted       * TEST\r"
                "\r\r" +
                kTear);
  // No backbone area was requested by a wildcard.
  EXPECT_FALSE(tree_.Exists("zam.FWD"));
  // Adding and deleting TEST cancel out, so its line is back to what it was; the removal from
  // OTHER is the one lasting change.
  EXPECT_EQ(tree_.Read("zam.cfg"),
            std::string(kConfig) + "KillReceived\n" +
                "; the areas\n"
                "FileArea TEST   areas\\test\\  * 2:5020/9\n"
                "FileArea OTHER  areas\\other\\ O #2:5020/1.5\n"
                "FileArea PRIV.A areas\\priv\\  *\n");
}

// Asking for what already is: "Active" and "Not Active", and the area
// configuration is left alone (not even laid out anew).
TEST_F(FileFixE2eTest, ActiveAndNotActiveChangeNothing) {
  // Laid out unlike kAreas on purpose, with uneven spaces and a comment at the end of a line. Any
  // rewrite would line these up, so equal text at the end proves that the file was not rewritten.
  const std::string config = std::string(kConfig) +
                             "FileArea  TEST areas\\test\\ * 2:5020/9 ; c\n"
                             "FileArea OTHER areas\\other\\ O 2:5020/2\n";
  tree_.Write("zam.cfg", config);
  // "other" without a sign asks for an area the link has, and "-test" gives up one it does not
  // have.
  Store(Request("Secret", "other -test\r"));
  ZamRun run = Run();
  EXPECT_EQ(run.exit_code, 1) << run.out;
  std::vector<StoredMessage> messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].text,
            std::string(" \r\r                    Additions/Deletions\r\r") +
                // In the order of the areas, not of the commands.
                "Not Active    * TEST\r"
                "Active        O OTHER\r"
                "\r\r" +
                kTear);
  EXPECT_EQ(tree_.Read("zam.cfg"), config);
}

TEST_F(FileFixE2eTest, WildcardForwardsWithForwardWildReq) {
  tree_.Write("zam.cfg", std::string(kConfig) + "ForwardWildReq\n" + kAreas);
  // Matches BONE1 and BONE2 but not UPPER8. Without ForwardWildReq a wildcard forwards nothing, as
  // the test before last shows with "+*".
  Store(Request("Secret", "BONE*\r"));
  ZamRun run = Run();
  EXPECT_EQ(run.exit_code, 1) << run.out;
  std::vector<StoredMessage> messages = Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_THAT(messages[1].text, HasSubstr("Request Fwd A O BONE1\r"
                                          "Request Fwd S * BONE2\r\r"));
  // Both areas belong to the same list, so they share one message to its uplink, each with the
  // prefix.
  EXPECT_THAT(messages[2].text, StartsWith("BONE_BONE1\rBONE_BONE2\r"));
  EXPECT_EQ(tree_.Read("zam.FWD"),
            HostLineEnds("BONE1 2:5020/2.0\nBONE2 2:5020/2.0\n"));
}

// Two uplinks get a message each, with their own names and passwords; a
// list whose uplink is no link answers "Req Fwd Err". Asked again in a
// second request, an area is forwarded again.
TEST_F(FileFixE2eTest, RequestsGoToEachListsUplink) {
  std::string config = kConfig;
  // The 13 is the length of "Secret N C 10". Level 60 is above the 50 of bone2.na, so UPPER8 can
  // be forwarded here, unlike in the first test.
  config.replace(config.find("Secret N C 10"), 13, "Secret N C 60");
  // The uplink of this list, 2:5020/66, has no FileLink line, so there is no password to send it a
  // request with.
  tree_.Write("bone3.na", "Area ORPHAN 0 ! No uplink\n");
  tree_.Write("zam.cfg",
              config + "FileBone bone3.na Me Nobody 2:5020/66 0\n" + kAreas);
  // UPPER8 is asked first, yet the replies follow the order of the FileBone lines, with BONE1 from
  // bone1.na ahead of it.
  Store(Request("Secret", "UPPER8 BONE1 ORPHAN\r"));
  Store(Request("Secret", "BONE1\r"));
  ZamRun run = Run();
  EXPECT_EQ(run.exit_code, 1) << run.out;
  std::vector<StoredMessage> messages = Messages();
  // Two requests; then two uplink messages and a report for the first; then a report and one
  // uplink message for the second.
  ASSERT_EQ(messages.size(), 2u + 3u + 2u);
  // A message to an uplink is complete when the next list's uplink is
  // asked: both come before the report here.
  EXPECT_EQ(messages[2].to, "Raid");
  EXPECT_EQ(messages[2].subject, "UpPw");
  EXPECT_THAT(messages[2].text, StartsWith("BONE_BONE1\r\r"));
  EXPECT_EQ(messages[3].to, "FileMgr");
  EXPECT_EQ(messages[3].from, "Sysop");
  EXPECT_EQ(messages[3].subject, "Up8");
  EXPECT_EQ(messages[3].dest, (FidoAddress{2, 5020, 8, 0}));
  // The FileBone line of bone2.na has no prefix, so the name goes out as it is.
  EXPECT_THAT(messages[3].text, StartsWith("UPPER8\r\r"));
  EXPECT_THAT(messages[4].text, HasSubstr("Additions/Deletions\r\r"
                                          "Request Fwd A O BONE1\r"
                                          "Request Fwd A O UPPER8\r"
                                          "Req Fwd Err A O ORPHAN\r\r"));
  // With a single uplink the report comes first and the uplink's message after it, at index 6.
  EXPECT_THAT(messages[5].text, HasSubstr("Request Fwd A O BONE1\r"));
  EXPECT_EQ(messages[6].subject, "UpPw");
  // BONE1 stands here twice, once for each request: duplicates are dropped within a request, not
  // between requests.
  EXPECT_EQ(
      tree_.Read("zam.FWD"),
      HostLineEnds("BONE1 2:5020/2.0\nUPPER8 2:5020/2.0\nBONE1 2:5020/2.0\n"));
  EXPECT_THAT(Log(),
              Contains(LogLine{'!', "Error forwarding request for ORPHAN"}));
}

// A request of any shape is answered: control characters reach neither
// the reply nor the log as they are, a path-like word stays a word, and
// thousands of words give numbered parts.
TEST_F(FileFixE2eTest, HostileRequestTextIsAnsweredSafely) {
  // The escape character comes before the plus sign, so "+TE" is not at the start of its word. The
  // whole word is looked up as a name and comes back with "?" for each control character.
  std::string text = "\x1b[2J+TE\x07ST ..\\..\\zam.cfg %\x01x\r";
  // In FidoNet messages a line that starts with \x01 is control information and not part of the
  // text.
  text += "\x01KLUDGE: -TEST\r";
  // One word of 3000 letters; the reply must show it cut to 1023.
  text += std::string(3000, 'A') + "\r";
  // As many words as MsgSize lets in, ten a line.
  for (int i = 0; i < 2000; ++i) {
    // Words W0 to W9 share the first line: the tenth, where i % 10 is 9, gets \r and the others a
    // space.
    text += "W" + std::to_string(i) + (i % 10 == 9 ? "\r" : " ");
  }
  StoredMessage m = Request("Secret", text);
  // The reply is addressed to this name, so it has to be cleaned as well as the text.
  m.from = "Evil\x1b[1m";
  Store(m);
  ZamRun run = Run();
  EXPECT_EQ(run.exit_code, 1) << run.out;
  std::vector<StoredMessage> messages = Messages();
  ASSERT_GT(messages.size(), 3u);
  std::string replies;
  // Index 0 is the request, which makes the index of each reply equal to its part number.
  for (size_t i = 1; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].subject,
              "Action Report (Part #" + std::to_string(i) + ")");
    // Allows 100 bytes above the MsgSize of 8192 in kConfig.
    EXPECT_LE(messages[i].text.size(), 8192u + 100u);
    replies += messages[i].text;
  }
  EXPECT_THAT(replies, HasSubstr("Not Found       ?[2J+TE?ST\r"));
  EXPECT_THAT(replies, HasSubstr("Not Found       ..\\..\\zam.cfg\r"));
  EXPECT_THAT(replies, HasSubstr("Unknown Command %?x\r"));
  EXPECT_THAT(replies, HasSubstr("Not Found       W500\r"));
  EXPECT_THAT(replies,
              HasSubstr("Not Found       " + std::string(1023, 'A') + "\r"));
  EXPECT_THAT(replies, Not(HasSubstr("Deleted")));
  EXPECT_EQ(messages[1].to, "Evil?[1m");
  for (char c : replies) {
    // Plain char may be signed, and a byte from 0x80 up would then be negative and fail the
    // comparison; the cast prevents that. \r and \x01 are the two control characters allowed.
    EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\r' ||
                c == '\x01')
        << static_cast<int>(c);
  }
  EXPECT_EQ(tree_.Read("zam.cfg"), std::string(kConfig) + kAreas);
  EXPECT_THAT(tree_.Read("zam.log"), Not(HasSubstr("\x1b")));
}

TEST_F(FileFixE2eTest, LongListIsSplitIntoNumberedParts) {
  std::string areas;
  for (int i = 0; i < 400; ++i) {
    // Counting from 1000 gives names of equal length, AREA1000 to AREA1399. No link is on these
    // lines, so all of them belong in the unlinked list.
    areas += "FileArea AREA" + std::to_string(1000 + i) + " areas\\test\\ *\n";
  }
  tree_.Write("zam.cfg", std::string(kConfig) + areas);
  Store(Request("Secret", "%UNLINKED\r"));
  ZamRun run = Run();
  EXPECT_EQ(run.exit_code, 1) << run.out;
  std::vector<StoredMessage> messages = Messages();
  // The request and two parts.
  ASSERT_EQ(messages.size(), 3u);
  size_t entries = 0;
  for (size_t i = 1; i < messages.size(); ++i) {
    const StoredMessage& m = messages[i];
    EXPECT_EQ(m.subject, "Action Report (Part #" + std::to_string(i) + ")");
    EXPECT_LE(m.text.size(), 8192u + 100u);
    // Two spaces before the star mark an area that is not linked. Searching on from at + 1 keeps a
    // hit from being counted again, and the sum over both parts must be 400.
    for (size_t at = m.text.find("  * AREA"); at != std::string::npos;
         at = m.text.find("  * AREA", at + 1)) {
      ++entries;
    }
  }
  EXPECT_EQ(entries, 400u);
  // The totals close the list, so they are looked for in the last part, and they cover the whole
  // list rather than that part.
  EXPECT_THAT(messages.back().text,
              HasSubstr("Total Unlinked: 400,  Total Available: 400"));
}

TEST_F(FileFixE2eTest, NotifyAllOneAndUnknown) {
  struct Case {
    std::vector<std::string> args;
    // For all links the order is that of the FileLink lines: 2, 9, 8. For named links it is that
    // of the arguments, and one argument may hold several addresses: "2:5020/9 2:5020/77" and
    // "2:5020/2" notify 9, then 2.
    std::vector<FidoAddress> notified;
    const char* screen;
  } cases[] = {
      {{"NOTIFY"}, {{2, 5020, 2, 0}, {2, 5020, 9, 0}, {2, 5020, 8, 0}}, ""},
      {{"notify", "all"},
       {{2, 5020, 2, 0}, {2, 5020, 9, 0}, {2, 5020, 8, 0}},
       ""},
      {{"NOTIFY", "2:5020/9 2:5020/77", "2:5020/2"},
       {{2, 5020, 9, 0}, {2, 5020, 2, 0}},
       "2:5020/77.0 is not a defined Link !\n"},
  };
  for (const Case& c : cases) {
    // A tree for each case, as the notices of an earlier case would stay in netmail and upset the
    // count.
    NodeTree tree;
    tree.Write("zam.cfg", std::string(kConfig) + kAreas);
    ZamRun run = tree.Run(c.args);
    // NOTIFY has its own exit code, and an undefined link among the addresses does not change it.
    EXPECT_EQ(run.exit_code, 101) << run.out;
    EXPECT_THAT(run.out, HasSubstr("Notify Done !\n"));
    EXPECT_THAT(run.out, HasSubstr(c.screen));
    std::vector<StoredMessage> messages =
        ReadStoredMessages(tree.Path("netmail"), kAreaTypeSquish);
    ASSERT_EQ(messages.size(), c.notified.size()) << run.out;
    for (size_t i = 0; i < messages.size(); ++i) {
      EXPECT_EQ(messages[i].dest, c.notified[i]);
      EXPECT_EQ(messages[i].from, "ZAM FileFix");
      EXPECT_EQ(messages[i].to, "SysOp");
      EXPECT_EQ(messages[i].subject, "File Link Notification");
    }
  }
  NodeTree tree;
  tree.Write("zam.cfg", std::string(kConfig) + kAreas);
  ASSERT_EQ(tree.Run({"NOTIFY", "2:5020/2", "2:5020/8"}).exit_code, 101);
  std::vector<StoredMessage> messages =
      ReadStoredMessages(tree.Path("netmail"), kAreaTypeSquish);
  ASSERT_EQ(messages.size(), 2u);
  // In kAreas this link is on OTHER alone, so one area is listed. Two are available, TEST and
  // OTHER, since PRIV.A needs level 100.
  EXPECT_EQ(messages[0].text,
            std::string("\r\rAreas Linked to 2:5020/2.0 on 2:5020/1.0:\r\r") +
                "+ O OTHER                (2:5020/1.5) \r"
                "\rTotal Linked: 1,  Total Available: 2\r\r"
                "Note: '+' -> already linked\r"
                "      '*' -> bidirectional link\r"
                "      'O' -> you are receive-only\r"
                "      'I' -> you are send-only\r\r\r" +
                kTear);
  // A link without areas: an empty list.
  EXPECT_THAT(messages[1].text,
              HasSubstr(":\r\r\rTotal Linked: 0,  Total Available: 2\r\r"));
}

}  // namespace
}  // namespace zam::testing
