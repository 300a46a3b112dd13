// Files that do not arrive as their TIC says: a TIC that comes before its
// file (HoldEarlyTic), a file the mailer saved under another name; and the
// RunReport that tells a monitoring script what became of each TIC.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "support/node_tree.h"

namespace zam::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// The tests build a small node in a NodeTree, run zam on it and judge the run by its exit code,
// its log, its report and the files it leaves. Configure and WriteTic prepare the tree and have to
// come before the Toss they are meant for; Logged then searches the lines that Toss read. Log and
// report grow over the runs in one tree, so what is expected after a second Toss includes the
// lines of the first.
constexpr char kData[] = "the new file's bytes\r\n";
constexpr char kOldData[] = "an older file of the same name\r\n";

// The node is 2:5020/1, with one area that links 2 and 3 share. The TICs come from link 2, so a
// placed file is due to link 3 alone.
class InboundArrivalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Configure("");
    tree_->MakeDir("inbound");
    tree_->MakeDir("outbound");
    tree_->MakeDir("areas/test");
  }
  // Writes the whole zam.cfg anew, so the last call counts. `extra` goes in before the FileLink
  // lines and must be empty or end with a newline, or it would run into the first of them.
  void Configure(std::string_view extra) {
    tree_->Write("zam.cfg",
                 "Address 2:5020/1\nOutBound outbound\n"
                 "TicHold tichold\nNetFile inbound\n" +
                     std::string(extra) +
                     "FileLink 2:5020/2 Two *\n"
                     "FileLink 2:5020/3 Three *\n"
                     "FileArea TEST areas/test * 2 3\n");
  }
  // A TIC from 2:5020/2 for `file` with kData's CRC; `extra` adds lines.
  void WriteTic(std::string_view tic, std::string_view file = "F.ZIP",
                std::string_view extra = "CRC ") {
    // The default "CRC " is a marker, completed here with the CRC of kData. An empty `extra`
    // leaves a blank line and so a TIC without a CRC.
    std::string crc_line(extra);
    if (crc_line == "CRC ") crc_line += CrcOf(kData);
    tree_->WriteCrLf("inbound/" + std::string(tic),
                     "Area TEST\nOrigin 2:5020/2\nFrom 2:5020/2\nFile " +
                         std::string(file) + "\nDesc A test file\n" + crc_line +
                         "\nPw Two\nSeenby 2:5020/2\n");
  }
  // Sets the time of `rel` to `age` seconds ago.
  void Age(std::string_view rel, long age) {
    const time_t t = std::time(nullptr) - age;
    struct utimbuf times {
      t, t
    };
    ASSERT_EQ(utime(tree_->Path(rel).c_str(), &times), 0);
  }
  // Reads the whole log again, so log_ also holds the lines of earlier runs in the same tree.
  ZamRun Toss() {
    ZamRun run = tree_->Run({"-lzam.log"});
    log_ = tree_->LogLines("zam.log");
    return run;
  }
  bool Logged(char level, std::string_view text) const {
    for (const LogLine& l : log_) {
      if (l.level == level && l.text == text) return true;
    }
    return false;
  }

  // A new empty tree (for each case of a table).
  void Fresh() {
    // The new tree is empty and SetUp writes the plain configuration, so a case calls Configure
    // after this, not before.
    tree_ = std::make_unique<NodeTree>();
    SetUp();
  }

  std::unique_ptr<NodeTree> tree_ = std::make_unique<NodeTree>();
  std::vector<LogLine> log_;
};

TEST_F(InboundArrivalTest, EarlyTicWaitsForItsFileWithoutHoldingUpOthers) {
  Configure("HoldEarlyTic 2\n");
  WriteTic("A.TIC");  // its F.ZIP comes later
  WriteTic("B.TIC", "G.ZIP");
  tree_->Write("inbound/G.ZIP", kData);

  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Logged('+', "Waiting for F.ZIP (Area TEST): A.TIC kept"));
  EXPECT_THAT(tree_->List("inbound"), ElementsAre("A.TIC"));
  EXPECT_EQ(tree_->Read("areas/test/G.ZIP"), kData) << "B.TIC was tossed";

  // A run before the file comes logs the wait once more and changes
  // nothing.
  run = Toss();
  // The first run gave 0 because B.TIC was placed; a run in which a TIC only waits gives 1.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                          [](const LogLine& l) {
                            return l.text.starts_with("Waiting for F.ZIP");
                          }),
            2);
  EXPECT_THAT(tree_->List("inbound"), ElementsAre("A.TIC"));

  // The file arrives: the next run tosses the TIC.
  tree_->Write("inbound/F.ZIP", kData);
  run = Toss();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(tree_->Read("areas/test/F.ZIP"), kData);
  EXPECT_THAT(tree_->List("inbound"), IsEmpty());
  // The name is the link's net and node in hex: 5020 is 139c and 3 is 0003.
  EXPECT_THAT(tree_->List("outbound"), Contains(OutboundName("139c0003.flo")));
}

