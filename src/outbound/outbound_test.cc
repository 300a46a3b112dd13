/*
 * Checks attaches and busy flags by letting Outbound act on a fake host and then reading back the
 * files, recorded calls and screen text it left. The last argument of AttachFile() and
 * AttachFiles() picks the path: false adds lines to the destination's flow file, true appends
 * records to the pending file. Some tests put a second FakeHost in scope over the fixture's, so
 * the host in force at the time of the call is the one that counts. The tests at the end use a
 * real directory tree, with one variant for Windows and one for other systems.
 */
#include "outbound/outbound.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "outbound/busy_flag.h"
#include "platform/testing/fake_host.h"
#include "support/node_tree.h"

namespace zam {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Has no trailing backslash, so a zone suffix such as ".015" follows it directly in the expected
// names.
constexpr char kOut[] = "C:\\FIDO\\OUT";
constexpr char kSav[] = "C:\\FIDO\\ZAM.SAV";
constexpr char kFile[] = "C:\\FILES\\NODEDIFF.Z28";
constexpr char kTic[] = "C:\\HOLD\\TK123456.TIC";

// The entry for zone 0 serves every zone without an entry of its own. Main zone 2 is why 2:200/504
// lands in OUT itself, while other zones get a suffixed directory beside it.
OutboundSettings DefaultSettings() {
  OutboundSettings s;
  s.outbounds = {{0, kOut}};
  s.main_zone = 2;
  s.pending_path = kSav;
  return s;
}

// Member order matters: `scoped_` points to `host_`, so it is declared after it and destroyed
// before it.
class OutboundTest : public ::testing::Test {
 protected:
  // The outbound directory is deliberately absent here, so a test that attaches straight away also
  // needs Outbound to create it.
  OutboundTest() {
    host_.WriteFile(kFile, "data");
    host_.WriteFile(kTic, "Area X\r\n");
    host_.MakeDirs("C:\\FIDO");  // where the configuration is
  }

  // The stored names (with their letter case) of all files under `dir`.
  std::vector<std::string> FilesUnder(const std::string& dir) const {
    std::vector<std::string> out;
    for (const std::string& p : host_.ListAll()) {
      // rfind() with position 0 can match only at the start, which makes this a prefix test. It
      // respects letter case, and a `dir` without a trailing backslash also takes in siblings:
      // "C:\FIDO\OUT" covers files below "C:\FIDO\OUT.015" too. Entries ending in a backslash are
      // directories and are left out.
      if (p.rfind(dir, 0) == 0 && p.back() != '\\') out.push_back(p);
    }
    return out;
  }

