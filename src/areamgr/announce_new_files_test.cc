/*
 * Builds announce areas and new-file records, runs AnnounceNewFiles against a fake host and reads
 * the stored messages back, so the text compared is the text as written, tear line included.
 * AddArea and AddFile fill the fixture's config_ and files_, which Announce passes on together
 * with serial_. The order of those calls matters: areas are walked, and entries listed, in the
 * order they were added. Screen output is compared as well where it shows which areas were started
 * or where a run stopped.
 */
#include "areamgr/announce_new_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "msg/msg_serial.h"
#include "msg/testing/stored_messages.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::ReadStoredMessages;
using ::testing::SizeIs;
using testing::StoredMessage;

constexpr uint16_t kSquishEcho = kAreaTypeSquish | kAreaTypeEcho;
constexpr char kTearOrigin[] = "\r--- ZAM NT 2.34+\r";

class AnnounceNewFilesTest : public ::testing::Test {
 protected:
  // The areas lie below this directory; one whose directory is missing cannot be opened, which the
  // last test relies on.
  void SetUp() override { host_.MakeDirs("C:\\MAIL"); }

  // An announce area with its Announce masks; a Squish echomail area when
  // a tag is given, else a *.MSG area at C:\MAIL\<name>.
  AnnounceArea& AddArea(const std::string& name, std::vector<std::string> masks,
                        bool tagged = true) {
    AnnounceArea a;
    if (tagged) {
      a.tag = name;
      a.path = "C:\\MAIL\\" + name;
      a.type = kSquishEcho;
    } else {
      // The trailing backslash makes this a directory path, while a Squish path is a base name
      // that gets extensions such as .SQD. Messages therefore has to compare both forms.
      a.path = "C:\\MAIL\\" + name + "\\";
      a.type = kAreaTypeMsg;
      host_.MakeDirs(*a.path);
    }
    a.from_node = {2, 5020, 1, 0};
    a.to_node = {2, 5020, 1, 0};
    a.from_name = "ZAM";
    a.to_name = "All";
    a.subject = "New files";
    a.announce_masks = std::move(masks);
    config_.announce_areas.push_back(std::move(a));
    // The tests change the returned element before they add another area, so they do not depend on
    // references surviving a later push_back. The same holds for AddFile.
    return config_.announce_areas.back();
  }

  NewFileRec& AddFile(const std::string& name, const std::string& tag,
                      TicStatus status = TicStatus::kAccepted,
                      uint8_t flags = 0) {
    NewFileRec f;
    f.file_name = name;
    f.area_tag = tag;
    f.size = 12345;
    f.origin = {2, 5020, 9, 0};
    f.description = "    A file named " + name;
    f.status = status;
    f.flags = flags;
    files_.push_back(std::move(f));
    return files_.back();
  }

  RunStatus Announce() { return AnnounceNewFiles(&files_, &config_, &serial_); }

  std::vector<StoredMessage> Messages(const std::string& name) {
    for (const AnnounceArea& a : config_.announce_areas) {
      if (a.path == "C:\\MAIL\\" + name) {
        return ReadStoredMessages(*a.path, a.type);
      }
      if (a.path == "C:\\MAIL\\" + name + "\\") {
        return ReadStoredMessages(*a.path, a.type);
      }
    }
    ADD_FAILURE() << "no area " << name;
    return {};
  }

  // The text of the one message written into area `name`.
  std::string Text(const std::string& name) {
    // EXPECT is used because ASSERT cannot return from a function with a result; the test for an
    // empty list then keeps messages[0] from being read when nothing was written.
    auto messages = Messages(name);
    EXPECT_THAT(messages, SizeIs(1)) << name;
    return messages.empty() ? "" : messages[0].text;
  }

  // Has to stand before scoped_, which takes its address: members are built in this order and
  // destroyed in reverse, so the host outlives its registration.
  FakeHost host_;
  ScopedHost scoped_{&host_};
  Config config_;
  NewFileList files_;
  MsgSerial serial_;
};

