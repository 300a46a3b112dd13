// Forwarding: who gets a file, the Seenby lines added for them, the
// per-link flavour, TIC mode and AKA, and the busy-flag handshake.
#include "tic/forward.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tic/testing/toss_fixture.h"
#include "tic/tic_reader.h"

namespace zam {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr char kLinks[] =
    "FileLink 2:5020/2 Two *\n"
    "FileLink 2:5020/3 Three *C\n"
    "FileLink 2:5020/4 Four *T\n"
    "FileLink 2:5020/1.5 Point *H\n"
    "FileLink 21:1/100 Fsx *\n"
    "FileLink 2:5020/6 Six I\n"
    "FileLink 2:5020/7 Seven *\n"
    "FileLink 2:5020/10 Hub *\n"
    "FileLink 2:5020/11 Eleven #21:1/1 *\n";

constexpr char kAreaFile[] = "C:\\ZAM\\AREAS\\TEST\\F.ZIP";

class ForwardTest : public testing::TossFixture {
 protected:
  // Reads a TIC from 2:5020/10 (which has seen 2:5020/7) for `tag`.
  void Receive(std::string_view tag) {
    host().WriteFile("C:\\ZAM\\IN\\R.TIC",
                     "Area " + std::string(tag) +
                         "\nFrom 2:5020/10\nFile F.ZIP\nDesc Text\n"
                         "Seenby 2:5020/10\nSeenby 2:5020/7\n");
    ASSERT_EQ(ReadTicFile("C:\\ZAM\\IN\\R.TIC", false, &tic_, &rec_),
              TicReadResult::kUsable);
  }
  ForwardResult Forward(std::string_view tag) {
    return ForwardToLinks(ctx(), "", *config().file_areas.FindArea(tag), &tic_,
                          rec_);
  }
  // The lines of a flow file (LF-separated).
  std::vector<std::string> FlowLines(std::string_view path) const {
    std::vector<std::string> lines;
    ForEachTicLine(ReadText(path),
                   [&](std::string_view l) { lines.emplace_back(l); });
    return lines;
  }
  // The TIC attached in flow file `flow` (its "^" line), as text.
  std::string AttachedTic(std::string_view flow) const {
    for (const std::string& line : FlowLines(flow)) {
      if (!line.empty() && line[0] == '^') return ReadText(line.substr(1));
    }
    return "";
  }
  // The lines of `tic` that start with `keyword`.
  static std::vector<std::string> Lines(const std::string& tic,
                                        std::string_view keyword) {
    std::vector<std::string> out;
    ForEachTicLine(tic, [&](std::string_view l) {
      if (l.substr(0, keyword.size()) == keyword) out.emplace_back(l);
    });
    return out;
  }