  FakeHost host_;
  ScopedHost scoped_{&host_};
  Outbound outbound_{DefaultSettings()};
};

// One destination and the names expected for it on an upper-case and on a lower-case host.
struct NameCase {
  FidoAddress address;
  char flavour;
  const char* flow;  // upper-case host
  const char* flow_lower;
  // Compared only on the lower-case host.
  const char* busy_lower;
};

TEST_F(OutboundTest, NamesForNodesPointsAndOtherZones) {
  // Net and node give four hex digits each: 200 is 00C8 and 504 is 01F8, hence 00C801F8. A zone
  // other than the main one adds three hex digits to the directory, so 21 becomes .015 and 4095
  // becomes .FFF, the largest that fits. A point moves the file into a .PNT directory named after
  // its node, under the point number in eight digits.
  const NameCase cases[] = {
      {{2, 200, 504, 0},
       'F',
       "C:\\FIDO\\OUT\\00C801F8.FLO",
       "C:\\FIDO\\OUT\\00c801f8.flo",
       "C:\\FIDO\\OUT\\00c801f8.bsy"},
      {{21, 1, 2, 0},
       'F',
       "C:\\FIDO\\OUT.015\\00010002.FLO",
       "C:\\FIDO\\OUT.015\\00010002.flo",
       "C:\\FIDO\\OUT.015\\00010002.bsy"},
      {{1, 105, 42, 7},
       'H',
       "C:\\FIDO\\OUT.001\\0069002A.PNT\\00000007.HLO",
       "C:\\FIDO\\OUT.001\\0069002a.pnt\\00000007.hlo",
       "C:\\FIDO\\OUT.001\\0069002a.pnt\\00000007.bsy"},
      {{2, 200, 504, 3},
       'C',
       "C:\\FIDO\\OUT\\00C801F8.PNT\\00000003.CLO",
       "C:\\FIDO\\OUT\\00c801f8.pnt\\00000003.clo",
       "C:\\FIDO\\OUT\\00c801f8.pnt\\00000003.bsy"},
      {{4095, 10, 11, 0},
       'D',
       "C:\\FIDO\\OUT.FFF\\000A000B.DLO",
       "C:\\FIDO\\OUT.fff\\000a000b.dlo",
       "C:\\FIDO\\OUT.fff\\000a000b.bsy"},
  };
  for (bool lower : {false, true}) {
    for (const NameCase& c : cases) {
      SCOPED_TRACE(c.flow);
      // Each case needs a host of its own, because names that already exist are reused in their
      // stored case and would hide what a new name looks like. The attached file is not created on
      // this host, so the attach has to work without it.
      FakeHost host;
      host.set_lower_case_outbound(lower);
      ScopedHost scoped(&host);
      ASSERT_EQ(outbound_.AttachFile(kFile, AttachPrefix::kNone, c.address,
                                     c.flavour, false),
                AttachResult::kDone);
      // The stored case is what a mailer on a case-sensitive host sees.
      EXPECT_THAT(host.ListAll(), Contains(lower ? c.flow_lower : c.flow));
      std::optional<std::string> busy = outbound_.BusyFlagName(c.address);
      ASSERT_TRUE(busy);
      if (lower) {
        EXPECT_EQ(*busy, c.busy_lower);
      }
    }
  }
}

TEST_F(OutboundTest, OutboundGivenForAZoneIsUsedForIt) {
  OutboundSettings s = DefaultSettings();
  // The trailing backslash must be gone before ".015" is added, or the suffix would name an entry
  // inside the directory. An entry made for zone 21 still gets the suffix, since 21 is not the
  // main zone.
  s.outbounds.push_back({21, "D:\\ZONE21\\"});
  Outbound outbound(s);
  EXPECT_EQ(outbound.OutboundPath(21), "D:\\ZONE21");
  // OutboundPath() gives the bare configured directory; the zone suffix first appears in
  // DestinationDirectory(), where zone 3 becomes OUT.003.
  EXPECT_EQ(outbound.OutboundPath(3), kOut);
  EXPECT_EQ(outbound.OutboundPath(2), kOut);
  std::string dir;
  ASSERT_EQ(outbound.DestinationDirectory({21, 1, 2, 0}, &dir),
            DirectoryResult::kOk);
  EXPECT_EQ(dir, "D:\\ZONE21.015");
  ASSERT_EQ(outbound.DestinationDirectory({3, 1, 2, 0}, &dir),
            DirectoryResult::kOk);
  EXPECT_EQ(dir, "C:\\FIDO\\OUT.003");
}

TEST_F(OutboundTest, ZoneAboveFffIsRefused) {
  // 4096 is hex 1000, one digit more than the three that the directory suffix has room for.
  const FidoAddress a{4096, 1, 1, 0};
  EXPECT_EQ(outbound_.AttachFile(kFile, AttachPrefix::kNone, a, 'F', false),
            AttachResult::kRefused);
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("Error: Illegal zone 4096, cannot fileattach !\n"));
  EXPECT_EQ(outbound_.CreateBusyFlag(a), BusyFlagResult::kError);
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("Error: Illegal zone 4096, cannot make BSY file !\n"));
  EXPECT_FALSE(outbound_.BusyFlagName(a));
  // The fixture's own files lie outside C:\FIDO, so an empty result shows that neither a flow
  // file, a flag nor a pending record was written.
  EXPECT_TRUE(FilesUnder("C:\\FIDO\\").empty());
}

TEST_F(OutboundTest, AttachingTwiceGivesTwoLines) {
  const FidoAddress a{2, 200, 504, 0};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(outbound_.AttachFile(kFile, AttachPrefix::kNone, a, 'F', false),
              AttachResult::kDone);
    ASSERT_EQ(outbound_.AttachFile(kTic, AttachPrefix::kDelete, a, 'F', false),
              AttachResult::kDone);
  }
  // The same path a third time, now with another prefix. Lines are neither merged nor dropped as
  // duplicates; they stay in the order of the calls, with nothing, '^' or '#' in front for kNone,
  // kDelete and kTruncate.
  ASSERT_EQ(outbound_.AttachFile(kFile, AttachPrefix::kTruncate, a, 'F', false),
            AttachResult::kDone);
  EXPECT_EQ(host_.ReadFile("C:\\FIDO\\OUT\\00C801F8.FLO"),
            "C:\\FILES\\NODEDIFF.Z28\r\n"
            "^C:\\HOLD\\TK123456.TIC\r\n"
            "C:\\FILES\\NODEDIFF.Z28\r\n"
            "^C:\\HOLD\\TK123456.TIC\r\n"
            "#C:\\FILES\\NODEDIFF.Z28\r\n");
}