TEST_F(InboundArrivalTest, EarlyTicIsRefusedOnceItsTimeHasPassed) {
  struct Case {
    const char* statement;
    long age;  // of the TIC file, in seconds
    bool kept;
  };
  // Each limit is tried from both sides. With a value of 1, a TIC 1800 seconds old is kept and one
  // of 7200 is refused. The margins are half an hour or more, so the time the run itself takes
  // does not matter.
  const Case cases[] = {
      {"", 0, false},  // without the statement: refused at once
      {"HoldEarlyTic 1\n", 30 * 60, true},
      {"HoldEarlyTic 1\n", 2 * 3600, false},
      {"HoldEarlyTic\n", 47 * 3600, true},  // 48 hours without a value
      {"HoldEarlyTic\n", 49 * 3600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.statement) + std::to_string(c.age));
    Fresh();
    Configure(c.statement);
    WriteTic("A.TIC");
    // Has to follow WriteTic, which gives the file the present time.
    Age("inbound/A.TIC", c.age);
    ZamRun run = Toss();
    // A refusal counts as work done and gives 0.
    EXPECT_EQ(run.exit_code, c.kept ? 1 : 0) << run.out;
    if (c.kept) {
      EXPECT_THAT(tree_->List("inbound"), ElementsAre("A.TIC"));
    } else {
      EXPECT_TRUE(Logged('#', "Error: Missing File F.ZIP (Area TEST)"));
      EXPECT_THAT(tree_->List("inbound"), ElementsAre("A.BAD"));
    }
  }
}

TEST_F(InboundArrivalTest, EarlyTicFailingAnotherCheckIsNotKept) {
  // F.ZIP is missing for both TICs, so either could be taken for an early one. The wrong password
  // and the unknown area must win over the missing file, or a TIC that cannot be tossed would sit
  // in the inbound for 48 hours.
  Configure("HoldEarlyTic\n");
  tree_->WriteCrLf("inbound/A.TIC",
                   "Area TEST\nFrom 2:5020/2\nFile F.ZIP\nPw Wrong\n");
  tree_->WriteCrLf("inbound/B.TIC",
                   "Area NOSUCH\nFrom 2:5020/2\nFile F.ZIP\nPw Two\n");
  Toss();
  EXPECT_THAT(tree_->List("inbound"), ElementsAre("A.BAD", "B.BAD"));
}

