// The file base compile on the fake host: list types, shared directories,
// the incremental merge, and a file base that cannot be written.
#include "filebase/max_file_base.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "core/file_ops.h"
#include "filebase/max_area_data.h"
#include "filebase/max_file_index.h"
#include "filebase/max_file_record.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One index entry in a form the matchers can use: == decides a match, and << lets a failed
// ElementsAre print X.ZIP/3/0.
struct Entry {
  std::string name;
  uint16_t area;
  uint16_t record;
  friend bool operator==(const Entry&, const Entry&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << e.name << "/" << e.area << "/" << e.record;
  }
};

// The fields of one 64-byte record.
struct Record {
  std::string name;
  uint16_t flags;
  uint32_t modified;  // date word << 16 | time word
  uint32_t size;
  uint32_t description;
  uint32_t path;
};

// Reads the DOS layout in the order EncodeMaxFileRecord writes it. 4 + 6 skips the access offset,
// the reserved word and the download count, the later fours the upload stamp and the uploader, so
// the date word sits at byte 26 and the size at byte 34. `i` * 64 must not exceed the size of
// `dat`, or substr throws.
Record RecordAt(const std::string& dat, size_t i) {
  ByteReader r(std::string_view(dat).substr(i * 64, 64));
  Record rec;
  char name[13];
  r.Bytes(name, 13);
  rec.name = std::string(name, strnlen(name, 13));
  r.U8();
  rec.flags = r.U16();
  r.Skip(4 + 6);
  const uint16_t date = r.U16();
  const uint16_t time = r.U16();
  rec.modified = static_cast<uint32_t>(date) << 16 | time;
  r.Skip(4);
  rec.size = r.U32();
  r.Skip(4);
  rec.description = r.U32();
  rec.path = r.U32();
  EXPECT_TRUE(r.ok());
  return rec;
}

// The text at `offset` of a ".DMP".
std::string DumpText(const std::string& dmp, uint32_t offset) {
  // The length word counts the NUL, hence n - 1 below: "SUB\" is stored with length 5 and read
  // back as 4 characters.
  ByteReader r(std::string_view(dmp).substr(offset));
  const uint16_t n = r.U16();
  return dmp.substr(offset + 2, n - 1);
}

// Runs the updater on a fake host that starts with an empty system index. A test writes lists to
// the host, describes the areas with WriteAreas, calls Update and inspects the results through
// Read and Index.
class MaxFileBaseTest : public ::testing::Test {
 protected:
  MaxFileBaseTest() {
    where_.area_data = "C:\\MAX\\FAREA.DAT";
    where_.max_files_idx = "C:\\MAX\\MAXFILES.IDX";
    where_.unifiles_idx = "C:\\MAX\\UNIFILES.IDX";
    where_.system_path = "C:\\MAX\\";
    host_.MakeDirs("C:\\MAX");
    host_.WriteFile(where_.max_files_idx, "");
  }

  static MaxAreaRecord Area(std::string name, std::string download,
                            uint16_t flags = 0, std::string list = "") {
    MaxAreaRecord a;
    a.name = std::move(name);
    a.access = "Normal";
    a.download = std::move(download);
    a.flags = flags;
    a.file_list = std::move(list);
    return a;
  }
  // Writes the signature and then the records back to back. An area's position in `areas` is the
  // number the indexes show for it, divisions included.
  void WriteAreas(const std::vector<MaxAreaRecord>& areas) {
    ByteWriter w;
    w.U32(kMaxAreaDataSignature);
    std::string data = w.Take();
    for (const MaxAreaRecord& a : areas) data += EncodeMaxAreaRecord(a);
    host_.WriteFile(where_.area_data, data);
  }
  FileBaseUpdater::Result Update(std::vector<std::string> changed,
                                 unsigned mode = kFileBaseIncremental,
                                 uint16_t options = 0) {
    // Each call has its own updater, so directories noted for one run do not carry over to the
    // next.
    FileBaseUpdater updater(ContinuationStyle{13, '|'}, options);
    for (const std::string& dir : changed) updater.NoteChangedDirectory(dir);
    return updater.Update(where_, mode);
  }
  std::string Read(std::string_view path) const {
    // The marker keeps a missing file apart from an empty one. Index cannot tell them apart: nine
    // characters are less than one 16-byte entry, so both give no entries.
    return host_.ReadFile(path).value_or("<missing>");
  }
  std::vector<Entry> Index(std::string_view path) const {
    std::vector<Entry> out;
    for (const MaxIndexEntry& e : DecodeIndex(Read(path))) {
      out.push_back({std::string(e.Name()), e.area, e.record});
    }
    return out;
  }