TEST_F(OutboundTest, FileAndTicAttachedTogetherInOneWrite) {
  const FidoAddress a{2, 200, 504, 0};
  const Outbound::Attachment both[] = {{kFile, AttachPrefix::kNone},
                                       {kTic, AttachPrefix::kDelete}};
  // Making the directory first and then clearing the calls leaves only what AttachFiles() itself
  // does to be counted.
  host_.MakeDirs(kOut);
  host_.ClearCalls();
  ASSERT_EQ(outbound_.AttachFiles(both, a, 'C', false), AttachResult::kDone);
  EXPECT_EQ(host_.ReadFile("C:\\FIDO\\OUT\\00C801F8.CLO"),
            "C:\\FILES\\NODEDIFF.Z28\r\n^C:\\HOLD\\TK123456.TIC\r\n");
  int opens = 0;
  for (const std::string& call : host_.calls()) {
    // The backslash after OUT limits the count to files inside the outbound directory. A single
    // open for two lines shows that the batch is not written as two separate attaches.
    if (call.rfind("Open C:\\FIDO\\OUT\\", 0) == 0) ++opens;
  }
  EXPECT_EQ(opens, 1);

  // Busy: both records, in order, in one append.
  ASSERT_EQ(outbound_.AttachFiles(both, a, 'C', true), AttachResult::kDone);
  std::string expected;
  // EncodePendingRecord() appends to `expected`, so the two calls build the whole file in order.
  // The first field is the prefix as a number, 0 for kNone and 1 for kDelete.
  ASSERT_TRUE(EncodePendingRecord({0, a, 'C', kFile}, &expected));
  ASSERT_TRUE(EncodePendingRecord({1, a, 'C', kTic}, &expected));
  EXPECT_EQ(host_.ReadFile(kSav), expected);

  // One unusable entry: nothing of the batch is written.
  const Outbound::Attachment bad[] = {{kFile, AttachPrefix::kNone},
                                      {"C:\\X\nY", AttachPrefix::kDelete}};
  // The bad path comes second, so the whole batch has to be checked before the first line is
  // written. Flavour 'H' is new in this test, which lets the missing .HLO file prove it.
  EXPECT_EQ(outbound_.AttachFiles(bad, a, 'H', false), AttachResult::kRefused);
  EXPECT_FALSE(host_.Exists("C:\\FIDO\\OUT\\00C801F8.HLO"));
}

TEST_F(OutboundTest, ExistingUpperCaseNamesAreReusedOnALowerCaseHost) {
  host_.set_lower_case_outbound(true);
  // An upper-case flow file on a host that creates lower-case names: adding a second file
  // 00c801f8.flo beside it would split the attaches of one node.
  host_.WriteFile("C:\\FIDO\\OUT\\00C801F8.FLO", "C:\\OLD.ZIP\r\n");
  host_.MakeDirs("C:\\FIDO\\OUT\\00C801F8.PNT");
  ASSERT_EQ(outbound_.AttachFile(kFile, AttachPrefix::kNone, {2, 200, 504, 0},
                                 'F', false),
            AttachResult::kDone);
  ASSERT_EQ(outbound_.AttachFile(kFile, AttachPrefix::kNone, {2, 200, 504, 1},
                                 'F', false),
            AttachResult::kDone);
  // Only the name that did not exist yet, 00000001.flo, follows the host's lower case; the flow
  // file and the .PNT directory keep the case they had.
  EXPECT_EQ(
      FilesUnder("C:\\FIDO\\OUT\\"),
      (std::vector<std::string>{"C:\\FIDO\\OUT\\00C801F8.FLO",
                                "C:\\FIDO\\OUT\\00C801F8.PNT\\00000001.flo"}));
  EXPECT_EQ(host_.ReadFile("C:\\FIDO\\OUT\\00C801F8.FLO"),
            "C:\\OLD.ZIP\r\nC:\\FILES\\NODEDIFF.Z28\r\n");

  // A flag of either case marks the destination busy.
  host_.WriteFile("C:\\FIDO\\OUT\\00C801F8.BSY", "");
  // The empty flag names no owner, so it cannot be taken over and the result stays kBusy.
  EXPECT_EQ(outbound_.CreateBusyFlag({2, 200, 504, 0}), BusyFlagResult::kBusy);
}

TEST_F(OutboundTest, LineLeftUnterminatedByAnotherWriterIsEndedFirst) {
  host_.WriteFile("C:\\FIDO\\OUT\\00C801F8.FLO", "C:\\OLD.ZIP");
  ASSERT_EQ(outbound_.AttachFile(kTic, AttachPrefix::kDelete, {2, 200, 504, 0},
                                 'F', false),
            AttachResult::kDone);
  // Without the line end put in first, the two entries would run together as one unusable line,
  // C:\OLD.ZIP^C:\HOLD\TK123456.TIC.
  EXPECT_EQ(host_.ReadFile("C:\\FIDO\\OUT\\00C801F8.FLO"),
            "C:\\OLD.ZIP\r\n^C:\\HOLD\\TK123456.TIC\r\n");
}

