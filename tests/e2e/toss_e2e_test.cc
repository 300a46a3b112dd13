// Tossing as the mailer's script sees it: a node tree with an inbound, one
// run of zam, and the exit code, log lines, areas, files.bbs, hold
// directory and outbound it leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "platform/host.h"
#include "support/node_tree.h"

namespace zam::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Our node 2:5020/1. Link 2 sends (and receives), 3 gets hold mail, 4 only
// receives, 5 gets the file without TIC, 1.7 is our point.
constexpr char kGlobals[] =
    "Address 2:5020/1\n"
    "Address 21:1/1\n"
    "OutBound outbound\n"
    "TicHold tichold\n"
    "NetFile inbound\n";
constexpr char kLinksAndAreas[] =
    "FileLink 2:5020/2 Two *\n"
    "FileLink 2:5020/3 Three *H\n"
    "FileLink 2:5020/4 Four O\n"
    "FileLink 2:5020/5 Five *T\n"
    "FileLink 2:5020/1.7 Seven *\n"
    "FileArea TEST areas/test * 2 3 4 5 1.7\n";

constexpr char kData[] = "the file's bytes\r\n";

class TossE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Configure("");
    tree_.MakeDir("inbound");
    tree_.MakeDir("outbound");
    tree_.MakeDir("areas/test");
  }
  // The configuration: our globals, `extra` global statements, the links
  // and the area.
  void Configure(std::string_view extra) {
    tree_.Write("zam.cfg",
                std::string(kGlobals) + std::string(extra) + kLinksAndAreas);
  }
  // Puts F.ZIP and a TIC for it from 2:5020/2 into the inbound; `lines`
  // replaces or adds lines ("Pw Wrong").
  void Receive(std::string_view lines = "Pw Two\n",
               std::string_view tic = "A.TIC") {
    tree_.Write("inbound/F.ZIP", kData);
    tree_.WriteCrLf("inbound/" + std::string(tic),
                    "Area TEST\nOrigin 2:5020/2\nFrom 2:5020/2\nFile F.ZIP\n"
                    "Desc A test file\nCRC " +
                        CrcOf(kData) +
                        "\nPath 2:5020/2 1 Thu Jan 01 00:00:01 1970 UTC\n"
                        "Seenby 2:5020/2\n" +
                        std::string(lines));
  }
  ZamRun Toss(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "-lzam.log");
    ZamRun run = tree_.Run(args);
    log_ = tree_.LogLines("zam.log");
    return run;
  }
  // The lines of `rel` without their CR LF.
  std::vector<std::string> Lines(std::string_view rel) const {
    std::vector<std::string> out;
    std::string text = tree_.Read(rel);
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
      pos = end + 1;
    }
    return out;
  }
  // The TIC a flow file attaches (its "^" line), relative to the tree.
  std::string AttachedTic(std::string_view flow) const {
    for (const std::string& line : Lines(flow)) {
      if (!line.empty() && line[0] == '^') {
        return line.substr(1 + tree_.root().size() + 1);
      }
    }
    return "";
  }
  bool Logged(char level, std::string_view text) const {
    for (const LogLine& l : log_) {
      if (l.level == level && l.text == text) return true;
    }
    return false;
  }

  NodeTree tree_;
  std::vector<LogLine> log_;
};

