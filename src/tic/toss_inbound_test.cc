// The tosser's own rules: the sender check, renaming to ".BAD", the names a
// remote system may not use, finishing what a killed run left, and the
// fatal stop without an outbound. The statuses and log lines of whole
// tosses are in tests/e2e/toss_e2e_test.cc.
#include "tic/toss_inbound.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/crc32.h"
#include "core/log.h"
#include "tic/testing/toss_fixture.h"

namespace zam {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Links 2 and 3 share the area in both directions, 4 carries "O" on its FileLink line, and 5 gets
// its "I" only from the area line. One table can thus cover a direction set in either place. No
// NetFile or outbound is named here, so what the tests need of these has to come from the fixture.
constexpr char kConfig[] =
    "FileLink 2:5020/2 Secret *\n"
    "FileLink 2:5020/3 Three *\n"
    "FileLink 2:5020/4 Four O\n"
    "FileLink 2:5020/5 Five *\n"
    "FileArea TEST C:\\ZAM\\AREAS\\TEST\\ * 2 3 4 I5\n";

// Drives TossTic and TossInbound against the fixture's fake host, whose files, console text and
// recorded calls the tests read back.
class TossInboundTest : public testing::TossFixture {
 protected:
  void SetUp() override { Configure(kConfig); }
  // Hides the fixture's Configure, so a test that loads its own text gets the cleared password
  // too. The text must declare FileLink 2:5020/3, because the result of FindLink is dereferenced
  // without a check.
  void Configure(std::string_view text) {
    TossFixture::Configure(text);
    // A link without password (the statement needs a word for it).
    config().file_links.FindLink({2, 5020, 3, 0})->password.clear();
  }
  // Passes no `listed`, so TossTic looks at the TIC itself, and skips the directory scan that
  // TossInbound does first. The TIC must already lie in kInbound.
  RunStatus Toss(std::string_view name) {
    return TossTic(ctx(), &tic_, kInbound, name);
  }
  // One record serves all the Toss calls of a test, as it does in a run. Values read from one TIC
  // must therefore not carry over into the next.
  TicFile tic_;
};

TEST_F(TossInboundTest, CheckSenderTable) {
  const FileAreaRec& area = *config().file_areas.FindArea("TEST");
  // Addresses are zone, net, node, point, and the match is on all four: {2, 5020, 2, 1} has the
  // right password of node 2 but is a point below it, so it is not linked. Link 3 has an empty
  // password, which makes "Any" a mismatch rather than a password nobody asked for.
  const struct {
    FidoAddress from;
    const char* pw;
    SenderCheck result;
  } cases[] = {
      {{2, 5020, 2, 0}, "Secret", SenderCheck::kAccepted},
      {{2, 5020, 2, 0}, "sECRET", SenderCheck::kAccepted},
      {{2, 5020, 2, 0}, "", SenderCheck::kPasswordMismatch},
      {{2, 5020, 2, 0}, "Other", SenderCheck::kPasswordMismatch},
      {{2, 5020, 3, 0}, "", SenderCheck::kAccepted},
      {{2, 5020, 3, 0}, "Any", SenderCheck::kPasswordMismatch},
      {{2, 5020, 4, 0}, "Four", SenderCheck::kReceiveOnly},
      {{2, 5020, 5, 0}, "Five", SenderCheck::kAccepted},  // "I" may send
      {{2, 5020, 2, 1}, "Secret", SenderCheck::kNotLinked},
      {{2, 5020, 9, 0}, "Secret", SenderCheck::kNotLinked},
  };
  for (const auto& c : cases) {
    std::string expected;
    EXPECT_EQ(CheckSender(config().file_links, area, c.from, c.pw, &expected),
              c.result)
        << FormatAddress(c.from) << " " << c.pw;
    // `expected` is promised for a mismatch only, so the other results leave it unchecked.
    if (c.result == SenderCheck::kPasswordMismatch) {
      EXPECT_EQ(expected, config().file_links.FindLink(c.from)->password);
    }
  }
}

TEST_F(TossInboundTest, RenameTicToBadNeverOverwrites) {
  host().WriteFile("C:\\ZAM\\IN\\A.TIC", "a");
  EXPECT_TRUE(RenameTicToBad("C:\\ZAM\\IN\\A.TIC"));
  EXPECT_EQ(host().ReadFile("C:\\ZAM\\IN\\A.BAD"), "a");
  EXPECT_THAT(LogLines(), Contains("#A.TIC -> A.BAD"));

  // A.BAD from the first rename is still there. The new TIC holds other text, so the contents show
  // which of the two files survived.
  host().WriteFile("C:\\ZAM\\IN\\A.TIC", "second");
  EXPECT_FALSE(RenameTicToBad("C:\\ZAM\\IN\\A.TIC"));
  EXPECT_EQ(host().ReadFile("C:\\ZAM\\IN\\A.BAD"), "a");
  EXPECT_EQ(host().ReadFile("C:\\ZAM\\IN\\A.TIC"), "second");
  EXPECT_THAT(LogLines(), Contains("!Error: Rename Failed !"));
}

TEST_F(TossInboundTest, FileNamesThatAreNoBareNamesAreBadTics) {
  // These files really exist under the names the cases use, or in the places they point to. A name
  // let through would find something to move, list or forward, and the check on the recorded calls
  // below would see it.
  host().WriteFile("C:\\ZAM\\ZAM.CFG.OLD", "keep");
  host().WriteFile("C:\\ZAM\\AREAS\\TEST\\KEEP.ZIP", "keep");
  host().WriteFile("C:\\ZAM\\AREAS\\TEST\\FILES.BBS", "KEEP.ZIP  kept\r\n");
  host().WriteFile("C:\\ZAM\\IN\\FILES.BBS", "an upload's list\r\n");
  host().WriteFile("C:\\ZAM\\IN\\FILES.$$$", "a temporary's name\r\n");
  host().WriteFile("C:\\ZAM\\IN\\OTHER.TIC", "Pw OtherSecret\r\n");
  host().WriteFile("C:\\ZAM\\IN\\OTHER.BAD", "Pw OtherSecret\r\n");
  host().WriteFile("C:\\ZAM\\IN\\NEW.ZIP", "new");
  // The first rows fail on the form of the name, the later ones on a name that is reserved.
  // "files.bbs" and "other.tic" are in lower case while the files are in upper case, so the
  // comparison must ignore case. In the last two rows File itself is fine and only Replaces is
  // refused.
  const struct {
    std::string file;
    const char* why;
    std::string replaces = "";
  } cases[] = {
      {"..\\ZAM.CFG.OLD", "#Error: File ..\\ZAM.CFG.OLD has a directory part"},
      {"../ZAM.CFG.OLD", "#Error: File ../ZAM.CFG.OLD has a directory part"},
      {"C:\\ZAM\\ZAM.CFG.OLD",
       "#Error: File C:\\ZAM\\ZAM.CFG.OLD has a directory part"},
      {"C:ZAM.CFG.OLD",
       "#Error: File C:ZAM.CFG.OLD has a drive or stream part"},
      {"..", "#Error: File .. is a directory name"},
      {"AUX.ZIP", "#Error: File AUX.ZIP is a device name"},
      {"A\rB.ZIP", "#Error: File A?B.ZIP holds a control character"},
      {"*.ZIP", "#Error: File *.ZIP holds a wildcard or reserved character"},
      {"X.TIC", "#Error: File X.TIC names the TIC itself"},
      {"files.bbs", "#Error: File files.bbs names a file the program keeps"},
      {"FILES.$$$", "#Error: File FILES.$$$ names a file the program keeps"},
      {"other.tic", "#Error: File other.tic names a file the program keeps"},
      {"OTHER.BAD", "#Error: File OTHER.BAD names a file the program keeps"},
      {"NEW.ZIP", "#Error: Replaces Files.Bbs names a file the program keeps",
       "Files.Bbs"},
      {"NEW.ZIP", "#Error: Replaces KEEP.$$$ names a file the program keeps",
       "KEEP.$$$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + c.replaces);
    host().WriteFile(
        "C:\\ZAM\\IN\\X.TIC",
        "Area TEST\nFrom 2:5020/2\nFile " + c.file + "\nPw Secret\n" +
            (c.replaces.empty() ? "" : "Replaces " + c.replaces + "\n"));
    // Writing X.TIC is a call on the host as well. Clearing here leaves only what the toss does
    // for the check at the end of the loop.
    host().ClearCalls();
    new_files().clear();
    ASSERT_FALSE(Toss("X.TIC").stopped());
    ASSERT_EQ(new_files().size(), 1u);
    EXPECT_EQ(new_files().front().status, TicStatus::kBadTicFile);
    EXPECT_EQ(new_files().front().file_name, "X.TIC");
    const auto lines = LogLines();
    EXPECT_THAT(lines, Contains(c.why));
    EXPECT_THAT(lines, Contains("#Bad Tic File: X.TIC"));
    // X.BAD has to be removed before the next case: RenameTicToBad never overwrites, so a leftover
    // would keep the next X.TIC from being renamed.
    EXPECT_TRUE(host().Exists("C:\\ZAM\\IN\\X.BAD"));
    (void)host().Remove("C:\\ZAM\\IN\\X.BAD");
    // Nothing but the TIC itself was touched.
    for (const std::string& call : host().calls()) {
      EXPECT_THAT(call, Not(HasSubstr("ZAM.CFG.OLD")));
      EXPECT_THAT(call, Not(HasSubstr("AREAS")));
      EXPECT_THAT(call, Not(HasSubstr("OTHER.")));
      EXPECT_THAT(call, Not(HasSubstr("FILES.")));
      // Holds for the Replaces rows too: a valid File is not even looked up when Replaces is
      // refused.
      EXPECT_THAT(call, Not(HasSubstr("NEW.ZIP")));
    }
  }
}

// A run killed after moving the file into the area but before it deleted
// the TIC: without the entry (killed before it forwarded the file, which
// comes before the entry) the next run forwards it and adds the entry;
// with the entry it only deletes the TIC, sending nothing a second time.
// The inbound copy and the TIC cannot be deleted after the file was
// copied into the area (another drive, a read-only inbound): later runs
// find the same file placed and neither copy nor forward it again.
TEST_F(TossInboundTest, AFileThatStaysInTheInboundIsForwardedOnce) {
  const std::string in_file = "C:\\ZAM\\IN\\F.ZIP";
  host().WriteFile(in_file, "the data");
  uint32_t crc = 0;
  ASSERT_TRUE(FileCrc32(in_file, &crc));
  host().WriteFile("C:\\ZAM\\IN\\F.TIC",
                   StringPrintf("Area TEST\nFrom 2:5020/2\nFile F.ZIP\n"
                                "Desc Text\nCRC %08X\nPw Secret\n",
                                crc));
  // With the rename failing, the file can reach the area only as a copy, and the failing removals
  // then leave both the inbound file and the TIC behind. kAlways keeps this up for all three runs.
  host().FailRename(in_file, IoError::kIo, FakeHost::kAlways);
  host().FailRemove(in_file, IoError::kAccessDenied, FakeHost::kAlways);
  host().FailRemove("F.TIC", IoError::kAccessDenied, FakeHost::kAlways);
  // Run 0 copies, forwards and writes the entry. Runs 1 and 2 meet the same TIC with its file in
  // both places and must change neither the list nor the flow file.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    ASSERT_FALSE(Toss("F.TIC").stopped());
    EXPECT_EQ(ReadText("C:\\ZAM\\AREAS\\TEST\\files.bbs"),
              "F.ZIP        Text\n");
    // The flow file is named after the link's net and node in hex: 5020 is 139C and node 3 is
    // 0003. Link 3 is a receiver here because link 2 is the sender.
    const std::string flow = ReadText("C:\\ZAM\\OUT\\139C0003.FLO");
    // Two lines are one forwarding: the file and its TIC. A higher count means a later run sent it
    // again.
    EXPECT_EQ(std::count(flow.begin(), flow.end(), '\n'), 2) << flow;
  }
  EXPECT_THAT(LogLines(), Contains("+F.ZIP is already in "
                                   "C:\\ZAM\\AREAS\\TEST\\: finishing"));
}

TEST_F(TossInboundTest, FinishesWhatAKilledRunLeft) {
  const std::string area_file = "C:\\ZAM\\AREAS\\TEST\\F.ZIP";
  const std::string list = "C:\\ZAM\\AREAS\\TEST\\files.bbs";
  // The file is put in the area only, with nothing in the inbound, which is the state after the
  // move. The CRC is taken from these bytes so that the TIC matches them.
  host().WriteFile(area_file, "the data");
  uint32_t crc = 0;
  ASSERT_TRUE(FileCrc32(area_file, &crc));
  const std::string tic = StringPrintf(
      "Area TEST\nFrom 2:5020/2\nFile F.ZIP\nDesc Text\nCRC %08X\nPw Secret\n",
      crc);

  // The order matters: the pass with false starts without a list and writes the entry, and that
  // entry is what the pass with true relies on.
  for (bool entry_there : {false, true}) {
    SCOPED_TRACE(entry_there);
    host().WriteFile("C:\\ZAM\\IN\\F.TIC", tic);
    new_files().clear();
    ASSERT_FALSE(Toss("F.TIC").stopped());
    EXPECT_FALSE(host().Exists("C:\\ZAM\\IN\\F.TIC"));
    EXPECT_FALSE(host().Exists("C:\\ZAM\\IN\\F.BAD"));
    EXPECT_EQ(ReadText(list), "F.ZIP        Text\n") << "one entry only";
    ASSERT_EQ(new_files().size(), 1u);
    EXPECT_EQ(new_files().front().status, TicStatus::kAccepted);
    // The length of "the data", taken from the copy in the area since the inbound has none.
    EXPECT_EQ(new_files().front().size, 8);
    EXPECT_THAT(LogLines(), Contains("+F.ZIP is already in "
                                     "C:\\ZAM\\AREAS\\TEST\\: finishing"));
  }
  // Read after both passes, so two lines also prove that the second pass forwarded nothing.
  const std::string flow = ReadText("C:\\ZAM\\OUT\\139C0003.FLO");
  EXPECT_EQ(std::count(flow.begin(), flow.end(), '\n'), 2)
      << "file and TIC, sent once: " << flow;
  // The file is sent from its place in the area and must stay there, so its line is bare. The TIC
  // made for the link carries "^", the flow file mark for deleting after sending.
  EXPECT_THAT(flow, ::testing::StartsWith(area_file + "\n^"));

  // Another CRC, or none: the file in the area is some other one.
  for (const char* crc_line : {"CRC 12345678\n", ""}) {
    host().WriteFile("C:\\ZAM\\IN\\G.TIC",
                     std::string("Area TEST\nFrom 2:5020/2\nFile F.ZIP\n") +
                         crc_line + "Pw Secret\n");
    ASSERT_FALSE(Toss("G.TIC").stopped());
    EXPECT_TRUE(host().Exists("C:\\ZAM\\IN\\G.BAD"));
    EXPECT_EQ(new_files().back().status, TicStatus::kMissingFile);
    // A negative size marks a record whose file was not found.
    EXPECT_LT(new_files().back().size, 0);
    (void)host().Remove("C:\\ZAM\\IN\\G.BAD");
  }
  // A sender the area does not accept never gets it finished.
  host().WriteFile("C:\\ZAM\\IN\\H.TIC",
                   StringPrintf("Area TEST\nFrom 2:5020/2\nFile F.ZIP\n"
                                "CRC %08X\nPw Wrong\n",
                                crc));
  // H.TIC states the right CRC, so the password is what keeps the area's copy from being used. The
  // status is then that of a file missing from the inbound, not of a wrong password.
  ASSERT_FALSE(Toss("H.TIC").stopped());
  EXPECT_EQ(new_files().back().status, TicStatus::kMissingFile);
}

// A toss killed after any byte it writes, the entry's write cut short
// included, then a normal run: the list holds the lines it had, then the
// entry once and whole, and no stray start of it.
TEST_F(TossInboundTest, EntryWriteKilledAtAnyByteLeavesNoStrayLine) {
  const std::string list = "C:\\ZAM\\AREAS\\TEST\\files.bbs";
  const std::string in_file = "C:\\ZAM\\IN\\F.ZIP";
  // `before` sets the line end the entry must take over: CRLF, LF, or a last line without one,
  // which must be closed before the entry starts. `after` is the whole list expected at any cut.
  const struct {
    const char* name;
    std::string before;
    bool multi_line;
    std::string after;
  } cases[] = {
      {"crlf", "OLD.ZIP      Old file\r\n", false,
       "OLD.ZIP      Old file\r\nF.ZIP        [new] Text line\r\n"},
      {"lf", "OLD.ZIP  old\nB.ZIP  b\n", false,
       "OLD.ZIP  old\nB.ZIP  b\nF.ZIP        [new] Text line\n"},
      {"hand-made last line", "OLD.ZIP  old\r\n; no line end", false,
       "OLD.ZIP  old\r\n; no line end\r\nF.ZIP        [new] Text line\r\n"},
      {"multi-line", "OLD.ZIP      Old file\r\n", true,
       "OLD.ZIP      Old file\r\nF.ZIP        [new] Long one\r\n"
       "  + long two\r\n"},
  };
  for (const auto& c : cases) {
    const std::string text =
        std::string(c.multi_line ? "MultiLineDesc 2 +\n" : "") +
        "DescStart \"[new] \" TEST\n"
        "FileLink 2:5020/2 Secret *\n"
        "FileLink 2:5020/3 Three *\n"
        "FileArea TEST C:\\ZAM\\AREAS\\TEST\\ * 2 3\n";
    size_t completed = 0;
    bool finished = false;
    // Moves the kill one step further each round, until a toss gets as far as deleting its TIC,
    // its last step. Later cuts would add nothing.
    for (uint64_t cut = 0; !finished; ++cut) {
      SCOPED_TRACE(std::string(c.name) + ", killed after " +
                   std::to_string(cut) + " steps");
      // Ends the test if the TIC is never deleted, which would otherwise loop forever.
      ASSERT_LT(cut, 20000u);
      // A fresh node: every file below C:\ZAM\'s directories goes (the
      // configuration and the log stay).
      for (const std::string& path : host().ListAll()) {
        // "C:\ZAM\" is 7 characters long, so a separator found from index 7 on means a deeper
        // directory: C:\ZAM\IN\F.TIC has one at 9 and goes, while a file directly in C:\ZAM has
        // none and stays. Paths ending in a separator are directories and are kept.
        if (path.back() != '\\' && path.starts_with("C:\\ZAM\\") &&
            path.find('\\', 7) != std::string::npos) {
          ASSERT_EQ(host().Remove(path), IoError::kOk) << path;
        }
      }
      host().WriteFile(list, c.before);
      host().WriteFile(in_file, "the data");
      uint32_t crc = 0;
      ASSERT_TRUE(FileCrc32(in_file, &crc));
      host().WriteFile("C:\\ZAM\\IN\\F.TIC",
                       StringPrintf("Area TEST\nFrom 2:5020/2\nFile F.ZIP\n"
                                    "Desc Text line\nLdesc Long one\n"
                                    "Ldesc long two\nCRC %08X\nPw Secret\n",
                                    crc));
      Configure(text);
      // With cut_writes a write can stop partway, which is how a partial entry gets into the list.
      // The result of the toss is ignored, as it may be killed anywhere.
      host().KillAfter(cut, /*cut_writes=*/true);
      (void)Toss("F.TIC");
      // Lifted before the TIC is looked for, so that this check and the normal run work on an
      // unrestricted host.
      host().KillAfter(std::nullopt);
      finished = !host().Exists("C:\\ZAM\\IN\\F.TIC");

      // Loads the configuration afresh, as a newly started program would. If the killed toss had
      // finished, this run finds no TIC and must leave the list as it is.
      Configure(text);
      ASSERT_FALSE(TossInbound(config(), outbound(), &new_files()).stopped());
      EXPECT_FALSE(host().Exists("C:\\ZAM\\IN\\F.TIC"));
      EXPECT_EQ(host().ReadFile("C:\\ZAM\\AREAS\\TEST\\F.ZIP").value_or(""),
                "the data");
      EXPECT_EQ(host().ReadFile(list).value_or("<none>"), c.after);
      const std::vector<std::string> lines = LogLines();
      completed += std::count_if(lines.begin(), lines.end(),
                                 [](const std::string& line) {
                                   return line.starts_with(
                                       "+Entry of F.ZIP cut short in "
                                       "C:\\ZAM\\AREAS\\TEST\\files.bbs: "
                                       "completed");
                                 });
    }
    // Once for every byte of the entry's write but its last (and but the
    // line end the write puts first behind an unterminated line).
    const size_t entry = c.after.size() - c.after.rfind("F.ZIP");
    // For "crlf" the entry is 13 characters of padded name, 15 of "[new] Text line" and 2 of line
    // end, 30 in all. Cuts after 1 to 29 bytes leave a partial entry, giving 29 completions; after
    // 30 it is whole.
    EXPECT_EQ(completed, entry - 1) << c.name;
  }
}

TEST_F(TossInboundTest, NoOutboundStopsTheRunAndKeepsTheTic) {
  // Default settings configure no outbound. The sender, link 5, is accepted with its password, so
  // the toss gets as far as needing one for the other links.
  const Outbound none(OutboundSettings{});
  NewFileList files;
  host().WriteFile("C:\\ZAM\\IN\\F.ZIP", "data");
  host().WriteFile("C:\\ZAM\\IN\\F.TIC",
                   "Area TEST\nFrom 2:5020/5\nFile F.ZIP\nPw Five\n");
  host().ClearOutput();
  RunStatus status = TossInbound(config(), none, &files);
  ASSERT_TRUE(status.stopped());
  EXPECT_EQ(status.code(), ExitCode::kFatalConfig);
  EXPECT_THAT(host().stdout_text(),
              HasSubstr("\nNo outbound found in cfgs !\n"));
  EXPECT_TRUE(host().Exists("C:\\ZAM\\IN\\F.TIC"));
  // The stop comes before the file is moved, so a run with an outbound configured can toss both
  // from the start.
  EXPECT_TRUE(host().Exists("C:\\ZAM\\IN\\F.ZIP"));
  // The record is there although nothing was tossed, because TossTic appends it before it reads
  // the TIC.
  ASSERT_EQ(files.size(), 1u);
}

TEST_F(TossInboundTest, InboundsInOrderOneRecordPerTic) {
  host().MakeDirs("C:\\ZAM\\IN2");
  // The fixture's own inbound IN comes ahead of the IN2 line added here.
  Configure("NetFile C:\\ZAM\\IN2\\\n" + std::string(kConfig));
  host().WriteFile("C:\\ZAM\\IN2\\A.TIC", "not a tic");
  host().WriteFile("C:\\ZAM\\IN\\B.TIC", "nor this");
  host().WriteFile("C:\\ZAM\\IN\\C.TXT", "no TIC at all");
  NewFileList files;
  ASSERT_FALSE(TossInbound(config(), outbound(), &files).stopped());
  std::vector<std::string> names;
  for (const NewFileRec& r : files) names.push_back(r.file_name);
  // Sorting by name would give A.TIC first. B.TIC leads because its directory does, and C.TXT gets
  // no record. Neither TIC can be read as one, yet both are recorded, under the TIC's own name.
  EXPECT_THAT(names, ElementsAre("B.TIC", "A.TIC"));
  const auto lines = LogLines();
  EXPECT_THAT(lines, Contains(":Scanning Inbound C:\\ZAM\\IN\\"));
  EXPECT_THAT(lines, Contains(":Scanning Inbound C:\\ZAM\\IN2\\"));
  EXPECT_THAT(lines, Contains(":Processing: C:\\ZAM\\IN2\\A.TIC"));
}

}  // namespace
}  // namespace zam