  TicFile tic_;
  NewFileRec rec_;
};

TEST_F(ForwardTest, EveryOtherLinkGetsFileAndTicListingAllRecipients) {
  Configure(std::string(kLinks) +
            "FileArea TEST C:\\ZAM\\AREAS\\TEST\\ * 2 3 4 1.5 21:1/100 "
            "2:5020/6 7 10\n");
  Receive("TEST");
  ASSERT_EQ(Forward("TEST"), ForwardResult::kDone);

  // Not the sender (10), not the "I" link (6), not one that has seen it
  // (7); in the order of the area's links.
  std::vector<std::string> sent;
  for (const std::string& l : LogLines()) {
    if (l.rfind("*Sent-to", 0) == 0) sent.push_back(l);
  }
  EXPECT_THAT(sent,
              ElementsAre("*Sent-to 2:5020/2.0 F", "*Sent-to 2:5020/3.0 C",
                          "*Sent-to 2:5020/4.0 FT", "*Sent-to 2:5020/1.5 H",
                          "*Sent-to 21:1/100.0 F"));

  const std::string node_flow = "C:\\ZAM\\OUT\\139C0002.FLO";
  ASSERT_THAT(
      FlowLines(node_flow),
      ElementsAre(kAreaFile, ::testing::StartsWith("^C:\\ZAM\\HOLD\\TK")));
  EXPECT_THAT(FlowLines("C:\\ZAM\\OUT\\139C0004.FLO"), ElementsAre(kAreaFile));
  const std::string point_flow = "C:\\ZAM\\OUT\\139C0001.PNT\\00000005.HLO";
  const std::string zone_flow = "C:\\ZAM\\OUT.015\\00010064.FLO";
  ASSERT_EQ(FlowLines(point_flow).size(), 2u);
  ASSERT_EQ(FlowLines(zone_flow).size(), 2u);
  EXPECT_EQ(HoldFiles().size(), 4u) << "no TIC for the \"T\" link";

  // Every TIC lists the received Seenby lines, then every recipient that is
  // no point, then our AKA; the point's own TIC adds the point.
  const std::vector<std::string> nodes = {
      "Seenby 2:5020/10", "Seenby 2:5020/7", "Seenby 2:5020/2",
      "Seenby 2:5020/3",  "Seenby 2:5020/4", "Seenby 21:1/100"};
  std::vector<std::string> expected = nodes;
  expected.push_back("Seenby 2:5020/1");
  EXPECT_EQ(Lines(AttachedTic(node_flow), "Seenby"), expected);
  expected.push_back("Seenby 2:5020/1.5");
  EXPECT_EQ(Lines(AttachedTic(point_flow), "Seenby"), expected);
  // Zone 21 is reached from our AKA there.
  expected = nodes;
  expected.push_back("Seenby 21:1/1");
  const std::string zone_tic = AttachedTic(zone_flow);
  EXPECT_EQ(Lines(zone_tic, "Seenby"), expected);
  EXPECT_THAT(Lines(zone_tic, "From"), ElementsAre("From 21:1/1"));
  EXPECT_THAT(Lines(zone_tic, "Pw"), ElementsAre("Pw Fsx"));
  EXPECT_THAT(Lines(AttachedTic(point_flow), "Pw"), ElementsAre("Pw Point"));
  // The seen-by set itself is as received.
  EXPECT_FALSE(tic_.seen_by.Contains({2, 5020, 2, 0}));
}

TEST_F(ForwardTest, EntryFlagsOverrideTheLinkAndTheAreaAkaWins) {
  Configure(std::string(kLinks) +
            "FileArea TEST C:\\ZAM\\AREAS\\TEST\\ * #21:1/1 "
            "H2:5020/2 S4 11\n"
            "FileArea PLAIN C:\\ZAM\\AREAS\\TEST\\ * 11 T2\n");
  Receive("TEST");
  ASSERT_EQ(Forward("TEST"), ForwardResult::kDone);
  EXPECT_THAT(LogLines(), Contains("*Sent-to 2:5020/2.0 H"));
  // "S" on the entry beats the link's "T".
  EXPECT_THAT(LogLines(), Contains("*Sent-to 2:5020/4.0 F"));
  const std::string four = AttachedTic("C:\\ZAM\\OUT\\139C0004.FLO");
  EXPECT_THAT(Lines(four, "From"), ElementsAre("From 21:1/1"));
  EXPECT_THAT(Lines(four, "Path 21:1/1 "), Not(IsEmpty()));

  // Without an area AKA the link's own (#21:1/1) counts; "T" on the entry
  // sends no TIC.
  Receive("PLAIN");
  ASSERT_EQ(Forward("PLAIN"), ForwardResult::kDone);
  EXPECT_THAT(Lines(AttachedTic("C:\\ZAM\\OUT\\139C000B.FLO"), "From"),
              ElementsAre("From 21:1/1"));
  EXPECT_THAT(LogLines(), Contains("*Sent-to 2:5020/2.0 FT"));
}

TEST_F(ForwardTest, SingleDestinationGetsItAloneWithItsZoneAka) {
  Configure(std::string(kLinks) +
            "FileArea TEST C:\\ZAM\\AREAS\\TEST\\ * 2 3\n");
  Receive("TEST");
  rec_.flags |= kNewFileSingleDestination;
  rec_.destination = {21, 5, 9, 0};  // no FileLink: hold, no password
  ASSERT_EQ(Forward("TEST"), ForwardResult::kDone);
  EXPECT_THAT(LogLines(), Contains("*Sent-to 21:5/9.0 H"));
  EXPECT_FALSE(host().Exists("C:\\ZAM\\OUT\\139C0002.FLO"));
  const std::string tic = AttachedTic("C:\\ZAM\\OUT.015\\00050009.HLO");
  EXPECT_THAT(Lines(tic, "From"), ElementsAre("From 21:1/1"));
  EXPECT_THAT(Lines(tic, "Seenby 21:5/9"), ElementsAre("Seenby 21:5/9"));
  EXPECT_THAT(Lines(tic, "Pw"), IsEmpty());
}

TEST_F(ForwardTest, BusyLinkIsQueuedAndFlagsAreGivenBack) {
  Configure(std::string(kLinks) + "BusyFlags\n" +
            "FileArea TEST C:\\ZAM\\AREAS\\TEST\\ * 2 3\n");
  host().WriteFile("C:\\ZAM\\OUT\\139c0002.bsy", "");  // the mailer's
  Receive("TEST");
  ASSERT_EQ(Forward("TEST"), ForwardResult::kDone);
  EXPECT_THAT(LogLines(), Contains("*Sent-to 2:5020/2.0 F BSY"));
  EXPECT_THAT(LogLines(), Contains("*Sent-to 2:5020/3.0 C"));
  EXPECT_FALSE(host().Exists("C:\\ZAM\\OUT\\139C0002.FLO"));
  EXPECT_TRUE(host().Exists("C:\\ZAM\\OUT\\139c0002.bsy")) << "not ours";
  EXPECT_FALSE(host().Exists("C:\\ZAM\\OUT\\139C0003.BSY")) << "given back";
  // File and TIC queued together: two records, the TIC with "^".
  const std::string saved = host().ReadFile("C:\\ZAM\\ZAM.SAV").value_or("");
  ASSERT_GE(saved.size(), 24u);
  EXPECT_EQ(saved[0], 0);
  EXPECT_THAT(saved, HasSubstr(kAreaFile));
  EXPECT_THAT(saved, HasSubstr("C:\\ZAM\\HOLD\\TK"));
}

TEST_F(ForwardTest, ARefusingLinkIsQueuedOrLoggedAndTheOthersAreServed) {
  Configure(std::string(kLinks) +
            "FileArea TEST C:\\ZAM\\AREAS\\TEST\\ * 2 3 4\n");
  // A flow file that refuses the lines: the link's share is queued for the
  // next run, like a busy link's.
  host().FailOpen("139C0003.CLO", IoError::kAccessDenied, 1);
  Receive("TEST");
  EXPECT_EQ(Forward("TEST"), ForwardResult::kDone);
  EXPECT_THAT(LogLines(), Contains("*Sent-to 2:5020/2.0 F"));
  EXPECT_THAT(LogLines(), Contains("*Sent-to 2:5020/3.0 C BSY"));
  EXPECT_THAT(LogLines(), Contains("*Sent-to 2:5020/4.0 FT"));
  EXPECT_THAT(host().ReadFile("C:\\ZAM\\ZAM.SAV").value_or(""),
              HasSubstr(kAreaFile));
  EXPECT_EQ(HoldFiles().size(), 2u) << "2:5020/4 takes no TIC";

  // The queue refuses too: that link alone goes without, and says so.
  (void)host().Remove("C:\\ZAM\\ZAM.SAV");
  host().FailOpen("139C0003.CLO", IoError::kAccessDenied, FakeHost::kAlways);
  host().FailOpen("ZAM.SAV", IoError::kAccessDenied, FakeHost::kAlways);
  Receive("TEST");
  EXPECT_EQ(Forward("TEST"), ForwardResult::kFailed);
  EXPECT_THAT(LogLines(), Contains("!Error: F.ZIP not sent to 2:5020/3.0"));
  EXPECT_EQ(FlowLines("C:\\ZAM\\OUT\\139C0002.FLO").size(), 4u);
  EXPECT_EQ(FlowLines("C:\\ZAM\\OUT\\139C0004.FLO").size(), 2u);
  EXPECT_EQ(HoldFiles().size(), 3u) << "the refused link's TIC is gone";

  // A TIC that cannot be written stops the forwarding before anything is
  // attached for anybody.
  host().FailOpen("TK*.TIC", IoError::kNoSpace, FakeHost::kAlways);
  Receive("TEST");
  EXPECT_EQ(Forward("TEST"), ForwardResult::kFailed);
  EXPECT_THAT(LogLines(), Contains("!Disk Full !"));
  EXPECT_EQ(FlowLines("C:\\ZAM\\OUT\\139C0002.FLO").size(), 4u);
  EXPECT_EQ(HoldFiles().size(), 3u);
}

TEST(ForwardChoiceTest, FlavourTicAndAkaWithoutLink) {
  const Recipient bare{{2, 5020, 9, 0}, nullptr, nullptr};
  EXPECT_EQ(FlavourLetterFor(bare), 'H');
  EXPECT_TRUE(WantsTic(bare));
  FileLinkRec link;
  link.flags = kFlavourDirect | kSendNoTic | kSendWithTic;
  const Recipient both{link.address, &link, nullptr};
  EXPECT_EQ(FlavourLetterFor(both), 'D');
  EXPECT_TRUE(WantsTic(both)) << "\"T\" with \"S\" still sends a TIC";
}

}  // namespace
}  // namespace zam
