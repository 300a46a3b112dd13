// CLEAN and -p as the sysop meets them: the real zam over passthru areas
// whose files have ages set on disk, an outbound whose flow files (and
// queued attaches) still list some of them, and the files.bbs lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utime.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "outbound/pending_record.h"
#include "support/node_tree.h"

namespace zam::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr int64_t kDay = 86400;

constexpr char kConfigHead[] =
    "Address 2:5020/1\n"
    "OutBound outbound\n"
    "TicHold tichold\n"
    "NetFile inbound\n"
    "BusyFlags\n"
    "MultiLineDesc 13\n"
    "FileLink 2:5020/2 Two *\n"
    "FileLink 2:5020/3 Three *\n";

class PassthruCleanE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"outbound", "inbound", "tichold"}) {
      tree_.MakeDir(dir);
    }
  }

  void Config(const std::string& areas) {
    tree_.Write("zam.cfg", kConfigHead + areas);
  }

  // A file written `age_days` days ago (negative: in the future).
  void Aged(const std::string& rel, double age_days,
            const std::string& content = "data") {
    tree_.Write(rel, content);
    const std::time_t t =
        std::time(nullptr) - static_cast<std::time_t>(age_days * kDay);
    utimbuf times{t, t};
    ASSERT_EQ(utime(tree_.Path(rel).c_str(), &times), 0) << rel;
  }

  ZamRun Zam(std::vector<std::string> args) {
    args.insert(args.begin(), "-lzam.log");
    ZamRun run = tree_.Run(args);
    log_ = tree_.LogLines("zam.log");
    return run;
  }

  // The log lines of the cleaning: deletions and their errors.
  std::vector<LogLine> CleanLines() const {
    std::vector<LogLine> out;
    for (const LogLine& l : log_) {
      const std::string& t = l.text;
      if (t.starts_with("Deleting PassThru") || t.starts_with("Error") ||
          t.starts_with("Warning") || t.starts_with("Cannot") ||
          t.find("PassThru directory") != std::string::npos) {
        out.push_back(l);
      }
    }
    return out;
  }

  NodeTree tree_;
  std::vector<LogLine> log_;
};

// Ages against 3 days, the flow-file forms that keep a file, files.bbs
// entries removed with their files, FILES.* and other areas untouched.
TEST_F(PassthruCleanE2eTest, DeletesUnlistedFilesOlderThanTheirArea) {
  Config(
      "FileArea PT areas/pt * -03 2\n"
      "FileArea KEEP areas/keep * 2\n");
  Aged("areas/pt/OLD.ZIP", 4);
  Aged("areas/pt/young.zip", 2);
  Aged("areas/pt/future.zip", -10);
  Aged("areas/pt/plain.zip", 9);
  Aged("areas/pt/kill.tic", 9);
  Aged("areas/pt/trunc.zip", 9);
  Aged("areas/pt/sent.zip", 9);
  Aged("areas/pt/noentry.zip", 9);
  Aged("areas/pt/FILES.DAT", 9);
  Aged("areas/pt/Files.Bak", 9);
  tree_.WriteCrLf("areas/pt/files.bbs",
                  "OLD.ZIP      An old file\n"
                  "             its second line\n"
                  "young.zip    Young\n"
                  "future.zip   From the future\n"
                  "plain.zip    Listed plainly\n"
                  "sent.zip     Sent already\n"
                  "-- a comment line\n");
  Aged("areas/pt/files.bbs", 9, tree_.Read("areas/pt/files.bbs"));
  Aged("areas/keep/OLD.ZIP", 90);
  const std::string pt = tree_.Path("areas/pt/");
  tree_.Write(
      "outbound/139c0002.flo",
      pt + "plain.zip\r\n^" + pt + "KILL.TIC\r\n~" + pt + "sent.zip\r\n");
  tree_.Write("outbound/139c0003.hlo", "#" + pt + "trunc.zip\n");

  ZamRun run = Zam({"CLEAN"});
  EXPECT_EQ(run.exit_code, 100) << run.out;
  EXPECT_THAT(tree_.List("areas/pt"),
              ElementsAre("FILES.DAT", "Files.Bak", "files.bbs", "future.zip",
                          "kill.tic", "plain.zip", "trunc.zip", "young.zip"));
  EXPECT_THAT(tree_.List("areas/keep"), ElementsAre("OLD.ZIP"));
  EXPECT_EQ(tree_.Read("areas/pt/files.bbs"),
            "young.zip    Young\r\n"
            "future.zip   From the future\r\n"
            "plain.zip    Listed plainly\r\n"
            "-- a comment line\r\n");
  EXPECT_THAT(
      CleanLines(),
      ElementsAre(
          LogLine{' ', "Deleting PassThru File \"areas/pt/noentry.zip\""},
          LogLine{' ', "Deleting PassThru File \"areas/pt/OLD.ZIP\""},
          LogLine{' ', "Deleting PassThru File \"areas/pt/sent.zip\""},
          LogLine{'+',
                  "Warning: cannot delete description for "
                  "\"noentry.zip\" in \"areas/pt/files.bbs\""}));
  EXPECT_THAT(log_, Contains(LogLine{'*', "Cleaning PassThru"}));
  EXPECT_THAT(log_, Not(Contains(LogLine{'*',
                                         "Analyzing Outbound, message "
                                         "output ..."})));
  EXPECT_FALSE(tree_.Exists("areas/pt/ZAM.FLG"));
  // Nothing the scan took is left behind in the outbound.
  EXPECT_THAT(tree_.List("outbound"),
              ElementsAre("139c0002.flo", "139c0003.hlo"));
}

