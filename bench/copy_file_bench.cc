// Times CopyFile (32 KiB blocks, the time stamp carried over) against the
// plain copy loop through the host layer with the same and with 1 MiB
// blocks, over one 128 MiB file, and MoveFile within one directory (a
// rename). Prints whether CopyFile stays within 1.25 times the plain loop.
//
// The cases take turns, one run each per round; the best run counts.
//
// Usage: copy_file_bench [directory]   (default /dev/shm)
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/file_ops.h"
#include "platform/host.h"

namespace zam {
namespace {

constexpr uint64_t kFileSize = 128ull << 20;
constexpr int kRounds = 5;

std::unique_ptr<File> OpenFor(const std::string& path, Access access,
                              Disposition disposition) {
  OpenOptions o;
  o.access = access;
  o.disposition = disposition;
  IoError e;
  return CurrentHost().Open(path, o, &e);
}

bool PlainCopy(const std::string& from, const std::string& to, size_t block) {
  auto in = OpenFor(from, Access::kRead, Disposition::kOpenExisting);
  auto out = OpenFor(to, Access::kWrite, Disposition::kCreateAlways);
  if (!in || !out) return false;
  std::vector<char> buf(block);
  for (;;) {
    size_t got = 0;
    if (in->Read(buf.data(), buf.size(), &got) != IoError::kOk) return false;
    if (got == 0) break;
    if (out->Write(buf.data(), got) != IoError::kOk) return false;
  }
  return out->Close() == IoError::kOk;
}

double Seconds(const std::function<bool()>& run) {
  auto start = std::chrono::steady_clock::now();
  if (!run()) {
    std::fprintf(stderr, "run failed\n");
    return 1e9;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

int Main(int argc, char** argv) {
  Host& host = CurrentHost();
  std::string dir = argc > 1 ? argv[1] : "/dev/shm";
  std::string src = dir + "/zam-copy-bench.src";
  std::string dst = dir + "/zam-copy-bench.dst";
  {
    auto f = OpenFor(src, Access::kWrite, Disposition::kCreateAlways);
    if (!f) {
      std::fprintf(stderr, "cannot create %s\n", src.c_str());
      return 1;
    }
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 131 + 7);
    for (uint64_t done = 0; done < kFileSize; done += block.size()) {
      if (f->Write(block.data(), block.size()) != IoError::kOk) return 1;
    }
    if (f->Close() != IoError::kOk) return 1;
  }

  struct Case {
    const char* name;
    std::function<bool()> run;
    double best = 1e9;
  };
  std::vector<Case> cases = {
      {"plain loop, 32 KiB", [&] { return PlainCopy(src, dst, 32768); }},
      {"plain loop, 1 MiB", [&] { return PlainCopy(src, dst, 1 << 20); }},
      {"CopyFile", [&] { return CopyFile(src, dst, 0) == CopyResult::kDone; }},
  };
  for (int round = 0; round < kRounds; ++round) {
    for (Case& c : cases) {
      (void)host.Remove(dst);
      double s = Seconds(c.run);
      if (s < c.best) c.best = s;
    }
  }
  (void)host.Remove(dst);

  // A move within one directory is a rename, whatever the size.
  double move_best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    double there =
        Seconds([&] { return MoveFile(src, dst, 0) == CopyResult::kDone; });
    double back =
        Seconds([&] { return MoveFile(dst, src, 0) == CopyResult::kDone; });
    move_best = std::min(move_best, std::min(there, back));
  }

  const double mib = double(kFileSize) / (1 << 20);
  std::printf("copy of one %.0f MiB file in %s, best of %d\n", mib, dir.c_str(),
              kRounds);
  for (const Case& c : cases) {
    std::printf("  %-20s %8.1f ms  %8.0f MiB/s\n", c.name, c.best * 1e3,
                mib / c.best);
  }
  std::printf("  %-20s %8.3f ms\n", "MoveFile (rename)", move_best * 1e3);
  double ratio = cases[2].best / cases[0].best;
  std::printf("  CopyFile / plain loop 32 KiB: %.2f (goal: at most 1.25) %s\n",
              ratio, ratio <= 1.25 ? "MET" : "NOT MET");
  (void)host.Remove(src);
  (void)host.Remove(dst);
  return 0;
}

}  // namespace
}  // namespace zam

int main(int argc, char** argv) { return zam::Main(argc, argv); }
