// Tag forwarding inside a toss: copies into other directories, forwarding
// only for a destination in the same directory (and only once the file is
// there), undefined destinations, several rules, masks, and a failed copy.
#include "tic/tag_forward.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/log.h"
#include "tic/testing/toss_fixture.h"
#include "tic/toss_inbound.h"

namespace zam {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// 2:5020/2 sends into SRC; 3 is linked to SRC, 4 to OTHER (another
// directory), 5 to SAME (SRC's directory), 6 to THRU (a passthru area).
constexpr char kLinks[] =
    "FileLink 2:5020/2 Secret *\n"
    "FileLink 2:5020/3 Three *\n"
    "FileLink 2:5020/4 Four *\n"
    "FileLink 2:5020/5 Five *\n"
    "FileLink 2:5020/6 Six *\n";
constexpr char kAreas[] =
    "FileArea SRC C:\\ZAM\\AREAS\\SRC\\ * 2 3\n"
    "FileArea OTHER C:\\ZAM\\AREAS\\OTHER\\ * 4\n"
    "FileArea SAME C:\\ZAM\\AREAS\\SRC\\ * 5\n"
    "FileArea THRU C:\\ZAM\\AREAS\\THRU\\ * -05 6\n";
constexpr char kInFile[] = "C:\\ZAM\\IN\\F.ZIP";
constexpr char kSrcFile[] = "C:\\ZAM\\AREAS\\SRC\\F.ZIP";
constexpr char kOtherFile[] = "C:\\ZAM\\AREAS\\OTHER\\F.ZIP";
constexpr char kFlow3[] = "C:\\ZAM\\OUT\\139C0003.FLO";
constexpr char kFlow4[] = "C:\\ZAM\\OUT\\139C0004.FLO";
constexpr char kFlow5[] = "C:\\ZAM\\OUT\\139C0005.FLO";

class TagForwardTest : public testing::TossFixture {
 protected:
  void Toss(std::string_view rules, std::string_view file = "F.ZIP") {
    Configure(std::string(kLinks) + std::string(rules) + kAreas);
    host().WriteFile(std::string(kInbound) + std::string(file), "the data");
    host().WriteFile("C:\\ZAM\\IN\\F.TIC", "Area SRC\nFrom 2:5020/2\nFile " +
                                               std::string(file) +
                                               "\nDesc Text\nPw Secret\n");
    host().ClearCalls();
    ASSERT_FALSE(TossTic(ctx(), &tic_, kInbound, "F.TIC").stopped());
  }
  std::vector<std::string> Tags() const {
    std::vector<std::string> tags;
    for (const NewFileRec& r : const_cast<TagForwardTest*>(this)->new_files())
      tags.push_back(r.area_tag + ":" +
                     std::to_string(static_cast<int>(r.status)));
    return tags;
  }
  // Index of the first recorded call containing `text`; calls().size()
  // when there is none.
  size_t CallIndex(std::string_view text) {
    const auto& calls = host().calls();
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].find(text) != std::string::npos) return i;
    }
    return calls.size();
  }
  // The body of KilledAtAnyStepEveryAreaIsServedByTheNextRun.
  void KillAtEveryStep(bool cut_writes);
  TicFile tic_;
};

TEST_F(TagForwardTest, CopyIntoAnotherDirectoryIsServedBeforeTheOwnArea) {
  Toss("TagFwd SRC OTHER *.ARJ *.ZIP\n");
  EXPECT_EQ(host().ReadFile(kOtherFile).value_or(""), "the data");
  EXPECT_EQ(host().ReadFile(kSrcFile).value_or(""), "the data");
  EXPECT_FALSE(host().Exists(kInFile));
  EXPECT_THAT(ReadText(kFlow4), HasSubstr(kOtherFile));
  EXPECT_THAT(ReadText(kFlow3), HasSubstr(kSrcFile));
  EXPECT_EQ(ReadText("C:\\ZAM\\AREAS\\OTHER\\files.bbs"),
            "F.ZIP        Text\n");
  EXPECT_EQ(Tags(), (std::vector<std::string>{"SRC:0", "OTHER:0"}));
  const auto lines = LogLines();
  EXPECT_THAT(lines, Contains(":Forwarding to Area OTHER"));
  EXPECT_THAT(lines, Contains(":End of Forward"));
  // The copy's recipients are in the Seenby lines of the own area's TIC.
  EXPECT_LT(CallIndex("139C0004.FLO"), CallIndex("139C0003.FLO"));
}

