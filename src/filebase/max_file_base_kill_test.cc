// A run killed while it compiles the Maximus file base: the BBS finds each
// area's files whole (the old compile or the new one, never a record file
// of one with the texts of the other), the system index names only records
// that are there, and the next run leaves the file base as an unkilled run
// would have.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "filebase/max_area_data.h"
#include "filebase/max_file_base.h"
#include "filebase/max_file_index.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

constexpr char kDirA[] = "C:\\FILES\\A\\";
constexpr char kDirB[] = "C:\\FILES\\B\\";

constexpr char kPending[] = "C:\\MAX\\FileBase.Pnd";

using Files = std::map<std::string, std::string>;

FileBaseLocation Where() {
  FileBaseLocation where;
  where.area_data = "C:\\MAX\\FAREA.DAT";
  where.max_files_idx = "C:\\MAX\\MAXFILES.IDX";
  where.unifiles_idx = "C:\\MAX\\UNIFILES.IDX";
  where.system_path = "C:\\MAX\\";
  return where;
}

MaxAreaRecord Area(std::string name, std::string download) {
  MaxAreaRecord a;
  a.name = std::move(name);
  a.access = "Normal";
  a.download = std::move(download);
  a.flags = kAreaCheckFiles;
  return a;
}

FileBaseUpdater::Result Update(const std::vector<std::string>& changed) {
  FileBaseUpdater updater(ContinuationStyle{13, '|'}, 0);
  for (const std::string& dir : changed) updater.NoteChangedDirectory(dir);
  return updater.Update(Where(), kFileBaseIncremental);
}

// Two areas with a few files each, compiled by an earlier run; then a new
// file arrives in area A, its files.bbs entry appended, as a toss leaves
// them.
void Seed(FakeHost* host) {
  host->MakeDirs("C:\\MAX");
  ByteWriter w;
  w.U32(kMaxAreaDataSignature);
  host->WriteFile(Where().area_data, w.Take() +
                                         EncodeMaxAreaRecord(Area("a", kDirA)) +
                                         EncodeMaxAreaRecord(Area("b", kDirB)));
  host->WriteFile(Where().max_files_idx, "");
  std::string a_list, b_list;
  for (const char* name : {"ONE.ZIP", "TWO.ZIP", "THREE.ZIP"}) {
    host->WriteFile(std::string(kDirA) + name, name);
    a_list += std::string(name) + "  The file " + name + "\r\n";
    host->WriteFile(std::string(kDirB) + "B" + name, name);
    b_list += std::string("B") + name + "  Other area\r\n";
  }
  host->WriteFile(std::string(kDirA) + "FILES.BBS", a_list);
  host->WriteFile(std::string(kDirB) + "FILES.BBS", b_list);
  ASSERT_EQ(Update({kDirA, kDirB}), FileBaseUpdater::Result::kOk);
  host->WriteFile(std::string(kDirA) + "NEW.ZIP", "new");
  host->WriteFile(std::string(kDirA) + "FILES.BBS",
                  a_list + "NEW.ZIP  Just arrived\r\n");
}

// The compiled files: every .DAT, .DMP and .IDX and the system indexes.
Files FileBase(const FakeHost& host) {
  Files out;
  for (const std::string& path : host.ListAll()) {
    if (path.ends_with(".DAT") || path.ends_with(".DMP") ||
        path.ends_with(".IDX") || path.find('$') != std::string::npos) {
      if (path != Where().area_data) out[path] = host.ReadFile(path).value();
    }
  }
  return out;
}

// The three files of the area whose list is in `dir`.
std::vector<std::string> AreaFiles(const Files& base, const std::string& dir) {
  std::vector<std::string> out;
  for (const char* ext : {"DAT", "DMP", "IDX"}) {
    auto it = base.find(dir + "FILES." + ext);
    out.push_back(it == base.end() ? "<missing>" : it->second);
  }
  return out;
}

// The paths whose contents differ between two file bases.
std::vector<std::string> Differences(const Files& got, const Files& want) {
  std::vector<std::string> out;
  for (const auto& [path, bytes] : got) {
    auto it = want.find(path);
    if (it == want.end() || it->second != bytes) out.push_back(path);
  }
  for (const auto& [path, bytes] : want) {
    if (!got.count(path)) out.push_back(path + " (missing)");
  }
  return out;
}