// Days 0 deletes every unlisted file, whatever its age; a directory two
// passthru areas share is collected once, under the first of them.
TEST_F(PassthruCleanE2eTest, ZeroDaysAndSharedDirectory) {
  Config(
      "FileArea FIRST areas/shared * -00 2\n"
      "FileArea SECOND areas/shared/ * -030 3\n");
  Aged("areas/shared/a.zip", 0);
  Aged("areas/shared/b.zip", -1);
  Aged("areas/shared/listed.zip", 0);
  tree_.Write("outbound/139c0003.flo",
              tree_.Path("areas/shared/listed.zip") + "\n");

  ZamRun run = Zam({"CLEAN"});
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_THAT(tree_.List("areas/shared"), ElementsAre("listed.zip"));
  // Each file once; no files.bbs: its entries cannot be removed.
  EXPECT_THAT(
      CleanLines(),
      ElementsAre(LogLine{' ', "Deleting PassThru File \"areas/shared/a.zip\""},
                  LogLine{' ', "Deleting PassThru File \"areas/shared/b.zip\""},
                  LogLine{'!',
                          "Error deleting description for "
                          "\"areas/shared/a.zip\""},
                  LogLine{'!',
                          "Error deleting description for "
                          "\"areas/shared/b.zip\""}));
}

// A marker left by an interrupted run: the directory is skipped once and
// the marker removed, so that the next cleaning deletes.
TEST_F(PassthruCleanE2eTest, MarkerLeftByAnInterruptedRun) {
  Config("FileArea PT areas/pt * -01 2\n");
  Aged("areas/pt/old.zip", 5);
  tree_.Write("areas/pt/zam.flg", "");

  ZamRun run = Zam({"CLEAN"});
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_THAT(tree_.List("areas/pt"), ElementsAre("old.zip"));

  run = Zam({"CLEAN"});
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_THAT(tree_.List("areas/pt"), IsEmpty());
}

// A passthru directory that other files live in too (an area that keeps
// its files, the inbound, the hold directory) is never cleaned.
TEST_F(PassthruCleanE2eTest, DirectoryOfOtherFilesIsNotCleaned) {
  const char* configs[] = {
      "FileArea PT areas/pt * -01 2\nFileArea MINE AREAS/PT/ * 2\n",
      "NetFile areas/pt\nFileArea PT areas/pt * -01 2\n",
      "FileArea PT tichold * -01 2\n",
  };
  for (const char* areas : configs) {
    SCOPED_TRACE(areas);
    Config(areas);
    Aged("areas/pt/old.zip", 5);
    Aged("tichold/TK000001.TIC", 5);
    tree_.Write("zam.log", "");
    ZamRun run = Zam({"CLEAN"});
    EXPECT_EQ(run.exit_code, 100);
    EXPECT_TRUE(tree_.Exists("areas/pt/old.zip"));
    EXPECT_TRUE(tree_.Exists("tichold/TK000001.TIC"));
    EXPECT_THAT(CleanLines(),
                ElementsAre(::testing::Field(
                    &LogLine::text,
                    ::testing::EndsWith("is not only a PassThru directory: "
                                        "not cleaned"))));
  }
}

TEST_F(PassthruCleanE2eTest, MissingDirectoryEndsTheRunWith255) {
  Config(
      "FileArea PT areas/pt * -01 2\n"
      "FileArea GONE areas/gone * -01 2\n");
  Aged("areas/pt/old.zip", 5);
  ZamRun run = Zam({"CLEAN"});
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_THAT(log_, Contains(LogLine{'!', "Cannot create areas/gone/ZAM.FLG"}));
  // Nothing was deleted, and no marker is left to skip the next run.
  EXPECT_THAT(tree_.List("areas/pt"), ElementsAre("old.zip"));
}

