// Times the files.bbs and TIC work a toss does per file, against the plain
// reads of the same bytes through the host layer:
//  - FindEntry with remove for a name the list does not hold (what
//    ReplaceOldEntries does for every new file): one read pass, no write;
//  - FindEntry removing an entry (the list rewritten through a temporary);
//  - AppendEntry;
//  - ReadTicFile of a forwarded TIC with 20 Seenby and 5 Path lines.
// Lists of 100, 1,000 and 10,000 entries show how the cost grows with the
// list (it is one pass, so linear in its size). The same misses and
// appends through a run's FilesBbsIndex, after the first lookup has read
// the list, must stay flat: goal, at 10,000 entries within 1.5x of 100.
//
// Usage: files_bbs_bench [directory]   (default /dev/shm)
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "filebase/files_bbs.h"
#include "filebase/files_bbs_index.h"
#include "platform/host.h"
#include "tic/tic_reader.h"

namespace zam {
namespace {

constexpr int kRounds = 5;

bool WriteAll(const std::string& path, const std::string& bytes) {
  OpenOptions o;
  o.access = Access::kWrite;
  o.disposition = Disposition::kCreateAlways;
  IoError e;
  std::unique_ptr<File> f = CurrentHost().Open(path, o, &e);
  return f && f->Write(bytes.data(), bytes.size()) == IoError::kOk &&
         f->Close() == IoError::kOk;
}

bool ReadAll(const std::string& path) {
  IoError e;
  std::unique_ptr<File> f = CurrentHost().Open(path, OpenOptions(), &e);
  if (!f) return false;
  std::vector<char> buf(65536);
  size_t got = 0;
  do {
    if (f->Read(buf.data(), buf.size(), &got) != IoError::kOk) return false;
  } while (got > 0);
  return true;
}

// Best of kRounds runs of `reps` calls, in microseconds per call.
double MicrosPerCall(int reps, const std::function<bool()>& setup,
                     const std::function<bool()>& call) {
  double best = 1e18;
  for (int round = 0; round < kRounds; ++round) {
    double total = 0;
    for (int i = 0; i < reps; ++i) {
      if (!setup()) return -1;
      const auto start = std::chrono::steady_clock::now();
      if (!call()) return -1;
      total += std::chrono::duration<double, std::micro>(
                   std::chrono::steady_clock::now() - start)
                   .count();
    }
    best = std::min(best, total / reps);
  }
  return best;
}

std::string MakeList(int entries) {
  std::string text;
  for (int i = 0; i < entries; ++i) {
    text += StringPrintf(
        "FILE%05d.ZIP Weekly release number %d of the package, with notes\r\n",
        i, i);
  }
  return text;
}

int Main(int argc, char** argv) {
  Host& host = CurrentHost();
  const std::string base = argc > 1 ? argv[1] : "/dev/shm";
  const std::string dir =
      StringPrintf("%s/zam-files-bbs-bench-%lld", base.c_str(),
                   static_cast<long long>(host.Now()));
  if (host.MakeDirectory(dir) != IoError::kOk) {
    std::fprintf(stderr, "cannot make %s\n", dir.c_str());
    return 1;
  }
  const std::string list_path = dir + "/files.bbs";
  FilesBbsOptions options;

  std::printf("%-8s %12s %14s %14s %12s %8s %13s %13s\n", "entries",
              "read (us)", "find-miss (us)", "remove (us)", "append (us)",
              "miss/rd", "idx-miss (us)", "idx-app (us)");
  std::vector<double> indexed_miss, indexed_append;
  for (int entries : {100, 1000, 10000}) {
    const std::string list = MakeList(entries);
    auto fresh = [&] { return WriteAll(list_path, list); };
    auto nothing = [] { return true; };
    const int reps = entries >= 10000 ? 20 : 200;
    if (!fresh()) return 1;
    const double read =
        MicrosPerCall(reps, nothing, [&] { return ReadAll(list_path); });
    const double miss = MicrosPerCall(reps, nothing, [&] {
      FilesBbs files(dir + "/", options);
      const FindEntryResult r = files.FindEntry("NEW.ZIP", true, "OLD.ZIP");
      return r.status == FilesBbsStatus::kOk && !r.name_found;
    });
    const std::string victim = StringPrintf("FILE%05d.ZIP", entries / 2);
    const double remove = MicrosPerCall(reps, fresh, [&] {
      FilesBbs files(dir + "/", options);
      return files.FindEntry(victim, true, "").name_found;
    });
    if (!fresh()) return 1;
    const double append = MicrosPerCall(reps, nothing, [&] {
      FilesBbs files(dir + "/", options);
      return files.AppendEntry("NEW.ZIP", "A new file", 0, "") ==
             AppendResult::kOk;
    });
    // Through the run's index: the first lookup reads the list, the
    // others only compare its identity; appends keep the index current.
    if (!fresh()) return 1;
    FilesBbsIndex index;
    FilesBbsOptions indexed = options;
    indexed.index = &index;
    int serial = 0;
    auto indexed_miss_call = [&] {
      FilesBbs files(dir + "/", indexed);
      const FindEntryResult r = files.FindEntry("NEW.ZIP", true, "OLD.ZIP");
      return r.status == FilesBbsStatus::kOk && !r.name_found;
    };
    if (!indexed_miss_call()) return 1;
    const double idx_miss = MicrosPerCall(reps, nothing, indexed_miss_call);
    const double idx_append = MicrosPerCall(reps, nothing, [&] {
      FilesBbs files(dir + "/", indexed);
      const std::string name = StringPrintf("ADD%05d.ZIP", serial++);
      return files.AppendEntry(name, "A new file", 0, "") ==
                 AppendResult::kOk &&
             !files.FindEntry("NEW.ZIP", true, "").name_found;
    });
    indexed_miss.push_back(idx_miss);
    indexed_append.push_back(idx_append);
    std::printf("%-8d %12.1f %14.1f %14.1f %12.1f %8.2f %13.1f %13.1f\n",
                entries, read, miss, remove, append, miss / read, idx_miss,
                idx_append);
  }
  const double miss_growth = indexed_miss.back() / indexed_miss.front();
  const double append_growth = indexed_append.back() / indexed_append.front();
  std::printf(
      "indexed, 10,000 / 100 entries: miss %.2fx, append and miss %.2fx; "
      "flat (within 1.5x): %s\n",
      miss_growth, append_growth,
      miss_growth <= 1.5 && append_growth <= 1.5 ? "MET" : "NOT MET");

  std::string tic =
      "Area FSX_INFO\r\nOrigin 21:1/1\r\nFrom 21:2/100\r\nFile FSXINFO.ZIP\r\n"
      "Desc Weekly infopack for fsxNet\r\nCrc AF083B2D\r\n"
      "Created by a hatcher 1.0\r\n";
  for (int i = 0; i < 5; ++i) {
    tic += StringPrintf(
        "Path 21:1/%d 1591287303 Thu Jun 04 16:15:03 2020 UTC\r\n", i + 1);
  }
  for (int i = 0; i < 20; ++i) tic += StringPrintf("Seenby 21:1/%d\r\n", i + 1);
  tic += "Pw WELCOME\r\n";
  const std::string tic_path = dir + "/TK000001.TIC";
  if (!WriteAll(tic_path, tic)) return 1;
  TicFile record;
  const double tic_read = MicrosPerCall(
      2000, [] { return true; }, [&] { return ReadAll(tic_path); });
  const double tic_parse = MicrosPerCall(
      2000, [] { return true; },
      [&] {
        NewFileRec rec;
        return ReadTicFile(tic_path, true, &record, &rec) ==
               TicReadResult::kUsable;
      });
  std::printf("\nTIC of %zu bytes: read %.1f us, ReadTicFile %.1f us (%.2fx)\n",
              tic.size(), tic_read, tic_parse, tic_parse / tic_read);

  (void)host.Remove(list_path);
  (void)host.Remove(tic_path);
  (void)host.RemoveDirectory(dir);
  return 0;
}

}  // namespace
}  // namespace zam

int main(int argc, char** argv) { return zam::Main(argc, argv); }