TEST_F(AnnounceNewFilesTest, EmptyListWritesNothingAndOpensNothing) {
  // These masks would take accepted, failed and leftover files alike, so the silence comes from
  // the empty list: an area is started by its first entry, not by the walk over the areas.
  AddArea("FILES", {"*", "<BAD>", "<DEF>"});
  ASSERT_TRUE(
      config_.echo_toss_log.ParseStatement("EchoTossLog C:\\ZAM\\E.LOG"));
  const auto before = host_.ListAll();
  ASSERT_FALSE(Announce().stopped());
  EXPECT_EQ(host_.ListAll(), before);
  EXPECT_EQ(host_.stdout_text(), "");
}

TEST_F(AnnounceNewFilesTest, EntryLayout) {
  AddArea("FILES", {"FOO"});
  AddFile("FOO.ZIP", "FOO");
  ASSERT_FALSE(Announce().stopped());
  // The name is padded to 12 columns and the size set right in 7, so FOO.ZIP is followed by 5 + 1
  // + 2 = 8 blanks before 12345. The tag is padded to 8, and two more blanks follow it.
  EXPECT_EQ(Text("FILES"),
            "\rFOO.ZIP        12345  Area: FOO       Origin: 2:5020/9.0\r"
            "    A file named FOO.ZIP\r\r" +
                std::string(kTearOrigin));
  EXPECT_EQ(host_.stdout_text(), "Announcing in FILES\n");
  EXPECT_EQ(files_.front().flags & kNewFileAnnounced, kNewFileAnnounced);
}

// One list runs past six kinds of area. PW.ZIP was not placed and shows up only under "<BAD>",
// whereas PWOK.ZIP was placed with a status other than kAccepted and so appears both in the
// ordinary areas and under "<BAD>".
TEST_F(AnnounceNewFilesTest, WhichAreasListWhichFiles) {
  AddArea("ALL", {"*"});
  AddArea("FOOS", {"FOO*"});
  AnnounceArea& no_bar = AddArea("NOBAR", {"*"});
  no_bar.no_announce_masks = {"BAR"};
  AddArea("THRU", {"<THRU>"});
  AddArea("BAD", {"<BAD>"});
  AddArea("DEF", {"<DEF>"});
  AddFile("ONE.ZIP", "FOOAREA");
  AddFile("TWO.ZIP", "BAR");
  AddFile("PW.ZIP", "FOOAREA", TicStatus::kPasswordMismatch);
  AddFile("PWOK.ZIP", "FOOAREA", TicStatus::kPasswordMismatchProceeding);
  AddFile("PASS.ZIP", "OTHER", TicStatus::kAccepted, kNewFilePassthru);
  // kNewFileNotAnnounced keeps the file out of the first pass, so it never gets kNewFileAnnounced
  // and the "<DEF>" pass picks it up. The single-destination flag then turns "Origin" into "Sent
  // to" with this address.
  AddFile("HOLD.ZIP", "FOOAREA", TicStatus::kAccepted,
          kNewFileNotAnnounced | kNewFileSingleDestination)
      .destination = {2, 5020, 77, 0};
  ASSERT_FALSE(Announce().stopped());

  auto names = [&](const std::string& area) {
    std::vector<std::string> out;
    const std::string text = Text(area);
    for (const char* name :
         {"ONE.ZIP", "TWO.ZIP", "PW.ZIP", "PWOK.ZIP", "PASS.ZIP", "HOLD.ZIP"}) {
      // The carriage return before the name and the blank after it match the entry line alone; in
      // the description the name follows a blank and ends at a carriage return.
      if (text.find(std::string("\r") + name + " ") != std::string::npos) {
        out.push_back(name);
      }
    }
    return out;
  };
  EXPECT_THAT(names("ALL"),
              ElementsAre("ONE.ZIP", "TWO.ZIP", "PWOK.ZIP", "PASS.ZIP"));
  EXPECT_THAT(names("FOOS"), ElementsAre("ONE.ZIP", "PWOK.ZIP"));
  EXPECT_THAT(names("NOBAR"), ElementsAre("ONE.ZIP", "PWOK.ZIP", "PASS.ZIP"));
  EXPECT_THAT(names("THRU"), ElementsAre("PASS.ZIP"));
  EXPECT_THAT(names("BAD"), ElementsAre("PW.ZIP", "PWOK.ZIP"));
  // Only the file sent to a single node was taken by no area.
  EXPECT_THAT(names("DEF"), ElementsAre("HOLD.ZIP"));
  EXPECT_THAT(Text("DEF"),
              HasSubstr("\rHOLD.ZIP       12345  Area: FOOAREA   Sent to: "
                        "2:5020/77.0\r    A file named HOLD.ZIP\r\r"));
  EXPECT_THAT(Text("BAD"),
              HasSubstr("\rPW.ZIP         12345  Area: FOOAREA   Origin: "
                        "2:5020/9.0\rPassword Mismatch\r\r"));
  EXPECT_THAT(Text("BAD"), HasSubstr("Origin: 2:5020/9.0\rPassword Mismatch, "
                                     "proceeding\r\r"));
}

