// Times the file CRC against plain reading, zlib's crc32() and the
// byte-wise table loop over one 256 MiB file, all read the same way through
// the host layer, and prints whether FileCrc32 reaches its goals:
//   - at least 2.5 times as fast as reading with zlib's crc32();
//   - at most 1.6 times the time of reading alone, and the closer goal of
//     at most 1.1 times.
// Reading alone reads into a page-aligned buffer, as FileCrc32 does; the
// same reading into a buffer 16 bytes into a page, where malloc puts a
// block it maps for itself, shows why. Each CRC method this CPU has is
// timed reading the file and over a block held in the cache. It also times
// the block sizes FileCrc32 could read with.
//
// The cases take turns, one run each per round, and the best run of each
// counts, so that load from other programs spreads over all of them.
//
// Usage: crc32_bench [directory]   (default /dev/shm)
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "platform/host.h"

#ifdef ZAM_HAVE_ZLIB
#include <zlib.h>
#endif

namespace zam {
namespace {

constexpr uint64_t kFileSize = 256ull << 20;
constexpr int kRounds = 7;

// Keeps the in-memory loops from being optimised away.
volatile uint32_t sink = 0;

using Checksum = std::function<uint32_t(uint32_t, const uint8_t*, size_t)>;

uint32_t Update(uint32_t c, const uint8_t* p, size_t n) {
  return Crc32Update(c, p, n);
}
uint32_t Bytewise(uint32_t c, const uint8_t* p, size_t n) {
  return Crc32Bytewise(c, p, n);
}
#ifdef ZAM_HAVE_ZLIB
uint32_t Zlib(uint32_t c, const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(crc32(c, p, static_cast<uInt>(n)));
}
#endif

std::string Noise(size_t n, uint64_t seed) {
  std::string bytes(n, '\0');
  std::mt19937_64 random(seed);
  for (size_t i = 0; i + 8 <= n; i += 8) {
    const uint64_t v = random();
    for (int b = 0; b < 8; ++b) bytes[i + b] = static_cast<char>(v >> (8 * b));
  }
  return bytes;
}

bool WriteTestFile(const std::string& path) {
  OpenOptions options;
  options.access = Access::kWrite;
  options.disposition = Disposition::kCreateAlways;
  IoError error = IoError::kOk;
  std::unique_ptr<File> file = CurrentHost().Open(path, options, &error);
  if (file == nullptr) {
    std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(),
                 IoErrorText(error));
    return false;
  }
  constexpr size_t kChunk = 1 << 20;
  for (uint64_t done = 0; done < kFileSize; done += kChunk) {
    const std::string chunk = Noise(kChunk, done);
    if (file->Write(chunk.data(), chunk.size()) != IoError::kOk) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return false;
    }
  }
  return file->Close() == IoError::kOk;
}

// Reads the whole file in blocks of `block` bytes, as FileCrc32 opens it,
// into a buffer `offset` bytes past a page boundary, passing each block to
// `sum` when there is one.
bool ReadWith(const std::string& path, size_t block, const Checksum& sum,
              uint32_t* crc, size_t offset = 0) {
  OpenOptions options;
  options.share = Share::kDenyWrite;
  IoError error = IoError::kOk;
  std::unique_ptr<File> file = CurrentHost().Open(path, options, &error);
  if (file == nullptr) return false;
  constexpr size_t kPage = 4096;
  auto storage = std::make_unique_for_overwrite<uint8_t[]>(block + 2 * kPage);
  uint8_t* const buffer =
      storage.get() +
      (-reinterpret_cast<uintptr_t>(storage.get()) & (kPage - 1)) + offset;
  uint32_t c = 0;
  for (;;) {
    size_t got = 0;
    if (file->Read(buffer, block, &got) != IoError::kOk) return false;
    if (got == 0) break;
    if (sum) c = sum(c, buffer, got);
  }
  *crc = c;
  return true;
}

struct Case {
  std::string name;
  std::function<bool(uint32_t*)> run;
  int rounds = kRounds;  // slow cases run fewer
  bool has_crc = true;
  double ms = -1;  // best run
  uint32_t crc = 0;
};

