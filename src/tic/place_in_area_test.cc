// PlaceInArea: where the file ends up for each mode, what the attachments
// name, the Replaces rules and files.bbs, and the failures with their
// statuses.
#include "tic/place_in_area.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tic/testing/toss_fixture.h"
#include "tic/tic_reader.h"

namespace zam {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr char kArea[] = "C:\\ZAM\\AREAS\\TEST\\";
constexpr char kInFile[] = "C:\\ZAM\\IN\\F.ZIP";
constexpr char kAreaFile[] = "C:\\ZAM\\AREAS\\TEST\\F.ZIP";
constexpr char kList[] = "C:\\ZAM\\AREAS\\TEST\\files.bbs";
constexpr char kFlow[] = "C:\\ZAM\\OUT\\139C0002.FLO";

class PlaceInAreaTest : public testing::TossFixture {
 protected:
  void SetUp() override {
    Configure(
        "FileLink 2:5020/2 Two *\n"
        "FileLink 2:5020/10 Hub *\n"
        "NoReplace KEEP*\n"
        "DescStart [new] TE*\n"
        "FileArea TEST C:\\ZAM\\AREAS\\TEST\\ * 2 10\n"
        "FileArea KEEPER C:\\ZAM\\AREAS\\TEST\\ * 2 10\n");
    host().WriteFile(kInFile, "new data");
  }
  // Reads a TIC from 2:5020/10 for F.ZIP in `tag` with `extra` lines.
  void Receive(std::string_view tag, std::string_view extra = "") {
    host().WriteFile("C:\\ZAM\\IN\\R.TIC",
                     "Area " + std::string(tag) +
                         "\nFrom 2:5020/10\nFile F.ZIP\nDesc The text\n" +
                         std::string(extra));
    ASSERT_EQ(ReadTicFile("C:\\ZAM\\IN\\R.TIC", false, &tic_, &rec_),
              TicReadResult::kUsable);
  }
  PlaceResult Place(std::string_view tag, std::string_view path, uint8_t mode) {
    return PlaceInArea(ctx(), *config().file_areas.FindArea(tag), &tic_, &rec_,
                       path, mode);
  }

