// Automatic area creation: directory names from hostile and long tags, the
// numbered variants, the link rules, the rewritten configuration read back,
// and the TICs that must not create anything.
#include "tic/new_area.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/read_configuration.h"
#include "tic/testing/toss_fixture.h"
#include "tic/toss_inbound.h"

namespace zam {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(NewAreaDirNameTest, OnlySafeCharactersAndNoDeviceNames) {
  const struct {
    const char* tag;
    const char* name;
  } cases[] = {
      {"LONG.AREA.NAME", "LONG_ARE"},
      {"NODEDIFF", "NODEDIFF"},
      {"..", "__"},
      {"../../etc", "______et"},
      {"C:\\WIN", "C__WIN"},
      {"CON", "CON_"},
      {"nul", "nul_"},
      {"COM1", "COM1_"},
      {"AUX.TXT", "AUX_TXT"},
      {"   ", "___"},
      {"A\"B;C*D", "A_B_C_D"},
      {"\x01\x7F\xE4x", "___x"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(NewAreaDirName(c.tag), c.name);
  }
}

TEST(TagFitsAreaConfigTest, RefusesWhatTheFileCouldNotHold) {
  for (const char* tag : {"A B", "NODEDIFF", "x.y-z!", "\xE4\xF6"}) {
    EXPECT_TRUE(TagFitsAreaConfig(tag)) << tag;
  }
  for (const char* tag :
       {"", "   ", "A\"B", "A;B", "A\tB", "A\rB", "A\nB", "A\x7F"}) {
    EXPECT_FALSE(TagFitsAreaConfig(tag)) << tag;
  }
}

// Uplink 2:5020/10 may create areas below C:\ZAM\NEW\. Links: 2 ("O",
// wants NEW.*), 3 (wants everything, level 5), 4 (no direction, wants
// NEW.*, level 200).
constexpr char kConfig[] =
    "NewAreasPath C:\\ZAM\\NEW\\\n"
    "NewAreasFrom 2:5020/10\n"
    "ProtArea NEW.PROT* 100\n"
    "ProtArea * 0\n"
    "FileLink 2:5020/10 Up *\n"
    "FileLink 2:5020/2 Two O N 0 NEW.*\n"
    "FileLink 2:5020/3 Three * N 5 *\n"
    "FileLink 2:5020/4 Four N N 200 NEW.*\n"
    "FileArea AAA C:\\ZAM\\AREAS\\AAA\\ * 10\n"
    "FileArea ZZZ C:\\ZAM\\AREAS\\ZZZ\\ * 10\n";

class NewAreaTest : public testing::TossFixture {
 protected:
  void SetUp() override { Configure(kConfig); }
  // Tosses a TIC for `file` in `tag` from `from` with password `pw`.
  RunStatus Receive(std::string_view tag, std::string_view from = "2:5020/10",
                    std::string_view pw = "Up",
                    std::string_view file = "F.ZIP") {
    host().WriteFile(std::string(kInbound) + std::string(file), "data");
    host().WriteFile("C:\\ZAM\\IN\\N.TIC",
                     "Area " + std::string(tag) + "\nFrom " +
                         std::string(from) + "\nFile " + std::string(file) +
                         "\nPw " + std::string(pw) + "\n");
    return TossTic(ctx(), &tic_, kInbound, "N.TIC");
  }
  // The configuration file as it is now, read into a fresh Config; the
  // reader's screen output goes to *screen.
  std::unique_ptr<Config> ReadBack(std::string* screen) {
    auto config = std::make_unique<Config>();
    host().ClearOutput();
    EXPECT_FALSE(ReadConfiguration(kConfigPath, config.get()).stopped());
    *screen = host().stdout_text();
    return config;
  }
  std::vector<std::string> AreaOrder() const {
    std::vector<std::string> tags;
    const FileAreaTable& t =
        const_cast<NewAreaTest*>(this)->config().file_areas;
    for (size_t i = 0; i < t.size(); ++i) tags.push_back(t[i].tag);
    return tags;
  }
  std::string LinkWords(const FileAreaRec& area) {
    std::string words;
    for (const AreaLinkEntry& e : area.links) {
      const FileLinkRec& link = config().file_links[e];
      words += std::string(1, DirectionLetter(&e, link, area)) +
               (e.flags != 0 ? "!" : "") + std::to_string(link.address.node) +
               " ";
    }
    return words;
  }
  TicFile tic_;
};

TEST_F(NewAreaTest, CreatedAreaIsPlacedLinkedWrittenAndReadBack) {
  ASSERT_FALSE(Receive("NEW.FILES").stopped());
  EXPECT_FALSE(host().Exists("C:\\ZAM\\IN\\N.BAD"));
  EXPECT_EQ(host().ReadFile("C:\\ZAM\\NEW\\NEW_FILE\\F.ZIP").value_or(""),
            "data");
  EXPECT_EQ(AreaOrder(), (std::vector<std::string>{"AAA", "NEW.FILES", "ZZZ"}));
  const FileAreaRec* area = config().file_areas.FindArea("new.files");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->path, "C:\\ZAM\\NEW\\NEW_FILE\\");
  // Direction "O" without a FileBone entry; the uplink "*" needs nothing
  // explicit; 2 and 4 by their masks, 3 by "*".
  EXPECT_EQ(LinkWords(*area), "O2 *3 O4 *10 ");
  // Sent to every link but the uplink.
  EXPECT_TRUE(host().Exists("C:\\ZAM\\OUT\\139C0002.FLO"));
  EXPECT_FALSE(host().Exists("C:\\ZAM\\OUT\\139C000A.FLO"));
  // The note of the creation follows the TIC's record.
  ASSERT_EQ(new_files().size(), 2u);
  EXPECT_NE(new_files().front().flags & kNewFileAreaCreated, 0);
  EXPECT_EQ(new_files().back().status, TicStatus::kAreaCreatedNote);
  EXPECT_EQ(new_files().back().description,
            "Area NEW.FILES Created by 2:5020/10.0");