TEST_F(TossE2eTest, AcceptedFileIsPlacedListedAndForwarded) {
  Receive();
  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(tree_.Read("areas/test/F.ZIP"), kData);
  EXPECT_THAT(tree_.List("inbound"), IsEmpty()) << "file moved, TIC deleted";
  // A new list takes the name DOS systems give it.
  EXPECT_EQ(tree_.Read("areas/test/Files.Bbs"), "F.ZIP        A test file\r\n");

  EXPECT_TRUE(Logged(':', HostSlashes("Scanning Inbound inbound/")));
  EXPECT_TRUE(Logged(':', HostSlashes("Processing: inbound/A.TIC")));
  EXPECT_TRUE(Logged('*', "RCV: TEST F.ZIP 18 2:5020/2.0"));
  EXPECT_TRUE(Logged(
      '+', HostSlashes("Moving inbound/F.ZIP to ") + "areas/test/F.ZIP"));
  // The sender gets nothing back; the others in the area's order.
  std::vector<std::string> sent;
  for (const LogLine& l : log_) {
    if (l.text.rfind("Sent-to", 0) == 0) sent.push_back(l.text);
  }
  EXPECT_THAT(sent,
              ElementsAre("Sent-to 2:5020/3.0 H", "Sent-to 2:5020/4.0 F",
                          "Sent-to 2:5020/5.0 FT", "Sent-to 2:5020/1.7 F"));

  // The outbound in lower case (upper case on Windows), lines naming the
  // file in its area and the TIC to delete once sent.
  EXPECT_THAT(
      tree_.List("outbound"),
      ElementsAre(OutboundName("139c0001.pnt"), OutboundName("139c0003.hlo"),
                  OutboundName("139c0004.flo"), OutboundName("139c0005.flo")));
  const std::string file_line = tree_.root() + HostSlashes("/areas/test/F.ZIP");
  EXPECT_THAT(Lines("outbound/139c0005.flo"), ElementsAre(file_line));
  const std::vector<std::string> hold_flow = Lines("outbound/139c0003.hlo");
  ASSERT_EQ(hold_flow.size(), 2u);
  EXPECT_EQ(hold_flow[0], file_line);
  const std::string tic_line = "^" + tree_.root() + HostSlashes("/tichold/TK");
  EXPECT_EQ(hold_flow[1].substr(0, tic_line.size()), tic_line);
  // std::regex: GoogleTest's own on Windows knows no brackets.
  EXPECT_TRUE(std::regex_match(
      hold_flow[1].substr(std::min(tic_line.size(), hold_flow[1].size())),
      std::regex("[0-9]{6}\\.TIC")))
      << hold_flow[1];
  EXPECT_EQ(tree_.List("tichold").size(), 3u);

  // The TIC for the point, line by line.
  const std::string point_tic =
      AttachedTic("outbound/139c0001.pnt/00000007.flo");
  std::vector<std::string> tic = Lines(point_tic);
  ASSERT_EQ(tic.size(), 16u) << tree_.Read(point_tic);
  EXPECT_THAT(std::vector<std::string>(tic.begin(), tic.begin() + 7),
              ElementsAre("Area TEST", "Origin 2:5020/2", "From 2:5020/1",
                          "File F.ZIP", "Desc A test file",
                          "CRC " + CrcOf(kData), "Created by ZAM NT 2.34"));
  EXPECT_EQ(tic[7], "Path 2:5020/2 1 Thu Jan 01 00:00:01 1970 UTC");
  EXPECT_TRUE(std::regex_match(
      tic[8], std::regex("Path 2:5020/1 [0-9]+ [A-Z][a-z][a-z] [A-Z][a-z][a-z] "
                         "[0-9][0-9] [0-9:]{8} [0-9]{4} UTC")))
      << tic[8];
  EXPECT_THAT(std::vector<std::string>(tic.begin() + 9, tic.end()),
              ElementsAre("Seenby 2:5020/2", "Seenby 2:5020/3",
                          "Seenby 2:5020/4", "Seenby 2:5020/5",
                          "Seenby 2:5020/1", "Seenby 2:5020/1.7", "Pw Seven"));
  // A node's TIC does not list the point.
  EXPECT_THAT(Lines(AttachedTic("outbound/139c0004.flo")),
              Not(Contains("Seenby 2:5020/1.7")));
}