TEST_F(AnnounceNewFilesTest, UntakenFilesGoToDefault) {
  AddArea("FOOS", {"FOO"});
  AddArea("DEF", {"<DEF>"});
  AddFile("A.ZIP", "FOO");
  AddFile("B.ZIP", "ELSE");
  // Not placed, and no area takes "<BAD>", so this file is listed nowhere; comparing the whole
  // text of DEF proves it.
  AddFile("C.ZIP", "ELSE", TicStatus::kCrcError);
  ASSERT_FALSE(Announce().stopped());
  EXPECT_EQ(Text("DEF"),
            "\rB.ZIP          12345  Area: ELSE      Origin: 2:5020/9.0\r"
            "    A file named B.ZIP\r\r" +
                std::string(kTearOrigin));
}

// The layout depends on the status: a bad TIC shows just its name, a missing file has "Missing" in
// place of the size and keeps its description, a created area keeps its description under a full
// entry line, and other failures show the status text instead.
TEST_F(AnnounceNewFilesTest, BadEntriesByStatus) {
  AddArea("BAD", {"<BAD>"});
  AddFile("X.TIC", "", TicStatus::kBadTicFile);
  AddFile("GONE.ZIP", "FOO", TicStatus::kMissingFile);
  NewFileRec& note = AddFile("", "NEWAREA", TicStatus::kAreaCreatedNote);
  note.size = 0;
  note.description = "Area NEWAREA Created by 2:5020/9";
  // A negative size means unknown and is printed as 0.
  AddFile("BIG.ZIP", "FOO", TicStatus::kUnknownArea).size = -1;
  ASSERT_FALSE(Announce().stopped());
  EXPECT_EQ(Text("BAD"),
            "\rX.TIC       \rBad Tic File\r\r"
            "\rGONE.ZIP     Missing  Area: FOO       Origin: 2:5020/9.0\r"
            "    A file named GONE.ZIP\r\r"
            "\r                   0  Area: NEWAREA   Origin: 2:5020/9.0\r"
            "Area NEWAREA Created by 2:5020/9\r\r"
            "\rBIG.ZIP            0  Area: FOO       Origin: 2:5020/9.0\r"
            "Unknown Area\r\r" +
                std::string(kTearOrigin));
}