TEST_F(InboundArrivalTest, RenamedFileIsFoundByItsCrc) {
  struct Case {
    const char* name;
    // The file that is expected to be renamed must come last, since the checks use inbound.back().
    std::vector<std::pair<std::string, std::string>> inbound;  // name, data
    std::string crc_line;  // "CRC " for kData's CRC
    std::string placed;    // what areas/test/F.ZIP holds; empty: nothing
    std::vector<std::string> left;  // the inbound afterwards
  };
  // In the third row the old F.ZIP has to make way while F.ZIP.1 is still taken by the new file,
  // so it ends as F.ZIP.2. The last row shows how narrow the match is: a letter after the number
  // or before the name is no rename, even with the right CRC.
  const Case cases[] = {
      {"binkd's second copy", {{"F.ZIP.1", kData}}, "CRC ", kData, {}},
      {"last character changed", {{"F.ZI0", kData}}, "CRC ", kData, {}},
      {"old file under the name, new one beside it",
       {{"F.ZIP", kOldData}, {"F.ZIP.1", kData}},
       "CRC ",
       kData,
       {"F.ZIP.2"}},
      {"renamed file of another CRC",
       {{"F.ZIP.1", kOldData}},
       "CRC ",
       "",
       {"A.BAD", "F.ZIP.1"}},
      {"TIC without a CRC", {{"F.ZIP.1", kData}}, "", "", {"A.BAD", "F.ZIP.1"}},
      {"not a mailer's rename",
       {{"F.ZIP.1a", kData}, {"XF.ZIP", kData}},
       "CRC ",
       "",
       {"A.BAD", "F.ZIP.1a", "XF.ZIP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Configure("CheckCRC\n");
    for (const auto& [name, data] : c.inbound) {
      tree_->Write("inbound/" + name, data);
    }
    WriteTic("A.TIC", "F.ZIP", c.crc_line);
    ZamRun run = Toss();
    if (c.placed.empty()) {
      EXPECT_FALSE(tree_->Exists("areas/test/F.ZIP"));
      EXPECT_THAT(log_,
                  Not(Contains(::testing::Field(
                      &LogLine::text, ::testing::StartsWith("Renamed")))));
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.out;
      EXPECT_EQ(tree_->Read("areas/test/F.ZIP"), c.placed);
      EXPECT_TRUE(
          Logged('+', "Renamed " + c.inbound.back().first + " to F.ZIP"));
    }
    EXPECT_EQ(tree_->List("inbound"), c.left);
    for (const std::string& name : c.left) {
      if (name.starts_with("F.ZIP.")) {
        // A refused case keeps the bytes it came with; in a placed case the file left over is the
        // old one that made way.
        EXPECT_EQ(tree_->Read("inbound/" + name), c.placed.empty()
                                                      ? c.inbound.back().second
                                                      : std::string(kOldData))
            << name << ": the other file is kept";
      }
    }
  }
}

TEST_F(InboundArrivalTest, RunReportTellsWhatBecameOfEachTic) {
  // One run gives three outcomes: A.TIC is placed, B.TIC waits for a file that is not there, and
  // C.TIC has a wrong password.
  Configure("HoldEarlyTic\nRunReport logs/run.json\nBusyFlags\n");
  tree_->MakeDir("logs");
  WriteTic("A.TIC");
  tree_->Write("inbound/F.ZIP", kData);
  WriteTic("B.TIC", "WAIT.ZIP");
  tree_->WriteCrLf("inbound/C.TIC",
                   "Area TEST\nFrom 2:5020/2\nFile G.ZIP\nPw Wrong\n");
  tree_->Write("inbound/G.ZIP", kData);
  // The mailer is calling link 3: its flag names a running process.
  tree_->Write("outbound/139c0003.bsy", std::to_string(getpid()) + "\n");

  ZamRun run = Toss();
  ASSERT_EQ(run.exit_code, 0) << run.out;

  std::vector<nlohmann::json> lines;
  std::istringstream in(tree_->Read("logs/run.json"));
  for (std::string line; std::getline(in, line);) {
    lines.push_back(nlohmann::json::parse(line));
  }
  ASSERT_EQ(lines.size(), 4u) << tree_->Read("logs/run.json");
  // std::regex: GoogleTest's own regular expressions on Windows know no
  // brackets or counts.
  const std::regex utc(
      "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
  for (const nlohmann::json& l : lines) {
    const std::string time = l["time"].get<std::string>();
    EXPECT_TRUE(std::regex_match(time, utc)) << time;
  }
  // The size of 22 is 20 characters of text and the CR LF. Link 3 is busy, so it stands under
  // queued, and sent is an empty array.
  const nlohmann::json placed = {
      {"tic", "A.TIC"},        {"area", "TEST"},
      {"file", "F.ZIP"},       {"size", 22},
      {"crc", CrcOf(kData)},   {"from", "2:5020/2"},
      {"status", "ok"},        {"sent", nlohmann::json::array()},
      {"queued", {"2:5020/3"}}};
  // The time changes with each run and was checked above. It is removed from a copy so that the
  // rest can be compared as a whole, where an extra or missing key fails.
  nlohmann::json got = lines[0];
  got.erase("time");
  EXPECT_EQ(got, placed);
  EXPECT_EQ(lines[1]["tic"], "B.TIC");
  EXPECT_EQ(lines[1]["status"], "waiting");
  EXPECT_EQ(lines[1]["size"], nullptr);
  EXPECT_EQ(lines[2]["tic"], "C.TIC");
  EXPECT_EQ(lines[2]["status"], "Password Mismatch");
  EXPECT_EQ(lines[2]["crc"], nullptr);
  got = lines[3];
  got.erase("time");
  // The waiting TIC is counted in tics only: 3 is 1 placed, 1 refused and 1 waiting.
  EXPECT_EQ(got, (nlohmann::json{{"run", "end"},
                                 {"exit", 0},
                                 {"tics", 3},
                                 {"placed", 1},
                                 {"refused", 1}}));

  // A later run appends.
  Toss();
  const std::string report = tree_->Read("logs/run.json");
  // The second run finds only B.TIC, as A.TIC is done and C.TIC was refused. It adds one line for
  // the TIC and one for the end of the run.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 4 + 2);
}

TEST_F(InboundArrivalTest, RunReportListsHatchedFiles) {
  Configure("RunReport run.json\n");
  tree_->Write("H.ZIP", kData);
  ZamRun run = tree_->Run({"HATCH", "H.ZIP", "TEST", "A hatched file"});
  std::vector<nlohmann::json> lines;
  std::istringstream in(tree_->Read("run.json"));
  for (std::string line; std::getline(in, line);) {
    lines.push_back(nlohmann::json::parse(line));
  }
  ASSERT_EQ(lines.size(), 2u) << tree_->Read("run.json");
  // No TIC stands behind a hatched file, so tic is null and from is the node's own address.
  EXPECT_EQ(lines[0]["tic"], nullptr);
  EXPECT_EQ(lines[0]["area"], "TEST");
  EXPECT_EQ(lines[0]["file"], "H.ZIP");
  EXPECT_EQ(lines[0]["crc"], CrcOf(kData));
  EXPECT_EQ(lines[0]["from"], "2:5020/1");
  EXPECT_EQ(lines[0]["status"], "ok");
  // Neither link sent the file and neither is busy, so both get it at once.
  EXPECT_EQ(lines[0]["sent"], (nlohmann::json{"2:5020/2", "2:5020/3"}));
  EXPECT_EQ(lines[1]["run"], "end");
  EXPECT_EQ(lines[1]["exit"], run.exit_code);
  EXPECT_EQ(lines[1]["placed"], 1);
}

TEST_F(InboundArrivalTest, WithoutRunReportNoReportIsWritten) {
  WriteTic("A.TIC");
  tree_->Write("inbound/F.ZIP", kData);
  EXPECT_EQ(Toss().exit_code, 0);
  EXPECT_THAT(tree_->List(""), Not(Contains("run.json")));
}

}  // namespace
}  // namespace zam::testing
