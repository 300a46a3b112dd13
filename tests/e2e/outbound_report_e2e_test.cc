// OUT and OUTVIEW as the sysop meets them: the real zam over an outbound
// with zone and point directories, names in both cases, busy
// destinations, the report in a file and in message areas.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "msg/testing/stored_messages.h"
#include "msgapi/area_type.h"
#include "support/node_tree.h"

namespace zam::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

constexpr char kConfig[] =
    "Address 2:5020/1\n"
    "OutBound outbound\n"
    "OutBound far 7\n"
    "BusyFlags\n"
    "FromNode 2:5020/1\n"
    "AreaPath mail/concise\n"
    "Subj ignored for reports\n"
    "Announce <OUT>\n"
    "AreaPath mail/verbose\n"
    "Announce <outview>\n"
    "AreaPath mail/both\n"
    "Announce <OUT>\n"
    "Announce <OUTVIEW>\n"
    "AreaPath mail/files\n"
    "Announce *\n";

// One report line, as OUT writes it.
std::string Line(const char* address, const char* size, const char* flavour,
                 const char* kind, const char* leave = "") {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%-27s %9s %-6s %-4s %-5s", address, size,
                flavour, kind, leave);
  return buf;
}

class OutboundReportE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("zam.cfg", kConfig);
    tree_.MakeDir("outbound");
    tree_.MakeDir("mail");
  }

  ZamRun Zam(std::vector<std::string> args) {
    args.insert(args.begin(), "-lzam.log");
    ZamRun run = tree_.Run(args);
    log_ = tree_.LogLines("zam.log");
    return run;
  }

  std::vector<std::string> ReportLines(const std::string& rel) {
    std::vector<std::string> lines;
    const std::string text = tree_.Read(rel);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(kHostLineEnd, start);
      EXPECT_NE(end, std::string::npos) << "last line without its end";
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + kHostLineEnd.size();
    }
    return lines;
  }

  NodeTree tree_;
  std::vector<LogLine> log_;
};

// Every extension that names a flow file or a packet, in both letter
// cases, and the ones that name neither.
TEST_F(OutboundReportE2eTest, EachExtensionIsRecognisedOrIgnored) {
  struct Case {
    const char* ext;
    const char* flavour;  // null: ignored
    const char* kind;
    const char* leave;
  } cases[] = {
      {"FLO", "Normal", "File", ""},       {"hlo", "Hold", "File", ""},
      {"CLO", "Crash", "File", ""},        {"dlo", "Direct", "File", ""},
      {"OUT", "Normal", "PKT", ""},        {"hut", "Hold", "PKT", ""},
      {"CUT", "Crash", "PKT", ""},         {"dut", "Direct", "PKT", ""},
      {"NFO", "Normal", "File", "Leave"},  {"nho", "Hold", "File", "Leave"},
      {"NCO", "Crash", "File", "Leave"},   {"ndo", "Direct", "File", "Leave"},
      {"NOT", "Normal", "PKT", "Leave"},   {"nht", "Hold", "PKT", "Leave"},
      {"NCT", "Crash", "PKT", "Leave"},    {"ndt", "Direct", "PKT", "Leave"},
      {"BSY", nullptr, nullptr, nullptr},  {"TIC", nullptr, nullptr, nullptr},
      {"REQ", nullptr, nullptr, nullptr},  {"ILO", nullptr, nullptr, nullptr},
      {"FUT", nullptr, nullptr, nullptr},  {"PKT", nullptr, nullptr, nullptr},
      {"CSY", nullptr, nullptr, nullptr},  {"FL", nullptr, nullptr, nullptr},
      {"FLOW", nullptr, nullptr, nullptr},
  };
  std::vector<std::string> expected;
  int node = 1;
  for (const Case& c : cases) {
    char name[32];
    std::snprintf(name, sizeof name, "outbound/0001%04x.%s", node, c.ext);
    // Packets of 7 bytes; flow files list nothing.
    const bool packet = c.kind != nullptr && std::string(c.kind) == "PKT";
    tree_.Write(name, packet ? "PKTDATA" : "");
    if (c.flavour != nullptr) {
      const std::string address = "2:1/" + std::to_string(node) + ".0";
      expected.push_back(Line(address.c_str(), packet ? "7" : "0", c.flavour,
                              c.kind, c.leave));
      expected.push_back("");
    }
    ++node;
  }
  // Neither a file with a ninth hex digit, nor a name that is not hex.
  tree_.Write("outbound/000100001.FLO", "");
  tree_.Write("outbound/0001000g.FLO", "");
  tree_.Write("outbound/README.FLO", "");

  ZamRun run = Zam({"OUT", "report.txt"});
  EXPECT_EQ(run.exit_code, 100) << run.out;
  EXPECT_THAT(run.out, HasSubstr("Done !\n"));
  EXPECT_EQ(ReportLines("report.txt"), expected);
  EXPECT_THAT(log_, Contains(LogLine{'*',
                                     "Analyzing Outbound, concise file "
                                     "output ..."}));
  EXPECT_THAT(log_, Contains(LogLine{' ', "Writing to report.txt"}));
  // The busy flags taken while reading are gone again.
  for (const std::string& name : tree_.List("outbound")) {
    EXPECT_THAT(name, Not(HasSubstr(".bsy"))) << name;
  }
}

