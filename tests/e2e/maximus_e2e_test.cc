// The Maximus file base after a toss, as the BBS finds it: a node tree with
// a Max.Prm, the BBS's area data and system index, one run of zam, and the
// area files and indexes it leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "core/crc32.h"
#include "core/wild_match.h"
#include "filebase/max_area_data.h"
#include "filebase/max_file_index.h"
#include "filebase/max_file_record.h"
#include "filebase/testing/max_prm_image.h"
#include "support/node_tree.h"

namespace zam::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using std::string_literals::operator""s;

constexpr char kConfig[] =
    "Address 2:5020/1\n"
    "OutBound outbound\n"
    "TicHold tichold\n"
    "NetFile inbound\n"
    "MaxPrm max\n"
    "FileBaseUpdate\n"
    "UniqueDmpLine\n"
    "MultiLineDesc 13 |\n"
    "FileLink 2:5020/2 Two *\n"
    "FileArea TEST areas/test * 2\n"
    "FileArea OTHER areas/other * 2\n";

constexpr char kData[] = "the file's bytes\r\n";

struct Entry {
  std::string name;
  uint16_t area;
  uint16_t record;
  friend bool operator==(const Entry&, const Entry&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << e.name << "/" << e.area << "/" << e.record;
  }
};

std::vector<Entry> Entries(const std::string& bytes) {
  std::vector<Entry> out;
  for (const MaxIndexEntry& e : DecodeIndex(bytes)) {
    out.push_back({std::string(e.Name()), e.area, e.record});
  }
  return out;
}

class MaximusE2eTest : public ::testing::TestWithParam<MaxLayout> {
 protected:
  void SetUp() override {
    tree_.Write("zam.cfg", kConfig);
    tree_.MakeDir("inbound");
    tree_.MakeDir("outbound");
    tree_.MakeDir("areas/test");
    tree_.MakeDir("areas/other");
    // Max.Prm flag 0x0200: areas without a list type check the disk.
    tree_.Write("max.prm",
                MakeMaxPrmImage(GetParam(), "./", "./echotoss.log", "./farea",
                                kMaxPrmCheckFilesDefault));
    std::string areas;
    ByteWriter signature;
    signature.U32(kMaxAreaDataSignature);
    areas = signature.Take();
    MaxAreaRecord test;
    test.name = "test";
    test.access = "Normal";
    test.download = "areas/test/";
    MaxAreaRecord division;
    division.name = "div";
    division.flags = kAreaDivisionBegin;
    MaxAreaRecord other = test;
    other.name = "other";
    other.download = "areas/other/";
    areas += EncodeMaxAreaRecord(test) + EncodeMaxAreaRecord(division) +
             EncodeMaxAreaRecord(other);
    tree_.Write("farea.dat", areas);
    // The BBS's state before the run: area 0 had GONE.ZIP, area 2 has
    // OLD.ZIP, compiled (its files stand for the compiled ones).
    tree_.Write("maxfiles.idx",
                EncodeIndex({MaxIndexEntry::Make("GONE.ZIP", 0, 0),
                             MaxIndexEntry::Make("OLD.ZIP", 2, 0)}));
    tree_.WriteCrLf("areas/other/files.bbs", "OLD.ZIP  An old file\n");
    tree_.Write("areas/other/OLD.ZIP", "old");
    tree_.Write("areas/other/files.dat", "compiled before");
  }

  void Receive() {
    tree_.Write("inbound/F.ZIP", kData);
    tree_.WriteCrLf("inbound/A.TIC",
                    "Area TEST\nOrigin 2:5020/2\nFrom 2:5020/2\nFile F.ZIP\n"
                    "Ldesc A test file\nLdesc on two lines\nCRC " +
                        CrcOf(kData) +
                        "\nPath 2:5020/2 1 Thu Jan 01 00:00:01 1970 UTC\n"
                        "Seenby 2:5020/2\nPw Two\n");
  }

  // The bytes of `dir`/`name`, its name matched without regard to case (the
  // area files follow the case of the list the toss made).
  std::string ReadAny(std::string_view dir, std::string_view name) const {
    for (const std::string& n : tree_.List(dir)) {
      if (EqualsNoCase(n, name)) return tree_.Read(std::string(dir) + "/" + n);
    }
    return "";
  }

  ZamRun Toss() {
    ZamRun run = tree_.Run({"-lzam.log"});
    log_ = tree_.LogLines("zam.log");
    return run;
  }

  NodeTree tree_;
  std::vector<LogLine> log_;
};