// Between two attaches of one run another program may change the flow
// file; whatever it did, no line of ours is glued to one of its own.
TEST_F(OutboundTest, ChangesByAnotherWriterBetweenOurAttachesAreSeen) {
  constexpr char kFlow[] = "C:\\FIDO\\OUT\\00C801F8.FLO";
  const std::string ours = std::string(kFile) + "\r\n";
  // The same size as our line, without its end.
  const std::string same_size = "C:\\" + std::string(ours.size() - 3, 'X');
  struct Case {
    const char* name;
    // Runs between the two attaches and plays the other program.
    std::function<void(FakeHost&)> change;
    std::string before_tic;  // the file's text before our second line
  };
  const Case cases[] = {
      {"nothing", [](FakeHost&) {}, ours},
      {"an unterminated line appended",
       [&](FakeHost& h) { h.WriteFile(kFlow, ours + "C:\\X.ZIP"); },
       ours + "C:\\X.ZIP\r\n"},
      {"replaced by a file of the same size without a line end",
       [&](FakeHost& h) {
         // A fatal assertion leaves only this lambda, not the test; the comparison after the
         // second attach still runs.
         ASSERT_EQ(h.Remove(kFlow), IoError::kOk);
         h.WriteFile(kFlow, same_size);
       },
       same_size + "\r\n"},
      {"rewritten in place a second later, same size, no line end",
       [&](FakeHost& h) {
         // Moves the clock so that the rewrite falls into a later second, while the size and the
         // name stay as they were.
         h.SetNow(h.Now() + 1);
         h.WriteFile(kFlow, same_size);
       },
       same_size + "\r\n"},
      {"our line marked sent in place, as the mailer does",
       [&](FakeHost& h) { h.WriteFile(kFlow, "~" + ours.substr(1)); },
       "~" + ours.substr(1)},
      {"emptied", [&](FakeHost& h) { h.WriteFile(kFlow, ""); }, ""},
  };
  const FidoAddress a{2, 200, 504, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.WriteFile(kFile, "data");
    host.WriteFile(kTic, "Area X\r\n");
    ScopedHost scoped(&host);
    // The same object makes both attaches, so whatever it remembers from the first must not
    // mislead it about the end of the file at the second.
    Outbound outbound{DefaultSettings()};
    ASSERT_EQ(outbound.AttachFile(kFile, AttachPrefix::kNone, a, 'F', false),
              AttachResult::kDone);
    ASSERT_EQ(host.ReadFile(kFlow), ours);
    c.change(host);
    ASSERT_EQ(outbound.AttachFile(kTic, AttachPrefix::kDelete, a, 'F', false),
              AttachResult::kDone);
    EXPECT_EQ(host.ReadFile(kFlow), c.before_tic + "^" + kTic + "\r\n");
  }
}

TEST_F(OutboundTest, FailedWriteLeavesNoPartOfTheLine) {
  const FidoAddress a{2, 200, 504, 0};
  host_.WriteFile("C:\\FIDO\\OUT\\00C801F8.FLO", "C:\\OLD.ZIP\r\n");
  // The line with '^' and its line end takes 23 bytes, so only part of it can reach the disk
  // before the write fails. That part has to be removed again, or a later attach would continue a
  // broken line.
  host_.SetDiskSpace(5);
  EXPECT_EQ(outbound_.AttachFile(kTic, AttachPrefix::kDelete, a, 'F', false),
            AttachResult::kFailed);
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("Error: Cannot write f/a C:\\HOLD\\TK123456.TIC to "
                        "2:200/504.0\n"));
  EXPECT_EQ(host_.ReadFile("C:\\FIDO\\OUT\\00C801F8.FLO"), "C:\\OLD.ZIP\r\n");

  host_.SetDiskSpace(1 << 20);
  // The same object must work again after the failure, and its new line must start right behind
  // the old one.
  ASSERT_EQ(outbound_.AttachFile(kTic, AttachPrefix::kDelete, a, 'F', false),
            AttachResult::kDone);
  EXPECT_EQ(host_.ReadFile("C:\\FIDO\\OUT\\00C801F8.FLO"),
            "C:\\OLD.ZIP\r\n^C:\\HOLD\\TK123456.TIC\r\n");
}