// The text at `offset` of a ".DMP", or nullopt when none starts there.
std::optional<std::string> DumpText(const std::string& dmp, uint32_t offset) {
  if (offset < 3 || uint64_t{offset} + 2 > dmp.size()) return std::nullopt;
  ByteReader r(std::string_view(dmp).substr(offset));
  const uint16_t n = r.U16();
  if (n == 0 || uint64_t{offset} + 2 + n > dmp.size()) return std::nullopt;
  return dmp.substr(offset + 2, n - 1);
}

// The record name at `record` of a .DAT, or nullopt past its end.
std::optional<std::string> RecordName(const std::string& dat, size_t record) {
  if ((record + 1) * 64 > dat.size()) return std::nullopt;
  const std::string name = dat.substr(record * 64, 12);
  return name.substr(0, name.find('\0'));
}

TEST(MaxFileBaseKillTest, KilledUpdateLeavesWholeAreasAndTheNextRunEndsIt) {
  Files before, after;
  {
    FakeHost host;
    ScopedHost scoped(&host);
    Seed(&host);
    before = FileBase(host);
    ASSERT_EQ(Update({kDirA}), FileBaseUpdater::Result::kOk);
    after = FileBase(host);
  }
  ASSERT_NE(AreaFiles(before, kDirA), AreaFiles(after, kDirA));
  ASSERT_FALSE(after.count(kPending));
  const std::map<std::string, std::string> dirs = {{kDirA, "a"}, {kDirB, "b"}};
  const std::map<std::string, std::string> descriptions = {
      {"ONE.ZIP", "The file ONE.ZIP"},     {"TWO.ZIP", "The file TWO.ZIP"},
      {"THREE.ZIP", "The file THREE.ZIP"}, {"NEW.ZIP", "Just arrived"},
      {"BONE.ZIP", "Other area"},          {"BTWO.ZIP", "Other area"},
      {"BTHREE.ZIP", "Other area"}};

  for (bool cut_writes : {false, true}) {
    bool finished = false;
    // Every step; and every seventh byte, which cuts each write at several
    // places (its first byte included).
    for (uint64_t cut = 0; !finished; cut += cut_writes ? 7 : 1) {
      SCOPED_TRACE((cut_writes ? "killed after byte " : "killed after step ") +
                   std::to_string(cut));
      ASSERT_LT(cut, 5000u);
      FakeHost host;
      ScopedHost scoped(&host);
      Seed(&host);
      host.KillAfter(cut, cut_writes);
      (void)Update({kDirA});
      host.KillAfter(std::nullopt);
      const Files killed = FileBase(host);
      finished = killed == after;

      // What the BBS reads meanwhile: each record with its description,
      // each area index entry naming its record.
      for (const auto& [dir, name] : dirs) {
        const std::vector<std::string> files = AreaFiles(killed, dir);
        const std::string& dat = files[0];
        ASSERT_EQ(dat.size() % 64, 0u) << name;
        ASSERT_GE(dat.size(), 3 * 64u) << "area " << name << " lost records";
        for (size_t i = 0; i < dat.size() / 64; ++i) {
          const std::string file = RecordName(dat, i).value();
          ByteReader r(std::string_view(dat).substr(i * 64 + 0x2A, 4));
          EXPECT_EQ(DumpText(files[1], r.U32()), descriptions.at(file))
              << "area " << name << ", record of " << file;
        }
        for (const MaxIndexEntry& e : DecodeIndex(files[2])) {
          EXPECT_EQ(RecordName(dat, e.record), std::string(e.Name()))
              << "area " << name << " index";
        }
      }
      const std::string dats[] = {AreaFiles(killed, kDirA)[0],
                                  AreaFiles(killed, kDirB)[0]};
      for (const char* idx :
           {"C:\\MAX\\MAXFILES.IDX", "C:\\MAX\\UNIFILES.IDX"}) {
        auto it = killed.find(idx);
        if (it == killed.end()) continue;
        for (const MaxIndexEntry& e : DecodeIndex(it->second)) {
          ASSERT_LT(e.area, 2u) << idx;
          EXPECT_EQ(RecordName(dats[e.area], e.record), std::string(e.Name()))
              << idx << " names a record that is not there";
        }
      }

      // The next run, which moved no file, ends the update if the killed
      // one had begun to change the file base.
      const bool begun = host.Exists(kPending) || finished;
      ASSERT_EQ(Update({}), FileBaseUpdater::Result::kOk);
      const std::vector<std::string> left =
          Differences(FileBase(host), begun ? after : before);
      EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
      EXPECT_FALSE(host.Exists(kPending));
    }
  }
}

}  // namespace
}  // namespace zam