  std::string screen;
  auto again = ReadBack(&screen);
  EXPECT_EQ(screen, "");
  const FileAreaRec* read = again->file_areas.FindArea("NEW.FILES");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->path, area->path);
  EXPECT_EQ(read->links.size(), 4u);
  EXPECT_EQ(again->file_areas.size(), 3u);

  // A later TIC of the run finds it; the same tag makes no new directory.
  ASSERT_FALSE(Receive("NEW.FILES", "2:5020/10", "Up", "G.ZIP").stopped());
  EXPECT_TRUE(host().Exists("C:\\ZAM\\NEW\\NEW_FILE\\G.ZIP"));
  EXPECT_FALSE(host().Exists("C:\\ZAM\\NEW\\NEW_FILE.000"));
}

TEST_F(NewAreaTest, ProtAreaKeepsALinkOut) {
  ASSERT_FALSE(Receive("NEW.PROTECTED").stopped());
  const FileAreaRec* area = config().file_areas.FindArea("NEW.PROTECTED");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(LinkWords(*area), "O4 *10 ") << "2 and 3 lack level 100";
}

TEST_F(NewAreaTest, NumberedDirectoriesWhenTheNameIsTaken) {
  host().MakeDirs("C:\\ZAM\\NEW\\LONG_ARE");
  host().MakeDirs("C:\\ZAM\\NEW\\long_are.000");
  ASSERT_FALSE(Receive("LONG.AREA.NAME").stopped());
  const FileAreaRec* area = config().file_areas.FindArea("LONG.AREA.NAME");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->path, "C:\\ZAM\\NEW\\LONG_ARE.001\\");
  // Tags that differ in case only get directories of their own.
  ASSERT_FALSE(Receive("long.area.name2").stopped());
  EXPECT_EQ(config().file_areas.FindArea("long.area.name2")->path,
            "C:\\ZAM\\NEW\\long_are.002\\");
}