// A run killed at any byte of an attach leaves no line that a mailer acts
// on cut short, and a TIC live only after its file; the next run's lines
// then stand on lines of their own.
TEST_F(OutboundTest, AttachKilledAtAnyByteLeavesNoLiveLineCutShort) {
  constexpr char kFlow[] = "C:\\FIDO\\OUT\\00C801F8.FLO";
  const FidoAddress a{2, 200, 504, 0};
  const Outbound::Attachment both[] = {{kFile, AttachPrefix::kNone},
                                       {kTic, AttachPrefix::kDelete}};
  // The order matters: the TIC is the second entry, so a prefix of this list never holds the TIC
  // without its file.
  const std::vector<std::string> ours = {kFile, "^" + std::string(kTic)};
  // The lines a mailer acts on: all but empty and '~' ones, the text after
  // the last line end included (a CR at its end is a line end).
  auto live_lines = [](const std::string& text) {
    std::vector<std::string> live;
    size_t from = 0;
    // With text ending in a line end, `from` reaches text.size() once and yields an empty line,
    // which is skipped. The step of end + 2 then goes past the size and ends the loop.
    while (from <= text.size()) {
      size_t end = text.find("\r\n", from);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(from, end - from);
      // A kill between CR and LF leaves a lone CR at the end of the text; it is taken off so that
      // such a line still compares equal to the full path.
      if (end == text.size() && line.ends_with('\r')) line.pop_back();
      if (!line.empty() && line[0] != '~') live.push_back(line);
      from = end + 2;
    }
    return live;
  };
  // The three starting points are no flow file at all, one that ends properly and one whose last
  // line lacks its end.
  for (const std::string before : {"", "C:\\OLD.ZIP\r\n", "C:\\OLD.ZIP"}) {
    SCOPED_TRACE("flow file before: \"" + before + "\"");
    std::vector<std::string> old;
    if (!before.empty()) old.push_back("C:\\OLD.ZIP");
    // Records how many of our lines ever became live, so that the loop cannot pass merely because
    // each run was killed before it had written anything useful.
    size_t most_live = 0;
    for (uint64_t cut = 0; cut < 200; ++cut) {
      SCOPED_TRACE("killed after " + std::to_string(cut) + " steps");
      FakeHost host;
      host.WriteFile(kFile, "data");
      host.WriteFile(kTic, "Area X\r\n");
      host.MakeDirs(kOut);
      if (!before.empty()) host.WriteFile(kFlow, before);
      ScopedHost scoped(&host);
      {
        // The inner scope destroys `killed` before the kill is lifted further down, so nothing in
        // its destructor gets to run on a working host.
        Outbound killed{DefaultSettings()};
        host.KillAfter(cut, /*cut_writes=*/true);
        (void)killed.AttachFiles(both, a, 'F', false);
      }
      const std::string text = host.ReadFile(kFlow).value_or("");
      // What was in the file before must still be there unchanged, wherever the kill fell.
      ASSERT_TRUE(text.starts_with(before)) << text;
      std::vector<std::string> live = live_lines(text);
      // These two bounds also protect the iterator arithmetic below, which would leave `ours` if
      // the difference were negative or above 2.
      ASSERT_GE(live.size(), old.size()) << text;
      ASSERT_LE(live.size(), old.size() + ours.size()) << text;
      std::vector<std::string> expected = old;
      // The number of extra live lines decides which ones are expected. With one old line and two
      // live ones the difference is 1, so the result must be C:\OLD.ZIP and then the file; a live
      // TIC alone would not match.
      expected.insert(expected.end(), ours.begin(),
                      ours.begin() + (live.size() - old.size()));
      EXPECT_EQ(live, expected) << text;
      most_live = std::max(most_live, live.size() - old.size());

      host.KillAfter(std::nullopt);
      // A new object stands for the next run: it knows nothing of the killed one and has only the
      // file to go by.
      Outbound next_run{DefaultSettings()};
      ASSERT_EQ(next_run.AttachFiles(both, a, 'F', false), AttachResult::kDone);
      const std::string after = host.ReadFile(kFlow).value_or("");
      // Our two lines must come last, either after a line end or as the entire file. What the
      // killed run left may stand in front, but not on the same line.
      EXPECT_TRUE(
          after.ends_with("\r\n" + ours[0] + "\r\n" + ours[1] + "\r\n") ||
          after == ours[0] + "\r\n" + ours[1] + "\r\n")
          << after;
      // Lines that were already live before the kill are attached again, so they are expected
      // twice.
      expected.insert(expected.end(), ours.begin(), ours.end());
      EXPECT_EQ(live_lines(after), expected) << after;
    }
    // At least one cut must have let both lines go live, which shows that 200 steps reach the end
    // of the attach.
    EXPECT_EQ(most_live, ours.size());
  }
}

TEST_F(OutboundTest, FlowFileHeldByAnotherWriterFailsTheAttach) {
  const FidoAddress a{2, 200, 504, 0};
  host_.WriteFile("C:\\FIDO\\OUT\\00C801F8.FLO", "");
  OpenOptions deny_all;
  deny_all.access = Access::kReadWrite;
  deny_all.share = Share::kDenyAll;
  IoError error;
  // `other` stays open until the test ends, so its deny-all share is in force during the attach.
  std::unique_ptr<File> other =
      host_.Open("C:\\FIDO\\OUT\\00C801F8.FLO", deny_all, &error);
  ASSERT_TRUE(other);
  // A flow file that cannot be opened gives "Cannot f/a"; the text "Cannot write f/a" belongs to a
  // write that fails afterwards.
  EXPECT_EQ(outbound_.AttachFile(kFile, AttachPrefix::kNone, a, 'F', false),
            AttachResult::kFailed);
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("Error: Cannot f/a C:\\FILES\\NODEDIFF.Z28 to "
                        "2:200/504.0\n"));
}

