/*
 * Tests the area data parser on two kinds of input. Sample files in both layouts, if the shared
 * directory has them, are compared with a table of known records, then cut at each length and read
 * in the wrong layout. Records made by the encoder are damaged one field at a time to show where
 * the list ends. The encoder is thereby tested along with the parser, while the sample files check
 * the parser independently of it.
 */
#include "filebase/max_area_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "support/node_tree.h"

namespace zam {
namespace {

std::string ReadReal(const std::string& path) {
  // A file that cannot be opened gives an empty string, which the test takes as a reason to skip.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RealAreaCase {
  const char* dir;
  MaxLayout layout;
};

// Failure messages name the case, not its bytes.
void PrintTo(const RealAreaCase& c, std::ostream* os) { *os << c.dir; }

class MaxAreaRealDataTest : public ::testing::TestWithParam<RealAreaCase> {};

TEST_P(MaxAreaRealDataTest, ReadsEveryRecordOfTheRealAreaData) {
  const char* shared = testing::SharedDir();
  if (shared == nullptr) GTEST_SKIP() << "no shared directory";
  const std::string data = ReadReal(std::string(shared) + "/realdata/maximus/" +
                                    GetParam().dir + "/farea.dat");
  if (data.empty()) GTEST_SKIP() << "no real data";
  std::vector<MaxAreaRecord> records;
  ASSERT_EQ(ParseMaxAreaData(data, GetParam().layout, &records),
            MaxAreaDataResult::kOk);
  struct Want {
    const char* name;
    uint16_t flags;
    const char* access;
    const char* download;
    const char* list;
  };
  // The row without a name is the end of the util division. It counts as a record, so cdrom after
  // it has number 5.
  const Want want[] = {
      {"upload", 0x0000, "Sysop", "file/upload/", ""},
      {"util", 0x4000, "Normal", "", "misc/util"},
      {"util.dos", 0x0000, "Normal", "file/util/dos/", ""},
      {"util.os2", 0x0108, "Normal", "file/util/os2/", ""},
      {"", 0x8000, "", "", ""},
      {"cdrom", 0x0047, "Limited", "cdrom/disc1/", "lists/cdrom.lst"},
      {"new", 0x0016, "Demoted", "file/new/", ""},
      {"free", 0x0320, "Transient", "file/free/", ""},
      {"archive", 0x0401, "Sysop", "file/archive/", ""},
  };
  ASSERT_EQ(records.size(), std::size(want));
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].number, i);
    EXPECT_EQ(records[i].name, want[i].name);
    EXPECT_EQ(records[i].flags, want[i].flags);
    EXPECT_EQ(records[i].access, want[i].access);
    EXPECT_EQ(records[i].download, want[i].download);
    EXPECT_EQ(records[i].file_list, want[i].list);
  }

  // Cut anywhere, the file gives the whole records before the cut.
  for (size_t n = 0; n < data.size(); ++n) {
    std::vector<MaxAreaRecord> cut;
    MaxAreaDataResult r =
        ParseMaxAreaData(data.substr(0, n), GetParam().layout, &cut);
    // Fewer than four bytes cannot hold the signature. From four on the result is kOk, even with
    // no records.
    if (n < 4) {
      EXPECT_EQ(r, MaxAreaDataResult::kBadSignature);
      continue;
    }
    // At least the last record is incomplete at any cut, so the list must come out shorter.
    ASSERT_LT(cut.size(), records.size()) << n;
    for (size_t i = 0; i < cut.size(); ++i) {
      EXPECT_EQ(cut[i].download, records[i].download) << n;
    }
  }
  // Read in the other layout, the override entries of util.dos (two of
  // them) shift its heap: its texts come out wrong and the records after
  // it are lost. The layout must come from Max.Prm.
  std::vector<MaxAreaRecord> other;
  ASSERT_EQ(
      ParseMaxAreaData(data,
                       GetParam().layout == MaxLayout::kDos ? MaxLayout::kUnix
                                                            : MaxLayout::kDos,
                       &other),
      MaxAreaDataResult::kOk);
  // The first two records come before the shift. Two entries of 8 or 12 bytes put the heap of the
  // third 8 bytes off.
  ASSERT_GE(other.size(), 2u);
  EXPECT_LT(other.size(), records.size());
  // The third record may be dropped or come out with wrong texts; either is accepted.
  if (other.size() > 2) {
    EXPECT_NE(other[2].download, records[2].download);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MaxAreaRealDataTest,
    ::testing::Values(RealAreaCase{"dos-layout", MaxLayout::kDos},
                      RealAreaCase{"unix-x86_64", MaxLayout::kUnix}),
    [](const auto& info) {
      // "dos-layout" -> "dos_layout"
      std::string name = std::string(info.param.dir);
      // GoogleTest does not accept a hyphen in a test name.
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// Puts the signature in front of records that are already encoded, making a whole file.
std::string Signed(std::string records) {
  ByteWriter w;
  w.U32(kMaxAreaDataSignature);
  return w.Take() + records;
}

TEST(MaxAreaDataTest, RecordsBreakingALimitEndTheList) {
  MaxAreaRecord area;
  area.name = "A";
  area.access = "Normal";
  area.download = "C:\\FILES\\A\\";
  const std::string good = EncodeMaxAreaRecord(area);
  // Copies the good record with one 16-bit field replaced, low byte first: 101 at offset 2 is
  // stored as 0x65 0x00 and becomes the override count.
  auto with = [&good](size_t at, uint16_t v) {
    std::string r = good;
    r[at] = static_cast<char>(v & 0xFF);
    r[at + 1] = static_cast<char>(v >> 8);
    return r;
  };
  struct Case {
    const char* what;
    std::string second;
  };
  const Case cases[] = {
      {"fixed part shorter than 64", with(0, 63)},
      {"more than 100 overrides", with(2, 101)},
      {"heap beyond 16384", with(4, 16385)},
      {"heap beyond the file", with(4, 2000)},
      {"download text beyond the heap", with(0x0C, 0x200)},
      {"access text without its NUL",
       with(0x08, good.size() - 64 - 1) + std::string()},
  };
  for (const Case& c : cases) {
    std::string second = c.second;
    // The access offset of this case points at the last byte of the heap, the NUL of the download
    // text. Overwriting that byte leaves the text without an end.
    if (std::string(c.what) == "access text without its NUL") {
      second.back() = 'x';
    }
    std::vector<MaxAreaRecord> records;
    // The damaged record sits between two good ones, so a single result shows that the parser does
    // not go on to the third.
    ASSERT_EQ(ParseMaxAreaData(Signed(good + second + good), MaxLayout::kDos,
                               &records),
              MaxAreaDataResult::kOk)
        << c.what;
    ASSERT_EQ(records.size(), 1u) << c.what;
    EXPECT_EQ(records[0].download, "C:\\FILES\\A\\");
  }
  std::vector<MaxAreaRecord> records;
  EXPECT_EQ(ParseMaxAreaData(Signed(good).replace(0, 1, "X"), MaxLayout::kDos,
                             &records),
            MaxAreaDataResult::kBadSignature);
  // A longer fixed part is skipped up to its length.
  std::string longer = good;
  // Sixteen bytes after the first 64 make a fixed part of 80. They are not zero, so a parser that
  // took the heap from offset 64 would read wrong texts. Setting the low byte is enough, as the
  // high byte is 0 already.
  longer.insert(64, 16, '\x7F');
  longer[0] = 80;
  ASSERT_EQ(ParseMaxAreaData(Signed(longer + good), MaxLayout::kDos, &records),
            MaxAreaDataResult::kOk);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].access, "Normal");
  // The second record is found at all only if the first was skipped by its own length.
  EXPECT_EQ(records[1].number, 1);
}

}  // namespace
}  // namespace zam