// Zones beside the main outbound and in their own OutBound, points, the
// sort by destination, and the verbose listing of each flow file's lines.
TEST_F(OutboundReportE2eTest, ZonesPointsAndVerboseListing) {
  const std::string files = tree_.Path("files");
  tree_.Write("files/a.txt", "abc");
  tree_.Write("files/b.tic", "abcd");
  tree_.Write("files/plain.zip", "12345");
  // 2:0/15: a crash packet and a hold flow file.
  tree_.Write("outbound/0000000F.CUT", "hello");
  tree_.Write("outbound/0000000f.HLO",
              "#" + files + "/a.txt\r\n^" + files + "/b.tic\r\n~" + files +
                  "/sent.txt\r\n" + files + "/missing.zip\r\n;comment\r\n\r\n" +
                  files + "/plain.zip   \n");
  tree_.Write("outbound/139c0002.pnt/00000001.flo", files + "/a.txt\n");
  tree_.Write("outbound/139C0002.PNT/0000000A.CUT", "pp");
  tree_.Write("outbound/139c0002.pnt/0001000A.CUT", "not a point");
  tree_.Write("outbound.003/00320001.dlo", "");
  tree_.Write("OUTBOUND.00A/00010002.OUT", "ten");
  tree_.Write("outbound.abz/00320001.flo", "");  // not a zone directory
  tree_.Write("outbound.002/00320009.flo", "");  // the main zone: skipped
  tree_.Write("far.007/00030004.flo", "");       // zone 7's own OutBound
  tree_.Write("outbound/139c0001.flo", files + "/a.txt\n");

  ZamRun run = Zam({"OUTVIEW", "view.txt"});
  EXPECT_EQ(run.exit_code, 100) << run.out;
  EXPECT_THAT(ReportLines("view.txt"),
              ElementsAre(Line("2:0/15.0", "5", "Crash", "PKT"), "",
                          Line("2:0/15.0", "12", "Hold", "File"),
                          "         3 Trunc " + files + "/a.txt",
                          "         4  Kill " + files + "/b.tic",
                          "   Missing       " + files + "/missing.zip",
                          "         5       " + files + "/plain.zip", "",
                          Line("2:5020/1.0", "3", "Normal", "File"),
                          "         3       " + files + "/a.txt", "",
                          Line("2:5020/2.1", "3", "Normal", "File"),
                          "         3       " + files + "/a.txt", "",
                          Line("2:5020/2.10", "2", "Crash", "PKT"), "",
                          Line("3:50/1.0", "0", "Direct", "File"), "",
                          Line("7:3/4.0", "0", "Normal", "File"), "",
                          Line("10:1/2.0", "3", "Normal", "PKT"), ""));
  EXPECT_THAT(log_, Contains(LogLine{'*',
                                     "Analyzing Outbound, verbose file "
                                     "output ..."}));

  // The concise form of the same outbound has no listed files.
  run = Zam({"OUT", "concise.txt", "ignored-argument"});
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_THAT(ReportLines("concise.txt"),
              ElementsAre(Line("2:0/15.0", "5", "Crash", "PKT"), "",
                          Line("2:0/15.0", "12", "Hold", "File"), "",
                          Line("2:5020/1.0", "3", "Normal", "File"), "",
                          Line("2:5020/2.1", "3", "Normal", "File"), "",
                          Line("2:5020/2.10", "2", "Crash", "PKT"), "",
                          Line("3:50/1.0", "0", "Direct", "File"), "",
                          Line("7:3/4.0", "0", "Normal", "File"), "",
                          Line("10:1/2.0", "3", "Normal", "PKT"), ""));
  EXPECT_FALSE(tree_.Exists("ignored-argument"));
}

