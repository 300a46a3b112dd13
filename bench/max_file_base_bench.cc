// Times the Maximus file base compile against the plain work it cannot
// avoid, at a tenth of the size and at the full size:
//  - an area of 1,000 and 10,000 files (list type "check files on disk"):
//    the compile beside one read of its files.bbs and one listing of its
//    directory;
//  - the merge into a MaxFiles.Idx of 10,000 and 100,000 entries after one
//    changed area of 100 files: the update beside a plain read and write of
//    the same index.
// The cost per file (per entry) at the full size over that at a tenth shows
// the growth: near 1 for O(n), about 1.2 for O(n log n). Caches make the
// plain work per entry grow too at the full size, so the goal is judged on
// the cost beside the baseline: that ratio may grow by a log factor (under
// 1.5) from a tenth to the full size.
//
// Usage: max_file_base_bench [directory]   (default /dev/shm)
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "core/log.h"
#include "filebase/files_bbs.h"
#include "filebase/max_area_data.h"
#include "filebase/max_file_base.h"
#include "filebase/max_file_index.h"
#include "platform/host.h"

namespace zam {
namespace {

constexpr int kRounds = 3;

bool WriteAll(const std::string& path, const std::string& bytes) {
  OpenOptions o;
  o.access = Access::kWrite;
  o.disposition = Disposition::kCreateAlways;
  IoError e;
  std::unique_ptr<File> f = CurrentHost().Open(path, o, &e);
  return f && f->Write(bytes.data(), bytes.size()) == IoError::kOk &&
         f->Close() == IoError::kOk;
}

std::string ReadAll(const std::string& path) {
  IoError e;
  std::unique_ptr<File> f = CurrentHost().Open(path, OpenOptions(), &e);
  std::string out;
  if (!f) return out;
  std::vector<char> buf(65536);
  size_t got = 0;
  while (f->Read(buf.data(), buf.size(), &got) == IoError::kOk && got > 0) {
    out.append(buf.data(), got);
  }
  return out;
}

// Best of kRounds, in milliseconds.
double Millis(const std::function<bool()>& setup,
              const std::function<bool()>& call) {
  double best = 1e18;
  for (int round = 0; round < kRounds; ++round) {
    if (!setup()) return -1;
    const auto start = std::chrono::steady_clock::now();
    if (!call()) return -1;
    best = std::min(best, std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - start)
                              .count());
  }
  return best;
}

std::string AreaData(const std::vector<MaxAreaRecord>& areas) {
  ByteWriter w;
  w.U32(kMaxAreaDataSignature);
  std::string data = w.Take();
  for (const MaxAreaRecord& a : areas) data += EncodeMaxAreaRecord(a);
  return data;
}

MaxAreaRecord Area(const std::string& download, uint16_t flags) {
  MaxAreaRecord a;
  a.name = "area";
  a.access = "Normal";
  a.download = download;
  a.flags = flags;
  return a;
}

int Main(int argc, char** argv) {
  Host& host = CurrentHost();
  const std::string base = argc > 1 ? argv[1] : "/dev/shm";
  const std::string dir =
      StringPrintf("%s/zam-max-bench-%lld-%d", base.c_str(),
                   static_cast<long long>(host.Now()), host.ProcessId());
  if (host.MakeDirectory(dir) != IoError::kOk) {
    std::fprintf(stderr, "cannot make %s\n", dir.c_str());
    return 1;
  }
  FileBaseLocation where;
  where.area_data = dir + "/farea.dat";
  where.max_files_idx = dir + "/maxfiles.idx";
  where.unifiles_idx = dir + "/unifiles.idx";
  where.system_path = dir + "/";
  auto nothing = [] { return true; };

  std::printf("Area compile (check files on disk)\n");
  std::printf("%-8s %12s %12s %10s %14s\n", "files", "base (ms)",
              "compile (ms)", "x base", "us per file");
  double per_file[2] = {0, 0};
  double over_base[4] = {0, 0, 0, 0};
  int row = 0;
  for (int files : {1000, 10000}) {
    const std::string area = StringPrintf("%s/area%d", dir.c_str(), files);
    if (host.MakeDirectory(area) != IoError::kOk) return 1;
    std::string list;
    for (int i = 0; i < files; ++i) {
      const std::string name = StringPrintf("F%07d.ZIP", (i * 7919) % files);
      if (!WriteAll(area + "/" + name, "x")) return 1;
      list += name + "  Release " + std::to_string(i) + " of the package\r\n";
    }
    if (!WriteAll(area + "/files.bbs", list)) return 1;
    if (!WriteAll(where.area_data,
                  AreaData({Area(area + "/", kAreaCheckFiles)}))) {
      return 1;
    }
    const double plain = Millis(nothing, [&] {
      FilesBbs bbs(area + "/files.bbs", FilesBbsOptions());
      FilesBbsEntry e;
      int n = 0;
      while (bbs.NextEntry(&e) == NextEntryResult::kEntry) ++n;
      std::vector<DirEntry> listing;
      return n == files && host.ListDirectory(area, &listing) == IoError::kOk;
    });
    const double compile = Millis(nothing, [&] {
      FileBaseUpdater updater(ContinuationStyle{}, 0);
      return updater.Update(where, 0) == FileBaseUpdater::Result::kOk;
    });
    over_base[row] = compile / plain;
    per_file[row++] = compile * 1000 / files;
    std::printf("%-8d %12.2f %12.2f %10.2f %14.2f\n", files, plain, compile,
                compile / plain, compile * 1000 / files);
  }
  std::printf("growth of the cost per file, 10,000 over 1,000: %.2f\n\n",
              per_file[1] / per_file[0]);

  std::printf("MaxFiles.Idx merge after one changed area of 100 files\n");
  std::printf("%-8s %12s %12s %10s %14s\n", "entries", "base (ms)",
              "merge (ms)", "x base", "ns per entry");
  const std::string changed = dir + "/changed";
  if (host.MakeDirectory(changed) != IoError::kOk) return 1;
  std::string list;
  for (int i = 0; i < 100; ++i) {
    list += StringPrintf("NEW%05d.ZIP  New file\r\n", i);
  }
  if (!WriteAll(changed + "/files.bbs", list)) return 1;
  std::vector<MaxAreaRecord> areas;
  for (int a = 0; a < 100; ++a) {
    areas.push_back(
        Area(StringPrintf("%s/none%d/", dir.c_str(), a), kAreaTrustList));
  }
  areas[37] = Area(changed + "/", kAreaTrustList);
  if (!WriteAll(where.area_data, AreaData(areas))) return 1;
  double per_entry[2] = {0, 0};
  row = 0;
  for (int entries : {10000, 100000}) {
    std::vector<MaxIndexEntry> index;
    for (int i = 0; i < entries; ++i) {
      index.push_back(MaxIndexEntry::Make(
          StringPrintf("F%07d.ZIP", (i * 7919) % entries),
          static_cast<uint16_t>(i % 100), static_cast<uint16_t>(i / 100)));
    }
    SortIndex(&index);
    const std::string bytes = EncodeIndex(index);
    auto fresh = [&] { return WriteAll(where.max_files_idx, bytes); };
    const double plain = Millis(fresh, [&] {
      const std::string in = ReadAll(where.max_files_idx);
      return in.size() == bytes.size() &&
             WriteAll(where.max_files_idx + ".copy", in) &&
             WriteAll(where.unifiles_idx, in);
    });
    const double merge = Millis(fresh, [&] {
      FileBaseUpdater updater(ContinuationStyle{}, 0);
      updater.NoteChangedDirectory(changed);
      return updater.Update(where, kFileBaseIncremental) ==
             FileBaseUpdater::Result::kOk;
    });
    over_base[2 + row] = merge / plain;
    per_entry[row++] = merge * 1e6 / entries;
    std::printf("%-8d %12.2f %12.2f %10.2f %14.1f\n", entries, plain, merge,
                merge / plain, merge * 1e6 / entries);
  }
  std::printf("growth of the cost per entry, 100,000 over 10,000: %.2f\n",
              per_entry[1] / per_entry[0]);
  const double compile_growth = over_base[1] / over_base[0];
  const double merge_growth = over_base[3] / over_base[2];
  std::printf(
      "growth of the cost beside the baseline: compile %.2f, merge %.2f\n",
      compile_growth, merge_growth);
  std::printf("goal (O(n log n) at worst: both under 1.5): %s\n",
              compile_growth < 1.5 && merge_growth < 1.5 ? "met" : "NOT met");
  std::string cleanup = "rm -rf '" + dir + "'";
  return host.RunShell(cleanup) == 0 ? 0 : 1;
}

}  // namespace
}  // namespace zam

int main(int argc, char** argv) { return zam::Main(argc, argv); }