  // Declared before scoped_, which takes its address: members are built in this order and
  // destroyed in reverse, so the host outlives the scope.
  FakeHost host_;
  ScopedHost scoped_{&host_};
  FileBaseLocation where_;
};

TEST_F(MaxFileBaseTest, ListTypesTakeSizesAndDatesFromTheirSource) {
  const int64_t t = 946684800 + 3 * 3600 + 4 * 60 + 6;  // 2000-01-01 03:04:06
  // A DOS date is years since 1980, month and day, and a DOS time is hours, minutes and seconds
  // halved: 20, 1, 1 and 3, 4, 6 / 2 = 3. The date word becomes 0x2821, the time word 0x1883.
  const uint32_t stamp = (20u << 9 | 1 << 5 | 1) << 16 | (3 << 11 | 4 << 5 | 3);
  const uint32_t midnight_1995_03_15 = (15u << 9 | 3 << 5 | 15) << 16;
  struct Case {
    const char* what;
    uint16_t area_flags;
    unsigned mode;
    std::vector<Record> want;  // name, flags, modified, size
  };
  // 0x21 is kFileEntry with kFileFreeBytes for the /b entry, 0x03 is kFileEntry with kFileMissing
  // for a file looked for and not found. The third case also sets the Max.Prm default, to show
  // that an area's own list type overrides it. The two trailing zeros are not compared.
  const Case cases[] = {
      {"check files on disk",
       kAreaCheckFiles,
       kFileBaseIncremental,
       {{"ON.ZIP", 0x01, stamp, 5, 0, 0},
        {"LOWER.ZIP", 0x21, stamp, 3, 0, 0},
        {"GONE.ZIP", 0x03, 0, 0, 0, 0},
        {"DATED.ZIP", 0x01, stamp, 1, 0, 0}}},
      {"no type, Max.Prm says check",
       0,
       kFileBaseIncremental | kFileBaseCheckByDefault,
       {{"ON.ZIP", 0x01, stamp, 5, 0, 0},
        {"LOWER.ZIP", 0x21, stamp, 3, 0, 0},
        {"GONE.ZIP", 0x03, 0, 0, 0, 0},
        {"DATED.ZIP", 0x01, stamp, 1, 0, 0}}},
      {"trust the list",
       kAreaTrustList,
       kFileBaseIncremental | kFileBaseCheckByDefault,
       {{"ON.ZIP", 0x01, 0, 0, 0, 0},
        {"LOWER.ZIP", 0x21, 0, 0, 0, 0},
        {"GONE.ZIP", 0x01, 0, 0, 0, 0},
        {"DATED.ZIP", 0x01, 0, 0, 0, 0}}},
      {"no type, trusted",
       0,
       kFileBaseIncremental,
       {{"ON.ZIP", 0x01, 0, 0, 0, 0},
        {"LOWER.ZIP", 0x21, 0, 0, 0, 0},
        {"GONE.ZIP", 0x01, 0, 0, 0, 0},
        {"DATED.ZIP", 0x01, 0, 0, 0, 0}}},
      {"size and date columns",
       kAreaDateList,
       kFileBaseIncremental,
       {{"DATED.ZIP", 0x01, midnight_1995_03_15, 123456, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.MakeDirs("C:\\FILES\\A");
    host_.WriteFile("C:\\FILES\\A\\ON.ZIP", "12345");
    host_.WriteFile("C:\\FILES\\A\\lower.zip", "123");
    host_.WriteFile("C:\\FILES\\A\\DATED.ZIP", "1");
    for (const char* f : {"ON.ZIP", "lower.zip", "DATED.ZIP"}) {
      host_.SetMtime(std::string("C:\\FILES\\A\\") + f, t);
    }
    // The columns disagree with the disk on purpose: DATED.ZIP is one byte long there and dated
    // 2000, so 123456 and 1995 can come from the list alone. In the other list, 01-01-01 must
    // leave no trace.
    host_.WriteFile("C:\\FILES\\A\\FILES.BBS",
                    c.area_flags == kAreaDateList
                        ? "DATED.ZIP 123456 03-15-95 From the columns\r\n"
                        : "ON.ZIP     On disk\r\nLOWER.ZIP  /b Other case\r\n"
                          "GONE.ZIP   Not on disk\r\nDATED.ZIP  1 01-01-01 "
                          "Columns not read\r\n");
    WriteAreas({Area("a", "C:\\FILES\\A\\", c.area_flags)});
    ASSERT_EQ(Update({"C:\\FILES\\A"}, c.mode), FileBaseUpdater::Result::kOk);
    const std::string dat = Read("C:\\FILES\\A\\FILES.DAT");
    ASSERT_EQ(dat.size(), 64 * c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) {
      const Record got = RecordAt(dat, i);
      EXPECT_EQ(got.name, c.want[i].name);
      EXPECT_EQ(got.flags, c.want[i].flags) << got.name;
      EXPECT_EQ(got.modified, c.want[i].modified) << got.name;
      EXPECT_EQ(got.size, c.want[i].size) << got.name;
    }
    // A missing file is indexed like any other.
    EXPECT_EQ(Index("C:\\FILES\\A\\FILES.IDX").size(), c.want.size());
  }
}

TEST_F(MaxFileBaseTest, DescriptionsKeepTheirLinesUnlessUniqueDmpLine) {
  host_.MakeDirs("C:\\FILES\\A\\SUB");
  host_.WriteFile("C:\\FILES\\A\\FILES.BBS",
                  "ONE.ZIP  First line\r\n         | second\r\n"
                  "         | third\r\nSUB\\TWO.ZIP  In a subdirectory\r\n");
  WriteAreas({Area("a", "C:\\FILES\\A\\", kAreaTrustList)});
  for (uint16_t options : {uint16_t{0}, uint16_t{kUniqueDmpLine}}) {
    ASSERT_EQ(Update({"C:\\FILES\\A\\"}, kFileBaseIncremental, options),
              FileBaseUpdater::Result::kOk);
    const std::string dat = Read("C:\\FILES\\A\\FILES.DAT");
    const std::string dmp = Read("C:\\FILES\\A\\FILES.DMP");
    // Because of these three bytes no text starts at offset 0, which leaves 0 free to mean that a
    // record has no path, as ONE.ZIP shows below.
    EXPECT_EQ(dmp.substr(0, 3), std::string(3, '\0'));
    EXPECT_EQ(
        DumpText(dmp, RecordAt(dat, 0).description),
        options ? "First line second third" : "First line\nsecond\nthird");
    const Record two = RecordAt(dat, 1);
    EXPECT_EQ(two.name, "TWO.ZIP");
    EXPECT_EQ(DumpText(dmp, two.path), "SUB\\");
    EXPECT_EQ(RecordAt(dat, 0).path, 0u);
  }
}

TEST_F(MaxFileBaseTest, RebuildsOnlyChangedAreasAndMergesTheSystemIndexes) {
  // Areas 0 and 3 share a directory; area 1 is a division; 2 is elsewhere.
  host_.MakeDirs("C:\\FILES\\A");
  host_.MakeDirs("C:\\FILES\\B");
  host_.MakeDirs("C:\\LISTS");
  host_.WriteFile("C:\\FILES\\A\\FILES.BBS", "X.ZIP  x\r\nY.ZIP  y\r\n");
  host_.WriteFile("C:\\LISTS\\A2.LST", "X.ZIP  x again\r\n");
  host_.WriteFile("C:\\FILES\\B\\FILES.BBS", "NEW.ZIP  not compiled\r\n");
  // Not a real record file: the text survives only if area 2 is left alone.
  host_.WriteFile("C:\\FILES\\B\\FILES.DAT", "old");
  // A division has no files but still takes number 1, which makes "b" area 2 and "a2" area 3.
  MaxAreaRecord division;
  division.flags = kAreaDivisionBegin;
  WriteAreas(
      {Area("a", "C:\\FILES\\A\\", kAreaTrustList), division,
       Area("b", "C:\\FILES\\B\\", kAreaTrustList),
       Area("a2", "c:\\files\\a\\", kAreaTrustList, "C:\\LISTS\\A2.LST")});
  // OLD.ZIP belongs to area 0, which is rebuilt without it, so it must go. The two entries of area
  // 2 must stay, although its list now names just NEW.ZIP.
  host_.WriteFile(where_.max_files_idx,
                  EncodeIndex({MaxIndexEntry::Make("B.ZIP", 2, 0),
                               MaxIndexEntry::Make("OLD.ZIP", 0, 0),
                               MaxIndexEntry::Make("X.ZIP", 2, 1)}));

  // One directory that no area uses, and one given twice, with and without its final separator.
  // Area 3 spells it in lower case and is still matched.
  ASSERT_EQ(Update({"C:\\OTHER", "C:\\FILES\\A\\", "C:\\FILES\\A"}),
            FileBaseUpdater::Result::kOk);
  // An area with a list of its own gets its index beside that list and named after it, so areas 0
  // and 3 do not overwrite each other's.
  EXPECT_THAT(Index("C:\\LISTS\\A2.IDX"), ElementsAre(Entry{"X.ZIP", 3, 0}));
  EXPECT_EQ(Read("C:\\FILES\\B\\FILES.DAT"), "old");
  EXPECT_THAT(Index(where_.max_files_idx),
              ElementsAre(Entry{"B.ZIP", 2, 0}, Entry{"X.ZIP", 0, 0},
                          Entry{"X.ZIP", 2, 1}, Entry{"X.ZIP", 3, 0},
                          Entry{"Y.ZIP", 0, 1}));
  EXPECT_THAT(Index(where_.unifiles_idx),
              ElementsAre(Entry{"B.ZIP", 2, 0}, Entry{"X.ZIP", 0, 0},
                          Entry{"Y.ZIP", 0, 1}));

  // Without the incremental bit every area is rebuilt, the old index not
  // read.
  ASSERT_EQ(Update({}, 0), FileBaseUpdater::Result::kOk);
  // B.ZIP and the X.ZIP of area 2 were known from the old index alone and vanish; NEW.ZIP appears
  // because area 2 is now compiled.
  EXPECT_THAT(Index(where_.max_files_idx),
              ElementsAre(Entry{"NEW.ZIP", 2, 0}, Entry{"X.ZIP", 0, 0},
                          Entry{"X.ZIP", 3, 0}, Entry{"Y.ZIP", 0, 1}));
}

TEST_F(MaxFileBaseTest, AreasThatCannotBeCompiledAreLeftOutOrEmpty) {
  host_.MakeDirs("C:\\FILES\\NOLIST");
  host_.MakeDirs("C:\\CD\\DISC");
  host_.SetReadOnly("C:\\CD\\DISC", true);
  host_.WriteFile("C:\\CD\\DISC\\FILES.BBS", "CD.ZIP  on a CD\r\n");
  host_.MakeDirs("C:\\FILES\\SLOW");
  host_.WriteFile("C:\\FILES\\SLOW\\FILES.BBS", "SLOW.ZIP  slow\r\n");
  host_.MakeDirs("C:\\FILES\\HIDDEN");
  host_.WriteFile("C:\\FILES\\HIDDEN\\FILES.BBS", "NOIDX.ZIP  never\r\n");
  // Numbers run from 0 to 4 in this order. The directory GONE is never made, and its area adds
  // nothing to the index without failing the run.
  WriteAreas({
      Area("nolist", "C:\\FILES\\NOLIST\\", kAreaTrustList),
      Area("gone", "C:\\FILES\\GONE\\", kAreaCheckFiles),
      Area("cd", "C:\\CD\\DISC\\", kAreaTrustList),
      Area("slow", "C:\\FILES\\SLOW\\", kAreaSlow | kAreaTrustList),
      Area("noindex", "C:\\FILES\\HIDDEN\\", kAreaNoIndex | kAreaTrustList),
  });
  ASSERT_EQ(Update({}, 0), FileBaseUpdater::Result::kOk);
  // A missing list: compiled empty.
  EXPECT_EQ(Read("C:\\FILES\\NOLIST\\FILES.DAT"), "");
  EXPECT_EQ(Read("C:\\FILES\\NOLIST\\FILES.DMP"), std::string(3, '\0'));
  EXPECT_EQ(Read("C:\\FILES\\NOLIST\\FILES.IDX"), "");
  // A read-only directory and a slow area without a list of its own:
  // indexed, their files not written.
  EXPECT_FALSE(host_.Exists("C:\\CD\\DISC\\FILES.DAT"));
  EXPECT_FALSE(host_.Exists("C:\\FILES\\SLOW\\FILES.DAT"));
  EXPECT_FALSE(host_.Exists("C:\\FILES\\HIDDEN\\FILES.DAT"));
  EXPECT_THAT(Index(where_.max_files_idx),
              ElementsAre(Entry{"CD.ZIP", 2, 0}, Entry{"SLOW.ZIP", 3, 0}));
}

TEST_F(MaxFileBaseTest, AFileBaseThatCannotBeWrittenStaysWhole) {
  host_.MakeDirs("C:\\FILES\\A");
  host_.WriteFile("C:\\FILES\\A\\FILES.BBS", "X.ZIP  x\r\n");
  host_.WriteFile("C:\\FILES\\A\\FILES.DAT", "old dat");
  host_.WriteFile("C:\\FILES\\A\\FILES.IDX", "old idx");
  const std::string old_index = EncodeIndex({MaxIndexEntry::Make("O", 0, 0)});
  host_.WriteFile(where_.max_files_idx, old_index);
  WriteAreas({Area("a", "C:\\FILES\\A\\", kAreaTrustList)});

  struct Case {
    const char* what;
    std::function<void()> fail;
  };
  // Each case stops the update at a different point. 40 bytes of disk cannot hold even one 64-byte
  // record; the other two fail on a temporary file, one for the area's index and one for the
  // system index.
  const Case cases[] = {
      {"disk full", [this] { host_.SetDiskSpace(40); }},
      {"area index temporary",
       [this] {
         host_.FailOpen("C:\\FILES\\A\\FILES.ID$", IoError::kAccessDenied, 1);
       }},
      {"system index held",
       [this] {
         host_.FailRename("C:\\MAX\\MAXFILES.ID$", IoError::kSharingViolation,
                          FakeHost::kAlways);
       }},
  };
  // The old files are not written again between cases, so the case whose area files go unchecked
  // comes last. A case added after it would have to restore them first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.fail();
    EXPECT_EQ(Update({"C:\\FILES\\A"}), FileBaseUpdater::Result::kFailed);
    host_.SetDiskSpace(UINT64_MAX);
    host_.FailRename("*", IoError::kOk, 0);
    // In the last case the area's own files may already be replaced when the system index fails,
    // so they are not compared. The std::string makes this a comparison of text, not of pointers.
    if (std::string(c.what) != "system index held") {
      EXPECT_EQ(Read("C:\\FILES\\A\\FILES.DAT"), "old dat");
      EXPECT_EQ(Read("C:\\FILES\\A\\FILES.IDX"), "old idx");
    }
    EXPECT_EQ(Read(where_.max_files_idx), old_index);
    // Temporary names such as FILES.ID$ carry a '$' and no other file here does, so a '$' means a
    // temporary was left behind.
    for (const std::string& f : host_.ListAll()) {
      EXPECT_EQ(f.find('$'), std::string::npos) << f;
    }
  }
}

TEST_F(MaxFileBaseTest, MissingOrBadAreaDataFailsAndWritesNothing) {
  host_.WriteFile(where_.max_files_idx, "keep");
  // The fixture does not create the area data, so this run fails on a missing file and the next
  // one on a file of four bytes that exists but is not accepted.
  EXPECT_EQ(Update({}), FileBaseUpdater::Result::kFailed);
  host_.WriteFile(where_.area_data, "\x3a\x95\x01\x1b");
  EXPECT_EQ(Update({}), FileBaseUpdater::Result::kFailed);
  EXPECT_EQ(Read(where_.max_files_idx), "keep");
  EXPECT_FALSE(host_.Exists(where_.unifiles_idx));
}

}  // namespace
}  // namespace zam