// The older prefixes other programs write: "-" deletes like "^", "!" marks
// a line sent like "~", "@" sends the file as it is.
TEST_F(OutboundReportE2eTest, OlderFlowLinePrefixes) {
  const std::string files = tree_.Path("files");
  tree_.Write("files/b.tic", "abcd");
  tree_.Write("files/plain.zip", "12345");
  tree_.Write("files/sent.txt", "ab");
  tree_.Write("outbound/139c0001.flo", "-" + files + "/b.tic\r\n!" + files +
                                           "/sent.txt\r\n@" + files +
                                           "/plain.zip\r\n");

  ZamRun run = Zam({"OUTVIEW", "view.txt"});
  EXPECT_EQ(run.exit_code, 100) << run.out;
  EXPECT_THAT(ReportLines("view.txt"),
              ElementsAre(Line("2:5020/1.0", "9", "Normal", "File"),
                          "         4  Kill " + files + "/b.tic",
                          "         5       " + files + "/plain.zip", ""));
}

// A destination whose busy flag another program holds is shown busy and
// its flow file is not read into the report; the flag stays the holder's.
TEST_F(OutboundReportE2eTest, BusyDestinationIsReportedBusy) {
  tree_.Write("files/a.txt", "abc");
  tree_.Write("outbound/139c0002.flo", tree_.Path("files/a.txt") + "\n");
  tree_.Write("outbound/139c0002.out", "packet");
  tree_.Write("outbound/139c0002.bsy", "");  // a flag without a process id
  tree_.Write("outbound/139c0003.flo", tree_.Path("files/a.txt") + "\n");

  ZamRun run = Zam({"OUTVIEW", "view.txt"});
  EXPECT_EQ(run.exit_code, 100) << run.out;
  EXPECT_THAT(ReportLines("view.txt"),
              ElementsAre(Line("2:5020/2.0", "Busy", "Normal", "File"), "",
                          Line("2:5020/2.0", "Busy", "Normal", "PKT"), "",
                          Line("2:5020/3.0", "3", "Normal", "File"),
                          "         3       " + tree_.Path("files/a.txt"), ""));
  EXPECT_TRUE(tree_.Exists("outbound/139c0002.bsy"));
  EXPECT_FALSE(tree_.Exists("outbound/139c0003.bsy"));
}

TEST_F(OutboundReportE2eTest, DirectoriesWithOutboundNamesAreNoFiles) {
  tree_.MakeDir("outbound/139c0002.flo");  // a directory of that name
  tree_.Write("outbound/139c0003.clo", "");
  tree_.MakeDir("outbound/139c0004.pnt/00000001.flo");
  ZamRun run = Zam({"OUT", "out.txt"});
  EXPECT_EQ(run.exit_code, 100);
  // A directory is no outbound file; an empty flow file just asks for a
  // call.
  EXPECT_THAT(ReportLines("out.txt"),
              ElementsAre(Line("2:5020/3.0", "0", "Crash", "File"), ""));
}

TEST_F(OutboundReportE2eTest, ReportFileThatCannotBeWrittenIsLogged) {
  tree_.Write("outbound/139c0002.out", "packet");
  ZamRun run = Zam({"OUT", "no/such/dir/out.txt"});
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_THAT(log_,
              Contains(LogLine{'!', "Error writing no/such/dir/out.txt"}));
}