TEST_F(OutboundTest, DirectoryThatCannotBeMadeFailsTheAttach) {
  // A plain file already has the name that zone 21 needs for its directory, 21 being hex 015.
  host_.WriteFile("C:\\FIDO\\OUT.015", "a file in the way");
  EXPECT_EQ(outbound_.AttachFile(kFile, AttachPrefix::kNone, {21, 1, 2, 0}, 'F',
                                 false),
            AttachResult::kFailed);
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("Error: Cannot create C:\\FIDO\\OUT.015\n"));
  // The flag would go into the same directory, so it fails for the same reason, with kError and
  // not kBusy.
  EXPECT_EQ(outbound_.CreateBusyFlag({21, 1, 2, 0}), BusyFlagResult::kError);
}

TEST_F(OutboundTest, UnusableAttachesAreRefused) {
  const FidoAddress a{2, 200, 504, 0};
  // A line break in the path would add a line of its own to the flow file.
  EXPECT_EQ(outbound_.AttachFile("C:\\A.ZIP\r\n^C:\\CONFIG.SYS",
                                 AttachPrefix::kNone, a, 'F', false),
            AttachResult::kRefused);
  // 'X' is not among the flavours F, H, C and D that give a flow file its first extension letter.
  EXPECT_EQ(outbound_.AttachFile(kFile, AttachPrefix::kNone, a, 'X', false),
            AttachResult::kRefused);
  EXPECT_EQ(outbound_.AttachFile("", AttachPrefix::kNone, a, 'F', false),
            AttachResult::kRefused);
  // Covers the pending file as well, since ZAM.SAV lies directly under C:\FIDO.
  EXPECT_TRUE(FilesUnder("C:\\FIDO\\").empty());
}

TEST_F(OutboundTest, BusyDestinationGetsItsAttachQueued) {
  const FidoAddress a{2, 200, 504, 0};
  ASSERT_EQ(outbound_.AttachFile(kTic, AttachPrefix::kDelete, a, 'H', true),
            AttachResult::kDone);
  ASSERT_EQ(outbound_.AttachFile(kFile, AttachPrefix::kNone, a, 'H', true),
            AttachResult::kDone);
  // With the busy argument set, the flow file must not be touched; both attaches go to the pending
  // file in the order of the calls.
  EXPECT_TRUE(FilesUnder(std::string(kOut)).empty());
  std::string expected;
  ASSERT_TRUE(EncodePendingRecord(
      {static_cast<uint8_t>(AttachPrefix::kDelete), a, 'H', kTic}, &expected));
  ASSERT_TRUE(EncodePendingRecord({0, a, 'H', kFile}, &expected));
  EXPECT_EQ(host_.ReadFile(kSav), expected);
  // Each record here takes 12 bytes plus its path: 12 + 20 for the TIC, which is the 32, and 12 +
  // 21 for the file.
  EXPECT_EQ(expected.size(), 32u + 12u + 21u);
}

TEST_F(OutboundTest, QueueingFailuresAreReportedAndLeaveWholeRecords) {
  const FidoAddress a{2, 200, 504, 0};
  ASSERT_EQ(outbound_.AttachFile(kTic, AttachPrefix::kDelete, a, 'H', true),
            AttachResult::kDone);
  // One whole record, to be found unchanged after all of the failures below.
  const std::string before = *host_.ReadFile(kSav);

  // Makes one open of the pending file fail, so the attach ends before anything is written.
  host_.FailOpen("*.SAV", IoError::kAccessDenied, 1);
  EXPECT_EQ(outbound_.AttachFile(kTic, AttachPrefix::kDelete, a, 'H', true),
            AttachResult::kFailed);
  EXPECT_THAT(host_.stdout_text(),
              HasSubstr("Error: cannot append to C:\\FIDO\\ZAM.SAV\n"));

  // Ten bytes cannot hold the 32-byte record. The part that was written has to go again, because a
  // reader could not find the start of the next record behind it.
  host_.SetDiskSpace(10);
  EXPECT_EQ(outbound_.AttachFile(kTic, AttachPrefix::kDelete, a, 'H', true),
            AttachResult::kFailed);
  host_.SetDiskSpace(1 << 20);

  // A path that could not be read back is not queued either.
  EXPECT_EQ(outbound_.AttachFile(std::string(260, 'x'), AttachPrefix::kNone, a,
                                 'H', true),
            AttachResult::kFailed);
  EXPECT_EQ(host_.ReadFile(kSav), before);
}