// The flow files of a busy destination are not shown, but what they list
// is not deleted: the mailer may be sending it. Nor is a file queued for
// the next run in the pending-attach file.
TEST_F(PassthruCleanE2eTest, FilesOfBusyDestinationsAndQueuedAttachesStay) {
  Config("FileArea PT areas/pt * -01 2\n");
  for (const char* name : {"busy.zip", "queued.zip", "free.zip"}) {
    Aged(std::string("areas/pt/") + name, 5);
  }
  tree_.Write("outbound/139c0002.flo", tree_.Path("areas/pt/busy.zip") + "\n");
  tree_.Write("outbound/139c0002.bsy", "");
  std::string pending;
  ASSERT_TRUE(EncodePendingRecord(
      {0, FidoAddress{2, 5020, 2, 0}, 'F', tree_.Path("areas/pt/queued.zip")},
      &pending));
  tree_.Write("zam.SAV", pending);

  ZamRun run = Zam({"OUTVIEW", "view.txt", "-p"});
  ASSERT_EQ(run.exit_code, 100);
  run = Zam({"-p", "OUTVIEW", "view.txt"});
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_THAT(tree_.List("areas/pt"), ElementsAre("busy.zip", "queued.zip"));
  EXPECT_EQ(tree_.Read("view.txt"),
            HostLineEnds(
                "2:5020/2.0                       Busy Normal File      \n\n"));
  // The queued attach is still waiting for the busy destination.
  EXPECT_EQ(tree_.Read("zam.SAV"), pending);
}

// OUTVIEW with -p cleans and reports in one run: a passthru file listed
// plainly shows as such; the report lists what is left after cleaning.
TEST_F(PassthruCleanE2eTest, OutViewWithPMarksPassthruFiles) {
  Config("FileArea PT areas/pt * -01 2\n");
  Aged("areas/pt/pt.zip", 5, "12345");
  Aged("areas/pt/pt.tic", 5, "123");
  Aged("areas/pt/gone.zip", 5);
  Aged("other/plain.zip", 5, "1");
  const std::string pt = tree_.Path("areas/pt/");
  tree_.Write("outbound/139c0002.flo", pt + "pt.zip\n^" + pt + "pt.tic\n" +
                                           tree_.Path("other/plain.zip") +
                                           "\n");
  ZamRun run = Zam({"-p", "OUTVIEW", "view.txt"});
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_EQ(
      tree_.Read("view.txt"),
      HostLineEnds("2:5020/2.0                          9 Normal File      \n"
                   "         5 PsThr " +
                   pt +
                   "pt.zip\n"
                   "         3  Kill " +
                   pt +
                   "pt.tic\n"
                   "         1       " +
                   tree_.Path("other/plain.zip") + "\n\n"));
  EXPECT_THAT(tree_.List("areas/pt"), ElementsAre("pt.tic", "pt.zip"));
  EXPECT_THAT(log_, Contains(LogLine{'*', "Cleaning PassThru"}));
}

#ifndef _WIN32
// A flow file may name the area's directory through a link (a mailer
// writing resolved paths): the file is still the one listed. (Wine cannot
// make a symbolic link.)
TEST_F(PassthruCleanE2eTest, DirectorySpelledThroughALinkIsTheSame) {
  Config("FileArea PT areas/pt * -01 2\n");
  Aged("areas/pt/linked.zip", 5);
  Aged("areas/pt/other.zip", 5);
  std::filesystem::create_directory_symlink(tree_.Path("areas/pt"),
                                            tree_.Path("ptlink"));
  tree_.Write("outbound/139c0002.flo", tree_.Path("ptlink/LINKED.ZIP") + "\n");
  ZamRun run = Zam({"CLEAN"});
  EXPECT_EQ(run.exit_code, 100);
  EXPECT_THAT(tree_.List("areas/pt"), ElementsAre("linked.zip"));
}
#endif

// A toss with -p cleans at its end; the file it has just forwarded stays,
// listed in the flow file of the link.
TEST_F(PassthruCleanE2eTest, TossWithPCleansAtItsEnd) {
  Config("FileArea PT areas/pt * -02 2 3\n");
  Aged("areas/pt/old.zip", 3);
  Aged("areas/pt/new.zip", 1);
  const std::string data = "bytes of NEWS.ZIP\r\n";
  Aged("inbound/NEWS.ZIP", 30, data);
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08X",
                Crc32Update(0, data.data(), data.size()));
  tree_.WriteCrLf("inbound/NEWS.TIC",
                  "Area PT\nOrigin 2:5020/2\nFrom 2:5020/2\nFile NEWS.ZIP\n"
                  "Desc News\nCRC " +
                      std::string(crc) +
                      "\nPath 2:5020/2 1 Thu Jan 01 00:00:01 1970 UTC\n"
                      "Seenby 2:5020/2\nPw Two\n");
  ZamRun run = Zam({"-p"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_THAT(tree_.List("areas/pt"),
              ElementsAre("Files.Bbs", "NEWS.ZIP", "new.zip"));
  EXPECT_THAT(log_, Contains(LogLine{'*', "Cleaning PassThru"}));
  EXPECT_THAT(CleanLines(),
              ElementsAre(LogLine{' ',
                                  "Deleting PassThru File "
                                  "\"areas/pt/old.zip\""},
                          LogLine{'+',
                                  "Warning: cannot delete description "
                                  "for \"old.zip\" in "
                                  "\"areas/pt/files.bbs\""}));
}

}  // namespace
}  // namespace zam::testing