TEST_F(AnnounceNewFilesTest, LongAnnouncementIsSplitIntoNumberedParts) {
  config_.msg_size = 8192;
  AddArea("FILES", {"*"});
  AddArea("SHORT", {"ONE"});
  for (int i = 0; i < 40; ++i) {
    // An entry takes 58 + 300 + 2 = 360 bytes. A part is closed once body + 18 + 300 + 600 reaches
    // 8192, so 20 entries (7200) still admit another and 21 (7560) do not: the first part holds 21
    // files, the second the other 19 and SOLO.ZIP.
    AddFile("F" + std::to_string(i) + ".ZIP", "MANY").description =
        std::string(300, 'd');
  }
  AddFile("SOLO.ZIP", "ONE");
  ASSERT_FALSE(Announce().stopped());
  auto parts = Messages("FILES");
  ASSERT_GE(parts.size(), 2u);
  size_t entries = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parts[i].subject,
              "New files (Part #" + std::to_string(i + 1) + ")");
    EXPECT_LE(parts[i].text.size(), 8192u);
    // Every part carries the tear line, not just the last.
    EXPECT_THAT(parts[i].text, ::testing::EndsWith(kTearOrigin));
    for (size_t p = 0;
         (p = parts[i].text.find(".ZIP ", p)) != std::string::npos; ++p) {
      ++entries;
    }
  }
  // The mask "*" takes SOLO.ZIP too, hence 40 + 1.
  EXPECT_EQ(entries, 41u);
  EXPECT_NE(parts[0].control, parts[1].control);
  auto single = Messages("SHORT");
  ASSERT_THAT(single, SizeIs(1));
  // A message that was never split has its part number reset to 0 before writing, which leaves the
  // subject bare.
  EXPECT_EQ(single[0].subject, "New files");
}

TEST_F(AnnounceNewFilesTest, HighAsciiIsReplacedUnlessAllowed) {
  AddArea("PLAIN", {"*"});
  AddArea("HIGH", {"*"}).high_ascii = 1;
  // 0x82 is entry 2 of the replacement table, an 'e'; 0xFF has no entry there and becomes 0x7F.
  AddFile("A.ZIP", "X").description = "    caf\x82 \xFF";
  ASSERT_FALSE(Announce().stopped());
  EXPECT_THAT(Text("PLAIN"), HasSubstr("    cafe \x7F\r\r"));
  EXPECT_THAT(Text("HIGH"), HasSubstr("    caf\x82 \xFF\r\r"));
}

TEST_F(AnnounceNewFilesTest, ControlCharactersFromTheTicCannotForgeLines) {
  AddArea("FILES", {"*"});
  AddFile(std::string("EVIL\r\x01Z.ZIP"), "X").description =
      std::string("    one") + '\0' + "two\r\x01MSGID: 1:1/1 1";
  ASSERT_FALSE(Announce().stopped());
  const std::string text = Text("FILES");
  EXPECT_THAT(text, HasSubstr("\rEVIL??Z.ZIP "));
  EXPECT_THAT(text, HasSubstr("    one?two\r?MSGID: 1:1/1 1\r\r"));
  EXPECT_THAT(text, ::testing::EndsWith(kTearOrigin));
}

TEST_F(AnnounceNewFilesTest, OverlongEntryLineIsCutToItsRoom) {
  config_.msg_size = 8192;
  AddArea("FILES", {"*"});
  for (int i = 0; i < 12; ++i) {
    // The name alone overflows the 600 bytes of an entry line, so the number, size and area behind
    // it are cut off. The line keeps 599 characters, the leading carriage return and 598 of the
    // name, and ends with a new carriage return.
    AddFile(std::string(1000, 'n') + std::to_string(i), "X").description =
        std::string(500, 'd');
  }
  ASSERT_FALSE(Announce().stopped());
  auto parts = Messages("FILES");
  ASSERT_GE(parts.size(), 2u);
  for (const StoredMessage& part : parts) {
    EXPECT_LE(part.text.size(), 8192u);
    EXPECT_THAT(part.text, HasSubstr(std::string(599 - 1, 'n') + "\r" +
                                     std::string(500, 'd') + "\r\r"));
  }
}