TEST_F(OutboundTest, BusyFlagHandshake) {
  const FidoAddress a{1, 105, 42, 7};
  const std::string flag = "C:\\FIDO\\OUT.001\\0069002A.PNT\\00000007.BSY";
  EXPECT_EQ(outbound_.CreateBusyFlag(a), BusyFlagResult::kCreated);
  // The flag names its owner, as the mailer's own flags do.
  EXPECT_EQ(host_.ReadFile(flag), "4242\n");
  // Even the run that made the flag gets kBusy for a second request; holding a flag is not counted
  // or nested.
  EXPECT_EQ(outbound_.CreateBusyFlag(a), BusyFlagResult::kBusy);
  outbound_.RemoveBusyFlag(a);
  EXPECT_FALSE(host_.Exists(flag));
  outbound_.RemoveBusyFlag(a);  // a missing flag is no error

  {
    BusyFlag held(outbound_, a);
    EXPECT_EQ(held.result(), BusyFlagResult::kCreated);
    EXPECT_TRUE(held.owned());
    // Moving hands over the duty to remove the flag. `held` must then own nothing, or both
    // destructors would try to remove it.
    BusyFlag moved = std::move(held);
    EXPECT_FALSE(held.owned());
    EXPECT_TRUE(moved.owned());
    EXPECT_TRUE(host_.Exists(flag));
  }
  EXPECT_FALSE(host_.Exists(flag));

  // Someone else's flag is left alone while its owner runs.
  host_.WriteFile(flag, "4711\n");
  // The owner has to be running, otherwise the flag would count as left behind and be taken over,
  // as the next test shows for process 977.
  host_.SetProcessRunning(4711, true);
  {
    BusyFlag other(outbound_, a);
    EXPECT_EQ(other.result(), BusyFlagResult::kBusy);
    EXPECT_FALSE(other.owned());
  }
  // Checked after `other` is gone: a BusyFlag that does not own the flag must leave it in place
  // when destroyed.
  EXPECT_EQ(host_.ReadFile(flag), "4711\n");
}

TEST_F(OutboundTest, FlagOfAProcessThatIsGoneIsTakenOver) {
  const FidoAddress a{2, 5020, 2, 0};
  // Net 5020 is hex 139C and node 2 is 0002.
  const std::string flag = "C:\\FIDO\\OUT\\139C0002.BSY";
  struct Case {
    const char* content;
    bool taken_over;
  };
  // Only a plain number followed by a line end, with or without CR, names an owner. Words,
  // trailing text and a minus sign do not, and such a flag stays as it is.
  const Case cases[] = {
      {"977\n", true},                  // a killed run (or mailer) left it
      {"977\r\n", true},  {"", false},  // no owner named: never touched
      {"binkd\n", false}, {"977 x\n", false}, {"-5\n", false},
  };
  for (const Case& c : cases) {
    host_.WriteFile(flag, c.content);
    // Process 977 is never marked as running, so its flag is free to take.
    BusyFlag held(outbound_, a);
    EXPECT_EQ(held.owned(), c.taken_over) << c.content;
    if (c.taken_over) {
      EXPECT_EQ(host_.ReadFile(flag), "4242\n");
      EXPECT_THAT(host_.stdout_text(),
                  HasSubstr("Removed busy flag C:\\FIDO\\OUT\\139C0002.BSY "
                            "left by process 977\n"));
    } else {
      EXPECT_EQ(host_.ReadFile(flag), c.content);
    }
    // The cases share one host, so the text of one must not satisfy the check of the next.
    host_.ClearOutput();
    // Gives up an owned flag before the Remove() below, which clears away the flags that were not
    // taken over.
    held.Release();
    (void)host_.Remove(flag);
  }
}

TEST_F(OutboundTest, NoOutboundConfigured) {
  OutboundSettings s = DefaultSettings();
  // Not even the entry for zone 0 is left to fall back on.
  s.outbounds.clear();
  Outbound none(s);
  EXPECT_FALSE(none.OutboundPath(2));
  EXPECT_EQ(
      none.AttachFile(kFile, AttachPrefix::kNone, {2, 200, 504, 0}, 'F', false),
      AttachResult::kNoOutbound);
  // The whole screen text is compared, so the message must appear exactly once and with nothing
  // else. It is read before CreateBusyFlag() runs.
  EXPECT_EQ(host_.stdout_text(), "\nNo outbound found in cfgs !\n\n");
  EXPECT_EQ(none.CreateBusyFlag({2, 200, 504, 0}), BusyFlagResult::kNoOutbound);
  EXPECT_FALSE(none.BusyFlagName({2, 200, 504, 0}));
}