Case ReadCase(const std::string& name, const std::string& path, size_t block,
              Checksum sum, int rounds = kRounds, size_t offset = 0) {
  Case c;
  c.name = name;
  c.has_crc = static_cast<bool>(sum);
  c.rounds = rounds;
  c.run = [path, block, sum, offset](uint32_t* crc) {
    return ReadWith(path, block, sum, crc, offset);
  };
  return c;
}

// The methods this CPU can run, fastest first.
std::vector<Crc32Method> Methods() {
  std::vector<Crc32Method> methods;
  for (Crc32Method m : {Crc32Method::kClmul512, Crc32Method::kClmul256,
                        Crc32Method::kClmul128, Crc32Method::kSlicing}) {
    if (Crc32MethodAvailable(m)) methods.push_back(m);
  }
  return methods;
}

Checksum With(Crc32Method method) {
  return [method](uint32_t c, const uint8_t* p, size_t n) {
    return Crc32UpdateWith(method, c, p, n);
  };
}

// Runs every case `rounds` times in turn, keeping each one's best time.
bool RunRounds(std::vector<Case>* cases) {
  for (int round = 0; round < kRounds; ++round) {
    for (Case& c : *cases) {
      if (round >= c.rounds) continue;
      const auto start = std::chrono::steady_clock::now();
      if (!c.run(&c.crc)) {
        std::fprintf(stderr, "%s failed\n", c.name.c_str());
        return false;
      }
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      if (c.ms < 0 || took.count() < c.ms) c.ms = took.count();
    }
  }
  return true;
}

double MBps(uint64_t bytes, double ms) { return bytes / 1e6 / (ms / 1e3); }

void PrintCase(const Case& c, double read_ms) {
  std::printf("  %-40s %8.1f ms %7.0f MB/s %6.2fx read", c.name.c_str(), c.ms,
              MBps(kFileSize, c.ms), c.ms / read_ms);
  if (c.has_crc) std::printf("   crc %08X", c.crc);
  std::printf("\n");
}

std::string BlockName(size_t block) {
  return block >= (1 << 20) ? std::to_string(block >> 20) + " MiB"
                            : std::to_string(block >> 10) + " KiB";
}

// MB/s of `sum` over one cached block of `block` bytes until `total`
// bytes are done; best of the rounds.
double InMemory(const Checksum& sum, size_t block, uint64_t total) {
  const std::string bytes = Noise(block, 7);
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  double best = -1;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    uint32_t c = 0;
    for (uint64_t done = 0; done < total; done += block) {
      c = sum(c, p, block);
    }
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - start;
    if (best < 0 || took.count() < best) best = took.count();
    sink = sink ^ c;
  }
  return MBps(total, best);
}