TEST_F(NewAreaTest, UplinkDirectionRules) {
  const struct {
    const char* uplink_flags;  // of FileLink 2:5020/10
    const char* bone_dir;      // FileBone direction of the tag, "" none
    const char* words;         // the uplink's link word
  } cases[] = {
      {"*", "", "*10 "},  // its own direction lets it send
      {"I", "", "I10 "},
      {"O", "", "I!10 "},  // explicit I: the area is "O"
      {"N", "", "I!10 "},  // no direction of its own, area "O"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uplink_flags);
    Configure(std::string("NewAreasPath C:\\ZAM\\NEW\\\n"
                          "NewAreasFrom 2:5020/10\n"
                          "FileLink 2:5020/10 Up ") +
              c.uplink_flags + "\n");
    ASSERT_FALSE(Receive("SOME.AREA").stopped());
    const FileAreaRec* area = config().file_areas.FindArea("SOME.AREA");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(LinkWords(*area), c.words);
  }
}

TEST_F(NewAreaTest, TicsThatMustNotCreateAnArea) {
  const std::string config_before = host().ReadFile(kConfigPath).value_or("");
  const struct {
    const char* tag;
    const char* from;
    const char* pw;
    TicStatus status;
  } cases[] = {
      {"NEW.ONE", "2:5020/10", "Wrong", TicStatus::kPasswordMismatch},
      {"NEW.ONE", "2:5020/2", "Two", TicStatus::kNoCreateAuthorization},
      {"NEW\"ONE", "2:5020/10", "Up", TicStatus::kCannotCreateArea},
      {"NEW;ONE", "2:5020/10", "Up", TicStatus::kCannotCreateArea},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    new_files().clear();
    (void)host().Remove("C:\\ZAM\\IN\\N.BAD");
    ASSERT_FALSE(Receive(c.tag, c.from, c.pw).stopped());
    EXPECT_TRUE(host().Exists("C:\\ZAM\\IN\\N.BAD"));
    ASSERT_FALSE(new_files().empty());
    EXPECT_EQ(new_files().front().status, c.status);
  }
  EXPECT_EQ(host().ReadFile(kConfigPath).value_or(""), config_before);
  EXPECT_EQ(config().file_areas.size(), 2u);
  EXPECT_FALSE(host().Exists("C:\\ZAM\\NEW\\NEW_ONE"));
}

TEST_F(NewAreaTest, RequestersAreLinkedAndTheBbsGetsTheArea) {
  // 5 asked for the area by FileFix and may have it; 6 asked but lacks the
  // level (and so do 2 and 3 for their masks); 7 is no link. The other
  // tag's line stays.
  Configure(std::string("ProtArea NEW.FILES 10\n"
                        "MaxAreaAdd C:\\MAX\\FILEAREA.CTL 20 Normal\n"
                        "FileLink 2:5020/5 Five * N 10\n"
                        "FileLink 2:5020/6 Six *\n") +
            kConfig);
  host().WriteFile("C:\\MAX\\FILEAREA.CTL", "FileArea OLD\r\nEnd FileArea\r\n");
  host().WriteFile("C:\\ZAM\\ZAM.FWD",
                   "NEW.FILES 2:5020/5.0\r\nOTHER 2:5020/6.0\r\n"
                   "new.files 2:5020/6.0\r\nNEW.FILES 2:5020/7.0\r\n");
  ASSERT_FALSE(Receive("NEW.FILES").stopped());
  const FileAreaRec* area = config().file_areas.FindArea("NEW.FILES");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(LinkWords(*area), "O4 *5 *10 ");
  EXPECT_EQ(ReadText("C:\\ZAM\\ZAM.FWD"), "OTHER 2:5020/6.0\n");
  const std::string ctl = ReadText("C:\\MAX\\FILEAREA.CTL");
  EXPECT_THAT(ctl, HasSubstr("FileArea NEW_FILES"));
  EXPECT_THAT(ctl, HasSubstr("C:\\ZAM\\NEW\\NEW_FILE\\"));
}

TEST_F(NewAreaTest, FailedRewriteTakesTheAreaOutAgain) {
  host().FailOpen("*.$$$", IoError::kNoSpace, 1000);
  ASSERT_FALSE(Receive("NEW.FILES").stopped());
  EXPECT_TRUE(host().Exists("C:\\ZAM\\IN\\N.BAD"));
  EXPECT_EQ(config().file_areas.FindArea("NEW.FILES"), nullptr);
  EXPECT_EQ(new_files().front().status, TicStatus::kCannotCreateArea);
}

}  // namespace
}  // namespace zam
