// PlaceInArea: where the file ends up for each mode, what the attachments
// name, the Replaces rules and files.bbs, and the failures with their
// statuses.
#include "tic/place_in_area.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tic/testing/toss_fixture.h"
#include "tic/tic_reader.h"

namespace zam {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The closing backslash is needed: the tests build paths by putting a bare file name straight
// after it.
constexpr char kArea[] = "C:\\ZAM\\AREAS\\TEST\\";
constexpr char kInFile[] = "C:\\ZAM\\IN\\F.ZIP";
constexpr char kAreaFile[] = "C:\\ZAM\\AREAS\\TEST\\F.ZIP";
constexpr char kList[] = "C:\\ZAM\\AREAS\\TEST\\files.bbs";
// The flow file of link 2:5020/2. Its name is the net and the node in hexadecimal, four digits
// each: 5020 is 139C and 2 is 0002.
constexpr char kFlow[] = "C:\\ZAM\\OUT\\139C0002.FLO";

// Holds one TIC and its record between two calls: Receive fills them from a TIC file, Place hands
// them to PlaceInArea and leaves the resulting status in rec_. Each Place needs a Receive before
// it, since placing changes both.
class PlaceInAreaTest : public testing::TossFixture {
 protected:
  void SetUp() override {
    // TEST and KEEPER share one directory, so a case can change the rules that go by tag and
    // nothing else: KEEP* matches only KEEPER, TE* only TEST. The TICs come from 2:5020/10, and
    // the flow file the tests read is that of 2:5020/2.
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
    // A fatal assertion ends only this helper, not the test that called it.
    ASSERT_EQ(ReadTicFile("C:\\ZAM\\IN\\R.TIC", false, &tic_, &rec_),
              TicReadResult::kUsable);
  }
  // The result of FindArea is dereferenced unchecked, so `tag` must be an area of the current
  // configuration.
  PlaceResult Place(std::string_view tag, std::string_view path, uint8_t mode) {
    return PlaceInArea(ctx(), *config().file_areas.FindArea(tag), &tic_, &rec_,
                       path, mode);
  }

  TicFile tic_;
  NewFileRec rec_;
};

TEST_F(PlaceInAreaTest, EachModePutsTheFileInItsPlace) {
  const struct {
    // One row for each value of the low two mode bits, 0 to 3.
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
    // Emptied for each case because the check below starts at the first byte of the flow file:
    // lines left from the case before would stand in front.
    host().WriteFile(kFlow, "");
    (void)host().Remove(kList);
    (void)host().Remove(kAreaFile);
    host().WriteFile(kInFile, "new data");
    // This mode expects the file in the area already and does not use the path given to Place, so
    // the inbound copy is taken away to show that it is not needed.
    if (c.mode == kPlaceForwardOnly) {
      (void)host().Remove(kInFile);
      host().WriteFile(kAreaFile, "new data");
    }
    // Read again for every case: placing adds the recipients to the TIC's Seenby lines, and a link
    // listed there is not sent the file.
    Receive("TEST");
    ASSERT_EQ(Place("TEST", kInFile, c.mode), PlaceResult::kPlaced);
    EXPECT_EQ(host().Exists(kInFile), c.in_inbound);
    EXPECT_EQ(host().Exists(kAreaFile), c.in_area);
    // The file comes first and without a mark, its TIC second. In a flow file ^ means delete after
    // sending, so the TIC in the hold directory goes once sent while the file itself stays.
    EXPECT_THAT(ReadText(kFlow), ::testing::StartsWith(std::string(c.sent) +
                                                       "\n^C:\\ZAM\\HOLD\\"));
    EXPECT_EQ(host().Exists(kList), c.entry);
    if (c.entry) {
      // The name is padded to 13 characters, then comes the DescStart text for TE*, then the Desc
      // line of the TIC.
      EXPECT_EQ(ReadText(kList), "F.ZIP        [new]The text\n");
    }
  }
}

TEST_F(PlaceInAreaTest, ReplacedFileAndOldEntriesGo) {
  host().WriteFile(std::string(kArea) + "OLD.ZIP", "old");
  // One line for each fate: the entry of the replaced file goes, the comment stays, and the
  // earlier entry of the new file goes although its name is in lower case.
  host().WriteFile(kList,
                   "OLD.ZIP  the old one\r\n"
                   "; a comment line\r\n"
                   "f.zip    an earlier F.ZIP\r\n");
  Receive("TEST", "Replaces OLD.ZIP\n");
  ASSERT_EQ(Place("TEST", kInFile, kPlaceMove), PlaceResult::kPlaced);
  EXPECT_FALSE(host().Exists(std::string(kArea) + "OLD.ZIP"));
  // The new entry stands at the end, not where the earlier one was: old entries are dropped first
  // and the new one is appended as the last step.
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
  // Written once, before the loop, and never restored: a case that deleted it would fail the
  // existence check of every later case too.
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
    // Cleared after the set-up, so that the calls searched below are those of the placing alone.
    host().ClearCalls();
    // The log keeps growing over the cases; only lines from this index on belong to the current
    // one.
    const size_t before = LogLines().size();
    // The extra bit leaves the placing mode alone: 0x03 | 0x80 is 0x83, and masked with
    // kPlaceModeMask it is 3 again, a move.
    ASSERT_EQ(Place(c.tag, kInFile, kPlaceMove | c.mode_bits),
              PlaceResult::kPlaced);
    EXPECT_TRUE(host().Exists(std::string(kArea) + "OLD.ZIP"));
    EXPECT_TRUE(host().Exists("C:\\ZAM\\KEEP.ZIP"));
    std::vector<std::string> replace_lines;
    const auto lines = LogLines();
    for (size_t i = before; i < lines.size(); ++i) {
      // Other lines, such as those about dropped files.bbs entries, are left out, so ElementsAre
      // below can ask for exactly one line about Replaces.
      if (lines[i].find("Replaces") != std::string::npos) {
        replace_lines.push_back(lines[i]);
      }
    }
    if (*c.log == '\0') {
      EXPECT_THAT(replace_lines, IsEmpty());
    } else {
      EXPECT_THAT(replace_lines, ::testing::ElementsAre(c.log));
    }
    // Stronger than the existence check: no host call may even mention the name. It also covers
    // ..\KEEP.ZIP, which seen from the area is C:\ZAM\AREAS\KEEP.ZIP and not the file made above.
    for (const std::string& call : host().calls()) {
      EXPECT_THAT(call, Not(HasSubstr("KEEP.ZIP")));
    }
  }
}