int Run(const std::string& dir) {
  const std::string path = dir + "/zam_crc32_bench.dat";
  const size_t block = kFileCrc32BlockSize;
  std::printf("CRC-32 over a %llu MiB file in %s, best of %d runs each\n",
              static_cast<unsigned long long>(kFileSize >> 20), dir.c_str(),
              kRounds);
  if (!WriteTestFile(path)) return 1;

  // The main comparison, at FileCrc32's block size. [0] is the floor.
  std::vector<Case> main;
  main.push_back(ReadCase("read alone", path, block, nullptr));
  Case file_crc;
  file_crc.name = "FileCrc32";
  file_crc.run = [&path](uint32_t* crc) { return FileCrc32(path, crc); };
  main.push_back(file_crc);
  main.push_back(ReadCase("read alone, 16 bytes into a page", path, block,
                          nullptr, kRounds, 16));
#ifdef ZAM_HAVE_ZLIB
  main.push_back(ReadCase("read + zlib crc32()", path, block, Zlib));
  const size_t zlib_case = main.size() - 1;
#endif
  for (Crc32Method m : Methods()) {
    main.push_back(ReadCase(std::string("read + ") + Crc32MethodName(m), path,
                            block, With(m)));
  }
  main.push_back(ReadCase("read + Crc32Bytewise", path, block, Bytewise, 2));

  // The block sizes FileCrc32 could read with.
  std::vector<Case> blocks;
  for (size_t b : {size_t{32} << 10, size_t{128} << 10, size_t{1} << 20,
                   size_t{4} << 20}) {
    blocks.push_back(ReadCase("read alone, " + BlockName(b), path, b, nullptr));
    blocks.push_back(
        ReadCase("read + Crc32Update, " + BlockName(b), path, b, Update));
  }

  // One untimed pass, so that the first timed run does not pay for what
  // writing the file left behind.
  uint32_t unused = 0;
  const bool ok = ReadWith(path, block, nullptr, &unused) && RunRounds(&main) &&
                  RunRounds(&blocks);
  (void)CurrentHost().Remove(path);
  if (!ok) return 1;

  bool agree = true;
  const double read_ms = main[0].ms;
  std::printf("\nBlock size %s (FileCrc32's):\n", BlockName(block).c_str());
  for (const Case& c : main) {
    PrintCase(c, read_ms);
    agree = agree && (!c.has_crc || c.crc == main[1].crc);
  }
  std::printf("\nBlock sizes:\n");
  for (size_t i = 0; i < blocks.size(); i += 2) {
    PrintCase(blocks[i], blocks[i].ms);
    PrintCase(blocks[i + 1], blocks[i].ms);
    agree = agree && blocks[i + 1].crc == main[1].crc;
  }

  std::printf("\nIn memory, one cached %s block over and over:\n",
              BlockName(block).c_str());
  const double update_mbps = InMemory(Update, block, 8 * kFileSize);
  std::printf("  %-40s %7.0f MB/s   (%s)\n", "Crc32Update", update_mbps,
              Crc32MethodName(Crc32BestMethod()));
  for (Crc32Method m : Methods()) {
    const bool slow = m == Crc32Method::kSlicing;
    std::printf("  %-40s %7.0f MB/s\n", Crc32MethodName(m),
                InMemory(With(m), block, slow ? kFileSize : 8 * kFileSize));
  }
#ifdef ZAM_HAVE_ZLIB
  const double zlib_mbps = InMemory(Zlib, block, kFileSize);
  std::printf("  %-40s %7.0f MB/s\n", "zlib crc32()", zlib_mbps);
#endif
  std::printf("  %-40s %7.0f MB/s\n", "Crc32Bytewise",
              InMemory(Bytewise, block, kFileSize / 4));

  std::printf("\nGoals:\n");
  const double file_ms = main[1].ms;
#ifdef ZAM_HAVE_ZLIB
  const double zlib_ms = main[zlib_case].ms;
  std::printf("  FileCrc32 >= 2.5x read + zlib crc32():  %5.2fx  %s\n",
              zlib_ms / file_ms, zlib_ms / file_ms >= 2.5 ? "met" : "NOT met");
  std::printf(
      "    (reading alone is %.2fx read + zlib, the most any checksum can "
      "reach here;\n     in memory Crc32Update is %.1fx zlib crc32(): %s)\n",
      zlib_ms / read_ms, update_mbps / zlib_mbps,
      update_mbps / zlib_mbps >= 2.5 ? "met" : "NOT met");
#else
  (void)update_mbps;
  std::printf("  FileCrc32 >= 2.5x zlib crc32():  not measured (no zlib)\n");
#endif
  std::printf("  FileCrc32 <= 1.6x read alone:           %5.2fx  %s\n",
              file_ms / read_ms, file_ms / read_ms <= 1.6 ? "met" : "NOT met");
  std::printf("  FileCrc32 <= 1.1x read alone:           %5.2fx  %s\n",
              file_ms / read_ms, file_ms / read_ms <= 1.1 ? "met" : "NOT met");
  // A single thread reads, then sums what it read: the least FileCrc32 can
  // cost is reading plus the fastest method over data in the cache.
  const double sum_ms = kFileSize / 1e6 / update_mbps * 1e3;
  std::printf(
      "    (the checksum alone over the file's bytes in the cache takes "
      "%.1f ms,\n     so reading and summing come to at least %.2fx read)\n",
      sum_ms, (read_ms + sum_ms) / read_ms);
  std::printf("  CRC values %s\n", agree ? "all agree" : "DISAGREE");
  return agree ? 0 : 1;
}

}  // namespace
}  // namespace zam

int main(int argc, char** argv) {
  return zam::Run(argc > 1 ? argv[1] : "/dev/shm");
}