  TicFile tic_;
  NewFileRec rec_;
};

TEST_F(PlaceInAreaTest, EachModePutsTheFileInItsPlace) {
  const struct {
    uint8_t mode;
    bool in_inbound;   // the file is still in the inbound afterwards
    bool in_area;      // and in the area
    const char* sent;  // the path the attachment names
    bool entry;        // files.bbs got its entry
  } cases[] = {
      {kPlaceForwardOnly, false, true, kAreaFile, false},
      {kPlaceStay, true, false, kInFile, false},
      {kPlaceCopy, true, true, kAreaFile, true},
      {kPlaceMove, false, true, kAreaFile, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    host().WriteFile(kFlow, "");
    (void)host().Remove(kList);
    (void)host().Remove(kAreaFile);
    host().WriteFile(kInFile, "new data");
    if (c.mode == kPlaceForwardOnly) {
      (void)host().Remove(kInFile);
      host().WriteFile(kAreaFile, "new data");
    }
    Receive("TEST");
    ASSERT_EQ(Place("TEST", kInFile, c.mode), PlaceResult::kPlaced);
    EXPECT_EQ(host().Exists(kInFile), c.in_inbound);
    EXPECT_EQ(host().Exists(kAreaFile), c.in_area);
    EXPECT_THAT(ReadText(kFlow), ::testing::StartsWith(std::string(c.sent) +
                                                       "\n^C:\\ZAM\\HOLD\\"));
    EXPECT_EQ(host().Exists(kList), c.entry);
    if (c.entry) {
      EXPECT_EQ(ReadText(kList), "F.ZIP        [new]The text\n");
    }
  }
}

TEST_F(PlaceInAreaTest, ReplacedFileAndOldEntriesGo) {
  host().WriteFile(std::string(kArea) + "OLD.ZIP", "old");
  host().WriteFile(kList,
                   "OLD.ZIP  the old one\r\n"
                   "; a comment line\r\n"
                   "f.zip    an earlier F.ZIP\r\n");
  Receive("TEST", "Replaces OLD.ZIP\n");
  ASSERT_EQ(Place("TEST", kInFile, kPlaceMove), PlaceResult::kPlaced);
  EXPECT_FALSE(host().Exists(std::string(kArea) + "OLD.ZIP"));
  EXPECT_EQ(ReadText(kList),
            "; a comment line\n"
            "F.ZIP        [new]The text\n");
  const auto lines = LogLines();
  EXPECT_THAT(lines, Contains("#Replaces OLD.ZIP"));
  EXPECT_THAT(lines, Contains("#Deleted C:\\ZAM\\AREAS\\TEST\\OLD.ZIP"));
  EXPECT_THAT(
      lines, Contains("#OLD.ZIP removed from C:\\ZAM\\AREAS\\TEST\\files.bbs"));
  EXPECT_THAT(lines,
              Contains("#F.ZIP removed from C:\\ZAM\\AREAS\\TEST\\files.bbs"));
}

TEST_F(PlaceInAreaTest, ReplacesThatMustNotActAreIgnored) {
  host().WriteFile("C:\\ZAM\\KEEP.ZIP", "outside the area");
  host().WriteFile(std::string(kArea) + "OLD.ZIP", "old");
  const struct {
    const char* tag;
    const char* replaces;
    uint8_t mode_bits;
    const char* log;  // the line logged, or "" for none
  } cases[] = {
      {"KEEPER", "OLD.ZIP", 0, "#Replaces OLD.ZIP, Ignored"},
      {"TEST", "f.zip", 0, ""},  // the file itself
      {"TEST", "OLD.ZIP", kPlaceIgnoreReplaces, ""},
      {"TEST", "..\\KEEP.ZIP", 0,
       "!Replaces ..\\KEEP.ZIP ignored: name has a directory part"},
      {"TEST", "C:\\ZAM\\KEEP.ZIP", 0,
       "!Replaces C:\\ZAM\\KEEP.ZIP ignored: name has a directory part"},
      {"TEST", "C:KEEP.ZIP", 0,
       "!Replaces C:KEEP.ZIP ignored: name has a drive or stream part"},
      {"TEST", "..", 0, "!Replaces .. ignored: name is a directory name"},
      {"TEST", "NUL.ZIP", 0,
       "!Replaces NUL.ZIP ignored: name is a device name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replaces);
    host().WriteFile(kInFile, "new data");
    Receive(c.tag, std::string("Replaces ") + c.replaces + "\n");
    host().ClearCalls();
    const size_t before = LogLines().size();
    ASSERT_EQ(Place(c.tag, kInFile, kPlaceMove | c.mode_bits),
              PlaceResult::kPlaced);
    EXPECT_TRUE(host().Exists(std::string(kArea) + "OLD.ZIP"));
    EXPECT_TRUE(host().Exists("C:\\ZAM\\KEEP.ZIP"));
    std::vector<std::string> replace_lines;
    const auto lines = LogLines();
    for (size_t i = before; i < lines.size(); ++i) {
      if (lines[i].find("Replaces") != std::string::npos) {
        replace_lines.push_back(lines[i]);
      }
    }
    if (*c.log == '\0') {
      EXPECT_THAT(replace_lines, IsEmpty());
    } else {
      EXPECT_THAT(replace_lines, ::testing::ElementsAre(c.log));
    }
    for (const std::string& call : host().calls()) {
      EXPECT_THAT(call, Not(HasSubstr("KEEP.ZIP")));
    }
  }
}

TEST_F(PlaceInAreaTest, FailuresSetTheirStatusAndKeepTheFile) {
  // Forwarding fails: nothing is placed.
  host().FailOpen("139C0002.FLO", IoError::kAccessDenied, 1);
  Receive("TEST");
  EXPECT_EQ(Place("TEST", kInFile, kPlaceMove), PlaceResult::kFailed);
  EXPECT_EQ(rec_.status, TicStatus::kForwardProblem);
  EXPECT_TRUE(host().Exists(kInFile));
  EXPECT_FALSE(host().Exists(kList));

  // The move fails both as a rename and as a copy.
  host().FailRename("F.ZIP", IoError::kAccessDenied, 1);
  host().FailOpen(kAreaFile, IoError::kAccessDenied, 1);
  Receive("TEST");
  EXPECT_EQ(Place("TEST", kInFile, kPlaceMove), PlaceResult::kFailed);
  EXPECT_EQ(rec_.status, TicStatus::kCannotMove);
  EXPECT_TRUE(host().Exists(kInFile));
  EXPECT_THAT(LogLines(), Contains("!Error in the copy process !"));

  host().FailOpen(kAreaFile, IoError::kAccessDenied, 1);
  Receive("TEST");
  EXPECT_EQ(Place("TEST", kInFile, kPlaceCopy), PlaceResult::kFailed);
  EXPECT_EQ(rec_.status, TicStatus::kCannotCopy);

  // The area's directory cannot be made.
  Configure(
      "FileLink 2:5020/10 Hub *\n"
      "FileArea GONE C:\\ZAM\\AREAS\\F.ZIP\\SUB\\ * 10\n");
  host().WriteFile("C:\\ZAM\\AREAS\\F.ZIP", "a file where the directory goes");
  Receive("GONE");
  EXPECT_EQ(Place("GONE", kInFile, kPlaceMove), PlaceResult::kFailed);
  EXPECT_EQ(rec_.status, TicStatus::kCannotOpenDirectory);
  EXPECT_THAT(LogLines(), Contains("#Error: Cannot open new directory "
                                   "C:\\ZAM\\AREAS\\F.ZIP\\SUB\\"));
  EXPECT_TRUE(host().Exists(kInFile));
}

}  // namespace
}  // namespace zam