TEST_F(AnnounceNewFilesTest, EchomailTagsGoToTheEchoTossLog) {
  host_.MakeDirs("C:\\ZAM");
  ASSERT_TRUE(
      config_.echo_toss_log.ParseStatement("EchoTossLog C:\\ZAM\\E.LOG"));
  AddArea("FILES", {"*"});
  AddArea("LOCAL", {"*"}, /*tagged=*/false);
  AnnounceArea& netmail = AddArea("NETANN", {"*"});
  netmail.type = kAreaTypeSquish;  // tagged, but no echomail area
  AddArea("UNUSED", {"NOTHING"});
  AddFile("A.ZIP", "X");
  ASSERT_FALSE(Announce().stopped());
  // Closed first, so that the comparison sees the finished file.
  ASSERT_TRUE(config_.echo_toss_log.CloseStream());
  EXPECT_EQ(host_.ReadFile("C:\\ZAM\\E.LOG"), "FILES\r\n");
  EXPECT_EQ(host_.stdout_text(),
            "Announcing in FILES\nAnnouncing in C:\\MAIL\\LOCAL\\\n"
            "Announcing in NETANN\n");
  EXPECT_FALSE(host_.Exists("C:\\MAIL\\UNUSED.SQD"));
  // A failed write of the log is reported and the announcement written.
  host_.ClearOutput();
  // Fails a single open; the area's start logs the error and goes on.
  host_.FailOpen("E.LOG", IoError::kAccessDenied, 1);
  ASSERT_FALSE(Announce().stopped());
  EXPECT_THAT(host_.stdout_text(), HasSubstr("Error writing to EchoTossLog\n"));
  // The record is already marked announced from the first run, but the first pass does not look at
  // that mark, so a second message is written.
  EXPECT_THAT(Messages("FILES"), SizeIs(2));
}

TEST_F(AnnounceNewFilesTest, PrefixAndSuffixLimitsOfMsgSize) {
  config_.msg_size = 8192;
  // The suffix is the tear line alone (18 bytes): 3477 bytes of prefix
  // make the 3495 that MsgSize 8192 allows.
  for (const size_t prefix : {3477u, 3478u}) {
    SCOPED_TRACE(prefix);
    // A fresh host for each size keeps the FILES.SQD of the accepted case from being found in the
    // refused one. AddArea is usable here because a tagged area does not touch host_.
    FakeHost host;
    ScopedHost scoped(&host);
    host.MakeDirs("C:\\MAIL");
    host.WriteFile("C:\\ZAM\\PRE.TXT", std::string(prefix - 1, 'p') + "\n");
    config_.announce_areas.clear();
    AddArea("FILES", {"*"}).prefix_file = "C:\\ZAM\\PRE.TXT";
    files_.clear();
    AddFile("A.ZIP", "X");
    RunStatus status = Announce();
    // An entry needs 4096 + 600 = 4696 bytes of room: 3495 + 4696 = 8191 is below 8192, while one
    // byte more reaches it and is refused before the area is opened.
    if (prefix == 3477u) {
      EXPECT_FALSE(status.stopped());
      EXPECT_TRUE(host.Exists("C:\\MAIL\\FILES.SQD"));
    } else {
      ASSERT_TRUE(status.stopped());
      EXPECT_EQ(status.code(), ExitCode::kMessageTooLong);
      EXPECT_THAT(
          host.stdout_text(),
          HasSubstr("Prefix or Suffix too long for current MsgSize !\n"));
      EXPECT_FALSE(host.Exists("C:\\MAIL\\FILES.SQD"));
    }
  }
}

TEST_F(AnnounceNewFilesTest, AreaThatCannotBeOpenedEndsTheRun) {
  AnnounceArea& area = AddArea("FILES", {"*"});
  area.path = "C:\\NO\\SUCH\\DIR\\FILES";
  AddArea("LATER", {"*"});
  AddFile("A.ZIP", "X");
  RunStatus status = Announce();
  ASSERT_TRUE(status.stopped());
  EXPECT_EQ(status.code(), ExitCode::kMsgApiError);
  // The area is named before it is opened, so the line appears even though opening fails; LATER is
  // never reached.
  EXPECT_EQ(host_.stdout_text(),
            "Announcing in FILES\nMSGAPI Error: File/Message not found !\n");
  EXPECT_FALSE(host_.Exists("C:\\MAIL\\LATER.SQD"));
}

}  // namespace
}  // namespace zam
