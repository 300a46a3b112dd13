// Times LineReader over a 64 MiB text of CR LF lines (the shape of a big
// files.bbs or outbound listing) against the floor: the same blocks read
// through the host layer with every line end found by memchr and nothing
// copied. Prints whether LineReader stays within 2.5 times the floor.
//
// The cases take turns, one run each per round; the best run counts.
//
// Usage: line_reader_bench [directory]   (default /dev/shm)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/text_stream.h"
#include "platform/host.h"

namespace zam {
namespace {

constexpr uint64_t kTextSize = 64ull << 20;
constexpr int kRounds = 5;

// Volatile, so the compiler must perform the store in ReadLines and cannot drop the sum of line
// lengths as unused.
volatile size_t sink = 0;

std::unique_ptr<File> OpenRead(const std::string& path) {
  IoError e;
  return CurrentHost().Open(path, OpenOptions(), &e);
}

// Counts line feeds, not pieces of text, so a line split across two blocks counts once. A failed
// open or read ends the loop early, and Main notices the wrong count.
size_t FloorScan(const std::string& path) {
  auto f = OpenRead(path);
  std::vector<char> buf(8192);
  size_t lines = 0;
  size_t got = 0;
  while (f && f->Read(buf.data(), buf.size(), &got) == IoError::kOk &&
         got > 0) {
    const char* p = buf.data();
    const char* end = p + got;
    // After a line feed in the last byte of the block, p equals end; memchr then searches zero
    // bytes, returns null and ends the loop.
    while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p)))) {
      ++lines;
      ++p;
    }
  }
  return lines;
}

// A line cut at max_len must still count as one line, since Main compares the count with the same
// want_lines for each case.
size_t ReadLines(const std::string& path, size_t max_len) {
  LineReader reader(OpenRead(path));
  std::string line;
  size_t lines = 0;
  size_t bytes = 0;
  while (reader.ReadLine(&line, max_len)) {
    ++lines;
    bytes += line.size();
  }
  sink = bytes;
  return lines;
}

int Main(int argc, char** argv) {
  Host& host = CurrentHost();
  std::string dir = argc > 1 ? argv[1] : "/dev/shm";
  std::string path = dir + "/zam-lines-bench.txt";
  size_t want_lines = 0;
  {
    OpenOptions o;
    o.access = Access::kWrite;
    o.disposition = Disposition::kCreateAlways;
    IoError e;
    auto f = host.Open(path, o, &e);
    if (!f) {
      std::fprintf(stderr, "cannot create %s\n", path.c_str());
      return 1;
    }
    std::string text;
    // Stops with the first line that reaches kTextSize, so the text may run a few bytes over.
    // Without CR LF the lines have 57 or 63 characters, so the case with limit 40 cuts each of
    // them.
    for (uint64_t n = 0; text.size() < kTextSize; ++n) {
      char line[160];
      int len = std::snprintf(
          line, sizeof(line), "FILE%04u.ZIP  %s\r\n", unsigned(n % 10000),
          n % 7 == 0 ? "+ a continuation line of a long description"
                     : "An archive of something, [03] downloads, 12-05-26");
      text.append(line, len);
      ++want_lines;
    }
    if (f->Write(text.data(), text.size()) != IoError::kOk) return 1;
    // Closed before any case opens the path, and a failed close ends the run.
    if (f->Close() != IoError::kOk) return 1;
  }

  struct Case {
    const char* name;
    std::function<size_t()> run;
    double best = 1e9;
  };
  // The order matters: the ratio below takes cases[0] as the floor and cases[1] as the uncut
  // LineReader.
  std::vector<Case> cases = {
      {"floor (memchr)", [&] { return FloorScan(path); }},
      {"LineReader", [&] { return ReadLines(path, std::string::npos); }},
      {"LineReader, cut 40", [&] { return ReadLines(path, 40); }},
  };
  for (int round = 0; round < kRounds; ++round) {
    for (Case& c : cases) {
      auto start = std::chrono::steady_clock::now();
      size_t lines = c.run();
      double s = std::chrono::duration<double>(
                     std::chrono::steady_clock::now() - start)
                     .count();
      // Checked after the time is taken, so a case that lost or split lines ends the run instead
      // of showing a good time.
      if (lines != want_lines) {
        std::fprintf(stderr, "%s: %zu lines, want %zu\n", c.name, lines,
                     want_lines);
        return 1;
      }
      if (s < c.best) c.best = s;
    }
  }
  const double mib = double(kTextSize) / (1 << 20);
  std::printf("%zu lines, %.0f MiB in %s, best of %d\n", want_lines, mib,
              dir.c_str(), kRounds);
  for (const Case& c : cases) {
    std::printf("  %-20s %8.1f ms  %8.0f MiB/s\n", c.name, c.best * 1e3,
                mib / c.best);
  }
  // With a floor of 20 ms and LineReader at 45 ms the ratio is 2.25, which prints MET; the cut
  // case is listed but not judged.
  double ratio = cases[1].best / cases[0].best;
  std::printf("  LineReader / floor: %.2f (goal: at most 2.5) %s\n", ratio,
              ratio <= 2.5 ? "MET" : "NOT MET");
  (void)host.Remove(path);
  return 0;
}

}  // namespace
}  // namespace zam

int main(int argc, char** argv) { return zam::Main(argc, argv); }