TEST_F(PlaceInAreaTest, FailuresSetTheirStatusAndKeepTheFile) {
  // Whatever fails, the new file stays in the inbound, the file it would
  // have replaced stays in the area, and no link has anything attached.
  const std::string temp = std::string(kAreaFile) + ".$$$";
  // The size picks the step that fails when the disk is limited: 65536 bytes do not fit into
  // 32768, while the small TICs written before the copy do.
  const std::string data(64 * 1024, 'n');  // more than a TIC, more than fits
  const struct {
    const char* name;
    uint8_t mode;
    std::function<void(FakeHost&)> fail;
    TicStatus status;
  } cases[] = {
      {"a TIC cannot be written", kPlaceMove,
       [](FakeHost& h) { h.FailOpen("TK*.TIC", IoError::kNoSpace, 1); },
       TicStatus::kForwardProblem},
      {"the move fails as a rename and as a copy", kPlaceMove,
       [&](FakeHost& h) {
         // Both ways have to fail: a move whose rename fails goes on as a copy through the
         // temporary and would still succeed.
         h.FailRename("F.ZIP", IoError::kAccessDenied, 1);
         h.FailOpen(temp, IoError::kAccessDenied, 1);
       },
       TicStatus::kCannotMove},
      {"the copy cannot be made", kPlaceCopy,
       [&](FakeHost& h) { h.FailOpen(temp, IoError::kAccessDenied, 1); },
       TicStatus::kCannotCopy},
      {"the disk fills during the copy", kPlaceCopy,
       [](FakeHost& h) { h.SetDiskSpace(32 * 1024); }, TicStatus::kCannotCopy},
      {"the copy cannot be renamed into place", kPlaceCopy,
       [&](FakeHost& h) { h.FailRename(temp, IoError::kAccessDenied, 1); },
       TicStatus::kCannotCopy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, since the case with the full disk leaves its limit behind. The 1 is
    // made 64 bits wide first, because shifting an int by 40 is undefined.
    host().SetDiskSpace(uint64_t{1} << 40);
    host().WriteFile(kInFile, data);
    host().WriteFile(kAreaFile, "old data");
    (void)host().Remove(kFlow);
    Receive("TEST");
    // Armed last, so that the fault meets PlaceInArea and not the files written to set up the
    // case.
    c.fail(host());
    EXPECT_EQ(Place("TEST", kInFile, c.mode), PlaceResult::kFailed);
    EXPECT_EQ(rec_.status, c.status);
    EXPECT_EQ(host().ReadFile(kInFile), data);
    // The old file of the same name survives even a copy that breaks off halfway, because the data
    // goes to the temporary and reaches this name only by the final rename.
    EXPECT_EQ(host().ReadFile(kAreaFile), "old data");
    EXPECT_FALSE(host().Exists(temp));
    EXPECT_FALSE(host().Exists(kFlow));
    EXPECT_FALSE(host().Exists("C:\\ZAM\\ZAM.SAV"));
    // TICs are written before the file is placed, so in the copy and move cases they existed and
    // had to be removed again.
    EXPECT_THAT(HoldFiles(), IsEmpty());
    // Neither the dropping of old entries nor the new entry is reached after a failure.
    EXPECT_FALSE(host().Exists(kList));
  }
  host().SetDiskSpace(uint64_t{1} << 40);

  // The area's directory cannot be made.
  Configure(
      "FileLink 2:5020/10 Hub *\n"
      "FileArea GONE C:\\ZAM\\AREAS\\F.ZIP\\SUB\\ * 10\n");
  // A plain file stands where the path needs a directory, so SUB cannot be made under it.
  host().WriteFile("C:\\ZAM\\AREAS\\F.ZIP", "a file where the directory goes");
  Receive("GONE");
  EXPECT_EQ(Place("GONE", kInFile, kPlaceMove), PlaceResult::kFailed);
  EXPECT_EQ(rec_.status, TicStatus::kCannotOpenDirectory);
  EXPECT_THAT(LogLines(), Contains("#Error: Cannot open new directory "
                                   "C:\\ZAM\\AREAS\\F.ZIP\\SUB\\"));
  EXPECT_TRUE(host().Exists(kInFile));
}

// The order of the steps, as the host saw them: the TIC is written, then
// the file reaches its name whole (a copy through a temporary renamed over
// the old file), then the replaced file goes, and only then is any flow
// line written.
TEST_F(PlaceInAreaTest, FlowLinesNameOnlyAFileWholeInPlace) {
  const std::string temp = std::string(kAreaFile) + ".$$$";
  const std::string old = std::string(kArea) + "OLD.ZIP";
  for (bool across_drives : {false, true}) {
    SCOPED_TRACE(across_drives ? "copied across drives" : "renamed");
    host().WriteFile(kInFile, "new data");
    host().WriteFile(kAreaFile, "the same name, older");
    host().WriteFile(old, "replaced");
    Receive("TEST", "Replaces OLD.ZIP\n");
    // Failing the rename of the inbound file once drives the move onto its other way: copy to the
    // temporary, rename that, remove the source.
    if (across_drives) host().FailRename(kInFile, IoError::kIo, 1);
    host().ClearCalls();
    ASSERT_EQ(Place("TEST", kInFile, kPlaceMove), PlaceResult::kPlaced);
    const std::vector<std::string>& calls = host().calls();
    // Gives the index of the first call that starts with `prefix`, or -1 when there is none, so
    // that comparing two indexes compares two moments.
    auto first = [&](const std::string& prefix) {
      for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
      }
      return -1;
    };
    const int tic = first("Open C:\\ZAM\\HOLD\\");
    // The call that makes the file appear under its area name: the rename of the finished
    // temporary after a copy, else the rename of the inbound file itself.
    const int placed = across_drives ? first("Rename " + temp + " " + kAreaFile)
                                     : first(std::string("Rename ") + kInFile);
    const int removed_old = first("Remove " + old);
    const int flow = first(std::string("Open ") + kFlow);
    // Only these two are checked for -1. The chain below covers the others: an index greater than
    // `placed`, which is at least 0, cannot be -1.
    ASSERT_GE(tic, 0);
    ASSERT_GE(placed, 0);
    EXPECT_LT(tic, placed);
    EXPECT_LT(placed, removed_old);
    EXPECT_LT(removed_old, flow);
    EXPECT_EQ(first("Remove " + std::string(kAreaFile)), -1)
        << "the older file is replaced in one step, never removed first";
    if (across_drives) {
      EXPECT_LT(first("Open " + temp), placed);
      // The source goes only after the rename, so at every moment a whole copy exists under one
      // name or the other.
      EXPECT_GT(first(std::string("Remove ") + kInFile), placed);
    }
    EXPECT_EQ(host().ReadFile(kAreaFile), "new data");
    EXPECT_FALSE(host().Exists(kInFile));
    EXPECT_FALSE(host().Exists(temp));
  }
}

}  // namespace
}  // namespace zam