#ifdef _WIN32
// On Windows the line is the full Windows path, and every name the mailer
// looks for is in upper case.
TEST(OutboundWin32Test, UpperCaseNamesAndWindowsPathsOnWindows) {
  zam::testing::NodeTree tree;
  tree.Write("area/NODEDIFF.Z28", "data");
  OutboundSettings s;
  s.outbounds = {{0, tree.Path("Outbound")}};
  s.main_zone = 2;
  s.pending_path = tree.Path("zam.SAV");
  Outbound outbound(s);
  // The slashes in this path must come out as backslashes in the flow file line.
  const std::string file = tree.root() + "/area/NODEDIFF.Z28";
  const std::string windows_path = tree.root() + "\\area\\NODEDIFF.Z28";
  ASSERT_EQ(outbound.AttachFile(file, AttachPrefix::kNone, {2, 200, 504, 0},
                                'H', false),
            AttachResult::kDone);
  // Zone 3 is not the main zone and the address has a point, so this takes all steps of the
  // naming: Outbound.003, then 139C0002.PNT, then 00000001.FLO.
  ASSERT_EQ(outbound.AttachFile(file, AttachPrefix::kDelete, {3, 5020, 2, 1},
                                'F', false),
            AttachResult::kDone);
  EXPECT_THAT(tree.List("Outbound"), ElementsAre("00C801F8.HLO"));
  EXPECT_THAT(tree.List(""), Contains("Outbound.003"));
  EXPECT_THAT(tree.List("Outbound.003"), ElementsAre("139C0002.PNT"));
  EXPECT_THAT(tree.List("Outbound.003/139C0002.PNT"),
              ElementsAre("00000001.FLO"));
  EXPECT_EQ(tree.Read("Outbound/00C801F8.HLO"), windows_path + "\r\n");
  EXPECT_EQ(tree.Read("Outbound.003/139C0002.PNT/00000001.FLO"),
            "^" + windows_path + "\r\n");
  EXPECT_EQ(outbound.CreateBusyFlag({2, 200, 504, 0}),
            BusyFlagResult::kCreated);
  EXPECT_THAT(tree.List("Outbound"), Contains("00C801F8.BSY"));
  // The flag is found whatever case another program wrote it in.
  EXPECT_EQ(outbound.CreateBusyFlag({2, 200, 504, 0}), BusyFlagResult::kBusy);
  outbound.RemoveBusyFlag({2, 200, 504, 0});
  EXPECT_THAT(tree.List("Outbound"), Not(Contains("00C801F8.BSY")));
}
#else
// On Linux the line names the file the way binkd opens it, and every name
// the mailer looks for is in lower case.
TEST(OutboundPosixTest, LowerCaseNamesAndHostPathsOnLinux) {
  zam::testing::NodeTree tree;
  tree.Write("area/NODEDIFF.Z28", "data");
  OutboundSettings s;
  s.outbounds = {{0, tree.Path("Outbound")}};
  s.main_zone = 2;
  s.pending_path = tree.Path("zam.SAV");
  Outbound outbound(s);
  // A program path in DOS form below a POSIX root.
  const std::string file = tree.root() + "\\area\\NODEDIFF.Z28";
  ASSERT_EQ(outbound.AttachFile(file, AttachPrefix::kNone, {2, 200, 504, 0},
                                'H', false),
            AttachResult::kDone);
  ASSERT_EQ(outbound.AttachFile(file, AttachPrefix::kDelete, {3, 5020, 2, 1},
                                'F', false),
            AttachResult::kDone);
  // Only the names that Outbound forms are in lower case. The configured directory "Outbound" and
  // the attached file's own name keep theirs, as they must on a case-sensitive system.
  EXPECT_EQ(tree.Read("Outbound/00c801f8.hlo"),
            tree.root() + "/area/NODEDIFF.Z28\r\n");
  EXPECT_EQ(tree.Read("Outbound.003/139c0002.pnt/00000001.flo"),
            "^" + tree.root() + "/area/NODEDIFF.Z28\r\n");
  EXPECT_EQ(outbound.CreateBusyFlag({2, 200, 504, 0}),
            BusyFlagResult::kCreated);
  EXPECT_THAT(tree.List("Outbound"), Contains("00c801f8.bsy"));
  EXPECT_EQ(outbound.CreateBusyFlag({2, 200, 504, 0}), BusyFlagResult::kBusy);
  outbound.RemoveBusyFlag({2, 200, 504, 0});
  EXPECT_THAT(tree.List("Outbound"), Not(Contains("00c801f8.bsy")));

  // A drive letter without its mapping names nothing here; the attach
  // fails (and is kept when it was queued) rather than write a dead line.
  EXPECT_EQ(outbound.AttachFile("Q:\\NOWHERE\\X.ZIP", AttachPrefix::kNone,
                                {2, 200, 504, 0}, 'H', false),
            AttachResult::kFailed);
  // Still the single line from the first attach, so the failed one added nothing.
  EXPECT_EQ(tree.Read("Outbound/00c801f8.hlo"),
            tree.root() + "/area/NODEDIFF.Z28\r\n");
}
#endif

}  // namespace
}  // namespace zam