TEST_F(TagForwardTest, SameDirectoryIsForwardedOnceTheFileIsThere) {
  Toss("TagFwd SRC SAME *\n");
  EXPECT_EQ(host().ReadFile(kSrcFile).value_or(""), "the data");
  EXPECT_THAT(ReadText(kFlow5), HasSubstr(kSrcFile));
  // No copy, no second entry in the shared list.
  EXPECT_EQ(ReadText("C:\\ZAM\\AREAS\\SRC\\files.bbs"), "F.ZIP        Text\n");
  const size_t moved = CallIndex("Rename C:\\ZAM\\IN\\F.ZIP");
  ASSERT_LT(moved, host().calls().size());
  EXPECT_GT(CallIndex("139C0005.FLO"), moved)
      << "a flow line named the file before it was in the area";
  EXPECT_EQ(Tags(), (std::vector<std::string>{"SRC:0", "SAME:0"}));
}

TEST_F(TagForwardTest, RulesMasksAndDestinations) {
  const struct {
    const char* rules;
    const char* file;
    std::vector<std::string> tags;  // the run's records afterwards
    bool tic_accepted;
  } cases[] = {
      {"TagFwd SRC OTHER *.ARJ\n", "F.ZIP", {"SRC:0"}, true},
      {"TagFwd OTHER SRC *\n", "F.ZIP", {"SRC:0"}, true},
      {"TagFwd src OTHER f*.z*\n", "F.ZIP", {"SRC:0", "OTHER:0"}, true},
      {"TagFwd SRC OTHER *\nTagFwd SRC THRU *\n",
       "F.ZIP",
       {"SRC:0", "OTHER:0", "THRU:0"},
       true},
      {"TagFwd SRC NOWHERE *\n", "F.ZIP", {"SRC:0", "NOWHERE:14"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules);
    new_files().clear();
    Toss(c.rules, c.file);
    EXPECT_EQ(Tags(), c.tags);
    EXPECT_EQ(host().Exists("C:\\ZAM\\IN\\F.TIC"), false);
    EXPECT_EQ(host().Exists("C:\\ZAM\\IN\\F.BAD"), !c.tic_accepted);
  }
  EXPECT_THAT(LogLines(), Contains("!Error: Missing Forward Area NOWHERE"));
}

// A toss killed at any step, then a normal run: every link of the own area
// and of both destinations (another directory, the same directory) gets
// the file with a TIC of its area, and each list has one entry. Killed
// also after any byte written: an entry cut short by the kill is
// completed, in the own list and the copy's, and leaves no stray line.
TEST_F(TagForwardTest, KilledAtAnyStepEveryAreaIsServedByTheNextRun) {
  for (const bool cut_writes : {false, true}) {
    SCOPED_TRACE(cut_writes ? "writes cut short" : "whole writes");
    KillAtEveryStep(cut_writes);
  }
}

void TagForwardTest::KillAtEveryStep(bool cut_writes) {
  const std::string rules = "TagFwd SRC OTHER *\nTagFwd SRC SAME *\n";
  const std::string text = std::string(kLinks) + rules + kAreas;
  const struct {
    const char* flow;
    const char* file;  // the path the flow line names
    const char* area;  // the TIC's area
  } links[] = {{kFlow3, kSrcFile, "SRC"},
               {kFlow4, kOtherFile, "OTHER"},
               {kFlow5, kSrcFile, "SAME"}};
  bool finished = false;
  for (uint64_t cut = 0; !finished; ++cut) {
    SCOPED_TRACE("killed after " + std::to_string(cut) + " steps");
    ASSERT_LT(cut, 20000u);
    for (const std::string& path : host().ListAll()) {
      if (path.back() != '\\' && path.starts_with("C:\\ZAM\\") &&
          path != kConfigPath) {
        ASSERT_EQ(host().Remove(path), IoError::kOk) << path;
      }
    }
    host().WriteFile(kInFile, "the data");
    uint32_t crc = 0;
    ASSERT_TRUE(FileCrc32(kInFile, &crc));
    host().WriteFile("C:\\ZAM\\IN\\F.TIC",
                     StringPrintf("Area SRC\nFrom 2:5020/2\nFile F.ZIP\n"
                                  "Desc Text\nCRC %08X\nPw Secret\n",
                                  crc));
    Configure(text);
    host().KillAfter(cut, cut_writes);
    (void)TossTic(ctx(), &tic_, kInbound, "F.TIC");
    host().KillAfter(std::nullopt);
    finished = !host().Exists("C:\\ZAM\\IN\\F.TIC");

    Configure(text);
    ASSERT_FALSE(TossInbound(config(), outbound(), &new_files()).stopped());
    EXPECT_FALSE(host().Exists("C:\\ZAM\\IN\\F.TIC"));
    EXPECT_FALSE(host().Exists("C:\\ZAM\\IN\\F.BAD"));
    EXPECT_FALSE(host().Exists(kInFile));
    EXPECT_EQ(host().ReadFile(kSrcFile).value_or(""), "the data");
    EXPECT_EQ(host().ReadFile(kOtherFile).value_or(""), "the data");
    EXPECT_EQ(ReadText("C:\\ZAM\\AREAS\\SRC\\files.bbs"),
              "F.ZIP        Text\n");
    EXPECT_EQ(ReadText("C:\\ZAM\\AREAS\\OTHER\\files.bbs"),
              "F.ZIP        Text\n");
    for (const auto& link : links) {
      // A live file line, then a live TIC line of the link's area.
      bool file_seen = false;
      bool served = false;
      const std::string flow = ReadText(link.flow);
      for (size_t from = 0; from < flow.size();) {
        size_t end = std::min(flow.find('\n', from), flow.size());
        const std::string line = flow.substr(from, end - from);
        from = end + 1;
        if (line == link.file) file_seen = true;
        if (file_seen && line.starts_with("^") &&
            ReadText(line.substr(1))
                .starts_with(std::string("Area ") + link.area + "\n")) {
          served = true;
        }
      }
      EXPECT_TRUE(served) << link.flow << ":\n" << flow;
    }
  }
}

TEST_F(TagForwardTest, PassthruDestinationMarksTheCopy) {
  Toss("TagFwd SRC THRU *\n");
  ASSERT_EQ(new_files().size(), 2u);
  EXPECT_NE(new_files().back().flags & kNewFilePassthru, 0);
  EXPECT_EQ(new_files().front().flags & kNewFilePassthru, 0);
}

TEST_F(TagForwardTest, FailedCopyRefusesTheTicAndLeavesTheOwnAreaAlone) {
  Configure(std::string(kLinks) + "TagFwd SRC OTHER *\n" + kAreas);
  host().FailOpen(std::string(kOtherFile) + ".$$$", IoError::kNoSpace, 1000);
  host().WriteFile(kInFile, "the data");
  host().WriteFile("C:\\ZAM\\IN\\F.TIC",
                   "Area SRC\nFrom 2:5020/2\nFile F.ZIP\nDesc Text\nPw "
                   "Secret\n");
  ASSERT_FALSE(TossTic(ctx(), &tic_, kInbound, "F.TIC").stopped());
  EXPECT_TRUE(host().Exists("C:\\ZAM\\IN\\F.BAD"));
  EXPECT_TRUE(host().Exists(kInFile));
  EXPECT_FALSE(host().Exists(kSrcFile));
  EXPECT_FALSE(host().Exists(kFlow3)) << "own area served after a failure";
  ASSERT_EQ(new_files().size(), 2u);
  EXPECT_NE(new_files().front().status, TicStatus::kAccepted)
      << "the TIC's own record must not look placed";
  EXPECT_EQ(new_files().front().status, new_files().back().status);
}

}  // namespace
}  // namespace zam