TEST_F(TossE2eTest, ReplacesDeletesTheOldFileAndItsEntry) {
  tree_.Write("areas/test/OLD.ZIP", "old");
  tree_.WriteCrLf("areas/test/files.bbs",
                  "OLD.ZIP      The old one\n"
                  "-- a comment that stays\n");
  Receive("Pw Two\nReplaces old.zip\n");
  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_FALSE(tree_.Exists("areas/test/OLD.ZIP"));
  EXPECT_EQ(tree_.Read("areas/test/files.bbs"),
            "-- a comment that stays\r\n"
            "F.ZIP        A test file\r\n");
  EXPECT_TRUE(Logged('#', "Replaces old.zip"));
  EXPECT_TRUE(Logged('#', "old.zip removed from areas/test/files.bbs"));
  // The forwarded TIC carries the Replaces on.
  EXPECT_THAT(Lines(AttachedTic("outbound/139c0004.flo")),
              Contains("Replaces old.zip"));
}

// A refused TIC becomes .BAD and leaves its file in the inbound.
struct Refusal {
  const char* name;
  const char* extra_config;  // global statements
  const char* tic_lines;     // added to the TIC
  bool with_file;
  const char* from;  // replaces the sender when not null
  std::vector<LogLine> lines;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class TossRefusalTest : public TossE2eTest,
                        public ::testing::WithParamInterface<Refusal> {};

TEST_P(TossRefusalTest, IsRenamedToBadWithItsLogLine) {
  const Refusal& c = GetParam();
  Configure(c.extra_config);
  Receive(c.tic_lines);
  if (c.from != nullptr) {
    std::string tic = tree_.Read("inbound/A.TIC");
    tic.replace(tic.find("From 2:5020/2"), 13, std::string("From ") + c.from);
    tree_.Write("inbound/A.TIC", tic);
  }
  if (!c.with_file) std::remove(tree_.Path("inbound/F.ZIP").c_str());
  ZamRun run = Toss();
  // Every TIC met is a record of the run.
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(tree_.Exists("inbound/A.BAD"));
  EXPECT_FALSE(tree_.Exists("inbound/A.TIC"));
  EXPECT_EQ(tree_.Exists("inbound/F.ZIP"), c.with_file);
  EXPECT_FALSE(tree_.Exists("areas/test/F.ZIP"));
  EXPECT_THAT(tree_.List("outbound"), IsEmpty());
  for (const LogLine& l : c.lines) EXPECT_THAT(log_, Contains(l));
  EXPECT_THAT(log_, Contains(LogLine{'#', "A.TIC -> A.BAD"}));
  for (const LogLine& l : log_) {
    EXPECT_THAT(l.text, Not(HasSubstr("Two"))) << "no password in the log";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, TossRefusalTest,
    ::testing::Values(
        Refusal{"PasswordMismatch",
                "",
                "Pw Wrong\n",
                true,
                nullptr,
                {{'#', "Error: Password Mismatch !"}}},
        Refusal{"NotLinked",
                "",
                "Pw Two\n",
                true,
                "2:5020/9",
                {{'#', "Error: Sender Not Linked !"}}},
        Refusal{"ReceiveOnly",
                "",
                "Pw Four\n",
                true,
                "2:5020/4",
                {{'#', "Error: Sender is Receive Only !"}}},
        Refusal{"CrcError",
                "CheckCRC\n",
                "Pw Two\nCRC 12345678\n",
                true,
                nullptr,
                {{'#', "Error: Expected Crc: 12345678  Computed CRC: " +
                           CrcOf(kData)}}},
        Refusal{"MissingFile",
                "",
                "Pw Two\n",
                false,
                nullptr,
                {{'#', "Error: Missing File F.ZIP (Area TEST)"}}},
        Refusal{"UnknownArea",
                "",
                "Pw Two\nArea NOPE\n",
                true,
                nullptr,
                {{'#', "Error: Unknown Area NOPE from 2:5020/2.0"}}},
        Refusal{"NotAllowedToCreate",
                "NewAreasFrom 2:5020/3\n",
                "Pw Two\nArea NOPE\n",
                true,
                nullptr,
                {{'#',
                  "Error: Missing authorization to create new Area NOPE "
                  "from 2:5020/2.0"}}},
        Refusal{"CannotCreate",
                "NewAreasFrom 2:5020/2\n",
                // A tag the area configuration could not hold.
                "Pw Two\nArea NO\"PE\n",
                true,
                nullptr,
                {{'#', "Error: Cannot Create Area NO\"PE from 2:5020/2.0"}}},
        Refusal{"NoPasswordInSecureMode",
                "",
                "",
                true,
                nullptr,
                {{'#', "Bad Tic File: A.TIC"}}},
        Refusal{"FileOutsideTheInbound",
                "",
                "Pw Two\nFile ../zam.cfg\n",
                true,
                nullptr,
                {{'#', "Error: File ../zam.cfg has a directory part"},
                 {'#', "Bad Tic File: A.TIC"}}}),
    [](const ::testing::TestParamInfo<Refusal>& info) {
      return info.param.name;
    });

TEST_F(TossE2eTest, NoPasswordForALinkWithOneIsAMismatch) {
  Receive("");
  ZamRun run = Toss({"-t"});  // secure mode off: a TIC without Pw is read
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Logged('#', "Error: Password Mismatch !"));
  EXPECT_TRUE(tree_.Exists("areas/test/F.ZIP"));
}

TEST_F(TossE2eTest, SecureModeOffWarnsAndProceeds) {
  const struct {
    const char* lines;
    const char* from;
    const char* error;
  } cases[] = {
      {"Pw Wrong\n", nullptr, "Error: Password Mismatch !"},
      {"Pw Two\n", "2:5020/9", "Error: Sender Not Linked !"},
      {"Pw Four\n", "2:5020/4", "Error: Sender is Receive Only !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    std::remove(tree_.Path("areas/test/F.ZIP").c_str());
    Receive(c.lines);
    if (c.from != nullptr) {
      std::string tic = tree_.Read("inbound/A.TIC");
      tic.replace(tic.find("From 2:5020/2"), 13, std::string("From ") + c.from);
      tree_.Write("inbound/A.TIC", tic);
    }
    ZamRun run = Toss({"-t"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(Logged('#', c.error));
    EXPECT_TRUE(Logged(' ', "Warning: SecureMode Off; proceeding anyway !"));
    EXPECT_TRUE(tree_.Exists("areas/test/F.ZIP"));
    EXPECT_FALSE(tree_.Exists("inbound/A.TIC"));
    EXPECT_FALSE(tree_.Exists("inbound/A.BAD"));
  }
  // NoSecure in the configuration means the same, and -t turns it back on.
  Configure("NoSecure\n");
  Receive("Pw Wrong\n");
  ZamRun run = Toss({"-t"});
  EXPECT_TRUE(tree_.Exists("inbound/A.BAD")) << run.out;
}

TEST_F(TossE2eTest, ExistingBadNameKeepsTheTic) {
  tree_.Write("inbound/A.BAD", "an older refusal");
  Receive("Pw Wrong\n");
  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Logged('!', "Error: Rename Failed !"));
  EXPECT_TRUE(tree_.Exists("inbound/A.TIC"));
  EXPECT_EQ(tree_.Read("inbound/A.BAD"), "an older refusal");
  EXPECT_TRUE(tree_.Exists("inbound/F.ZIP"));
}

// The mailer opens the flow-file lines as they stand: on a host that tells
// letter case apart they name the directories as they are on disk, not as
// the configuration writes them, for every link and every TIC.
TEST_F(TossE2eTest, FlowLinesNameTheDirectoriesAsOnDisk) {
  tree_.MakeDir("Areas/Test");
  tree_.MakeDir("TicHold");
  tree_.Write("zam.cfg",
              "Address 2:5020/1\nOutBound outbound\nTicHold TICHOLD\\\n"
              "NetFile inbound\n"
              "FileLink 2:5020/2 Two *\nFileLink 2:5020/3 Three *\n"
              "FileLink 2:5020/4 Four *\n"
              "FileArea TEST AREAS\\TEST\\ * 2 3 4\n");
  Receive();
  tree_.Write("inbound/G.ZIP", kData);
  tree_.WriteCrLf("inbound/B.TIC",
                  "Area TEST\nFrom 2:5020/2\nFile G.ZIP\nPw Two\n");
  ZamRun run = Toss();
  ASSERT_EQ(run.exit_code, 0) << run.out;
  for (const char* flow : {"outbound/139c0003.flo", "outbound/139c0004.flo"}) {
    SCOPED_TRACE(flow);
    const std::vector<std::string> lines = Lines(flow);
    ASSERT_EQ(lines.size(), 4u) << tree_.Read(flow);
    for (size_t i = 0; i < lines.size(); ++i) {
      const bool tic = i % 2 == 1;
      const std::string path = tic ? lines[i].substr(1) : lines[i];
      EXPECT_EQ(path.substr(0, tree_.root().size()), tree_.root());
      const std::string rel = path.substr(tree_.root().size() + 1);
#ifndef _WIN32
      EXPECT_EQ(rel.substr(0, tic ? 8 : 11), tic ? "TicHold/" : "Areas/Test/")
          << path;
#endif
      EXPECT_TRUE(tree_.Exists(rel)) << path;
    }
  }
}

TEST_F(TossE2eTest, EmptyInboundEndsWith1) {
  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_TRUE(Logged(':', HostSlashes("Scanning Inbound inbound/")));
  for (const LogLine& l : log_) EXPECT_NE(l.text.rfind("Processing", 0), 0u);
}

TEST_F(TossE2eTest, BusyLinkIsQueuedAndReSentByTheNextRun) {
  Configure("BusyFlags\n");
  // The mailer is calling: its flag names a process that runs (this test).
  const std::string mailer_flag =
      std::to_string(CurrentHost().ProcessId()) + "\n";
  tree_.Write("outbound/139c0003.bsy", mailer_flag);
  Receive();
  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Logged('*', "Sent-to 2:5020/3.0 H BSY"));
  EXPECT_TRUE(Logged('*', "Sent-to 2:5020/4.0 F"));
  EXPECT_FALSE(tree_.Exists("outbound/139c0003.hlo"));
  EXPECT_FALSE(tree_.Exists("outbound/139c0004.bsy")) << "ours, given back";
  EXPECT_EQ(tree_.Read("outbound/139c0003.bsy"), mailer_flag);
  ASSERT_TRUE(tree_.Exists("zam.SAV"));
  const std::string tic = AttachedTic("outbound/139c0004.flo");

  // Still busy: queued again.
  run = Toss();
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_TRUE(Logged('+', "ReSent-to 2:5020/3.0 H BSY areas/test/F.ZIP"));
  EXPECT_FALSE(tree_.Exists("outbound/139c0003.hlo"));

  // The mailer is done: the next run attaches both.
  std::remove(tree_.Path("outbound/139c0003.bsy").c_str());
  run = Toss();
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_TRUE(Logged('+', "ReSent-to 2:5020/3.0 H areas/test/F.ZIP"));
  const std::vector<std::string> flow = Lines("outbound/139c0003.hlo");
  ASSERT_EQ(flow.size(), 2u);
  EXPECT_EQ(flow[0], tree_.root() + HostSlashes("/areas/test/F.ZIP"));
  EXPECT_THAT(flow[1], HasSubstr(HostSlashes("/tichold/TK")));
  EXPECT_NE(flow[1].substr(1), tree_.root() + HostSlashes("/") + tic)
      << "its own TIC";
  EXPECT_FALSE(tree_.Exists("zam.SAV"));
  EXPECT_FALSE(tree_.Exists("outbound/139c0003.bsy"));
}

}  // namespace
}  // namespace zam::testing