// Without a file the report goes as messages into the areas that ask for
// it, the area asking for both getting both.
TEST_F(OutboundReportE2eTest, ReportMessagesGoToTheAreasAskingForThem) {
  tree_.Write("files/a.txt", "abc");
  tree_.Write("outbound/139c0002.flo", tree_.Path("files/a.txt") + "\n");
  tree_.Write("outbound/139c0002.out", "packet");

  ZamRun run = Zam({"OUTVIEW"});
  EXPECT_EQ(run.exit_code, 100) << run.out;
  EXPECT_THAT(log_, Contains(LogLine{'*',
                                     "Analyzing Outbound, message output "
                                     "..."}));
  const std::string concise = Line("2:5020/2.0", "3", "Normal", "File") +
                              "\r\r" +
                              Line("2:5020/2.0", "6", "Normal", "PKT") + "\r\r";
  const std::string verbose = Line("2:5020/2.0", "3", "Normal", "File") +
                              "\r         3       " +
                              tree_.Path("files/a.txt") + "\r\r" +
                              Line("2:5020/2.0", "6", "Normal", "PKT") + "\r\r";

  auto c = ReadStoredMessages(tree_.Path("mail/concise"), kAreaTypeMsg);
  ASSERT_THAT(c, SizeIs(1));
  EXPECT_EQ(c[0].subject, "Outbound Analysis, Concise");
  EXPECT_EQ(c[0].from, "ZAM");
  EXPECT_EQ(c[0].to, "All");
  EXPECT_EQ(c[0].text.substr(0, concise.size()), concise);
  EXPECT_THAT(c[0].text, HasSubstr("--- ZAM NT 2.34+\r"));

  auto v = ReadStoredMessages(tree_.Path("mail/verbose"), kAreaTypeMsg);
  ASSERT_THAT(v, SizeIs(1));
  EXPECT_EQ(v[0].subject, "Outbound Analysis, Verbose");
  EXPECT_EQ(v[0].text.substr(0, verbose.size()), verbose);

  auto both = ReadStoredMessages(tree_.Path("mail/both"), kAreaTypeMsg);
  ASSERT_THAT(both, SizeIs(2));
  EXPECT_EQ(both[0].subject, "Outbound Analysis, Verbose");
  EXPECT_EQ(both[1].subject, "Outbound Analysis, Concise");

  // A wildcard mask does not ask for a report.
  EXPECT_THAT(ReadStoredMessages(tree_.Path("mail/files"), kAreaTypeMsg),
              IsEmpty());
  EXPECT_THAT(log_, ElementsAre(LogLine{'+', "Begin, ZAM NT 2.34"},
                                LogLine{'*',
                                        "Analyzing Outbound, message "
                                        "output ..."},
                                LogLine{' ',
                                        "Reporting concisely to "
                                        "mail/concise/"},
                                LogLine{' ',
                                        "Reporting verbosely to "
                                        "mail/verbose/"},
                                LogLine{' ',
                                        "Reporting verbosely to "
                                        "mail/both/"},
                                LogLine{' ',
                                        "Reporting concisely to "
                                        "mail/both/"},
                                LogLine{'+', "End, ZAM NT 2.34"}));
}

TEST_F(OutboundReportE2eTest, WithoutReportAreasNothingIsWritten) {
  tree_.Write("zam.cfg",
              "Address 2:5020/1\nOutBound outbound\nFromNode 2:5020/1\n"
              "AreaPath mail/files\nAnnounce *\n");
  tree_.Write("outbound/139c0002.out", "packet");
  ZamRun run = Zam({"OUT"});
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_THAT(tree_.List("mail"), IsEmpty());
}

// 1999 recognised files are reported; the 2000th ends the run, for CLEAN
// too, before anything is deleted.
TEST_F(OutboundReportE2eTest, LimitOfOutboundFiles) {
  for (int i = 0; i < 1999; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "outbound/0001%04x.out", i);
    tree_.Write(name, "");
  }
  tree_.Write("outbound/00010000.bsy", "");  // ignored: not counted
  ZamRun run = Zam({"OUT", "out.txt"});
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_THAT(ReportLines("out.txt"), SizeIs(2 * 1999));

  tree_.Write("outbound.003/00010000.flo", "");
  for (const char* command : {"OUT", "CLEAN"}) {
    run = Zam({command, "out.txt"});
    EXPECT_EQ(run.exit_code, 16) << command;
    EXPECT_THAT(log_, Contains(LogLine{'!',
                                       "Limit of 2000 outbound files "
                                       "exceeded !"}));
  }
}

}  // namespace
}  // namespace zam::testing