TEST_P(MaximusE2eTest, TossRebuildsTheChangedAreaAndMergesTheIndexes) {
  Receive();
  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_THAT(log_, Contains(LogLine{'*', "Updating File Base"}));
  EXPECT_THAT(log_, Not(Contains(LogLine{'!', "Error updating FileBase !"})));
  EXPECT_THAT(
      log_, Contains(LogLine{':', std::string("Max.Prm max: ") +
                                      MaxLayoutName(GetParam()) + " layout"}));

  // The area the file went to, compiled in the layout of the Max.Prm.
  const std::string dat = ReadAny("areas/test", "files.dat");
  ASSERT_EQ(dat.size(), MaxFileRecordSize(GetParam()));
  EXPECT_EQ(dat.substr(0, 6), "F.ZIP\0"s);
  EXPECT_EQ(static_cast<uint8_t>(dat[13]), MaxFileRecordSize(GetParam()));
  EXPECT_EQ(dat[14], kFileEntry);  // found on disk
  const std::string dmp = ReadAny("areas/test", "files.dmp");
  EXPECT_EQ(dmp, "\0\0\0\x19\0A test file on two lines\0\x07\0Normal\0"s);
  EXPECT_THAT(Entries(ReadAny("areas/test", "files.idx")),
              ElementsAre(Entry{"F.ZIP", 0, 0}));
  // The other area was not touched.
  EXPECT_EQ(tree_.Read("areas/other/files.dat"), "compiled before");
  EXPECT_FALSE(tree_.Exists("areas/other/files.idx"));

  // Area 0's old entries are replaced, area 2's kept.
  EXPECT_THAT(Entries(tree_.Read("maxfiles.idx")),
              ElementsAre(Entry{"F.ZIP", 0, 0}, Entry{"OLD.ZIP", 2, 0}));
  EXPECT_THAT(Entries(tree_.Read("Unifiles.Idx")),
              ElementsAre(Entry{"F.ZIP", 0, 0}, Entry{"OLD.ZIP", 2, 0}));
  EXPECT_FALSE(tree_.Exists("FileBase.BSY"));
}

TEST_P(MaximusE2eTest, RunWithoutFilesRewritesTheIndexesFromTheOldOne) {
  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_THAT(log_, Contains(LogLine{'*', "Updating File Base"}));
  EXPECT_EQ(ReadAny("areas/test", "files.dat"), "");
  EXPECT_THAT(Entries(tree_.Read("maxfiles.idx")),
              ElementsAre(Entry{"GONE.ZIP", 0, 0}, Entry{"OLD.ZIP", 2, 0}));
  EXPECT_TRUE(tree_.Exists("Unifiles.Idx"));
}

TEST_P(MaximusE2eTest, MissingSystemIndexFailsTheUpdateButNotTheRun) {
  std::remove(tree_.Path("maxfiles.idx").c_str());
  Receive();
  ZamRun run = Toss();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_THAT(log_, Contains(LogLine{'!', "Error updating FileBase !"}));
  // The area itself was compiled; no system index was made up.
  EXPECT_NE(ReadAny("areas/test", "files.dat"), "");
  EXPECT_FALSE(tree_.Exists("maxfiles.idx"));
  EXPECT_FALSE(tree_.Exists("Unifiles.Idx"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, MaximusE2eTest,
                         ::testing::Values(MaxLayout::kDos, MaxLayout::kUnix),
                         [](const auto& info) {
                           return info.param == MaxLayout::kDos ? "Dos"
                                                                : "Unix";
                         });

TEST(MaximusPrmE2eTest, UnreadableMaxPrmEndsTheRunWithExit15) {
  struct Case {
    const char* what;
    std::string image;  // empty: no file
    std::vector<LogLine> lines;
  };
  std::string neither =
      MakeMaxPrmImage(MaxLayout::kDos, "./", "", "./farea", 0);
  neither[2] = 0x40;  // a heap offset of no layout
  const Case cases[] = {
      {"missing", "", {{'!', "Cannot read max"}}},
      {"not a Max.Prm", "M\x08rest", {{'!', "Cannot read max"}}},
      {"neither layout",
       neither,
       {{'!',
         "max is a Max.Prm of neither the DOS/OS2 nor the Unix layout, or "
         "damaged"},
        {'!', "Cannot read max"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeTree tree;
    tree.Write("zam.cfg", kConfig);
    tree.MakeDir("outbound");
    if (!c.image.empty()) tree.Write("max.PRM", c.image);
    ZamRun run = tree.Run({"-lzam.log"});
    EXPECT_EQ(run.exit_code, 15);
    std::vector<LogLine> log = tree.LogLines("zam.log");
    for (const LogLine& line : c.lines) EXPECT_THAT(log, Contains(line));
  }
}

}  // namespace
}  // namespace zam::testing
