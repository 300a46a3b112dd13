// What reading the configuration costs.
//
// First the large node: 50 FileLinks and 20,000 FileAreas of 20 links each
// in one zam.cfg, read by ReadConfiguration beside reading the same file's
// lines with LineReader and nothing else (the floor). Goal: within 5x of
// the floor. The heap the read configuration holds is printed beside it.
//
// Then the scaling: 5,000 FileLinks and N FileAreas of 20 links each (in a
// TicAreaCfg file). Reading must take time linear in N: the cost per 1,000
// areas at N = 1,000 and N = 20,000 must stay within 1.5x. Lookups by tag
// and address must not grow with the table.
//
//   build/bench/config_bench [repetitions]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/read_configuration.h"
#include "core/fido_address.h"
#include "core/log.h"
#include "core/text_stream.h"
#include "large_node_config.h"
#include "platform/host.h"

namespace zam {
namespace {

constexpr int kLinks = 5000;
constexpr int kLinksPerArea = 20;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start)
      .count();
}

// Maps a link index to an address that is unique for 0 to kLinks - 1: i / 50 picks one of 100
// nets, i % 50 one of 50 nodes in it. Every seventh link is a point, so 49 gives 2:100/50.1 and 50
// gives 2:101/1. Index 0 becomes 2:100/1.1, which keeps it apart from the node's own 2:100/1 in
// WriteNode.
FidoAddress LinkAddress(int i) {
  return FidoAddress{2, static_cast<int16_t>(100 + i / 50),
                     static_cast<int16_t>(1 + i % 50),
                     static_cast<int16_t>(i % 7 == 0 ? 1 : 0)};
}

bool WriteText(const std::string& path, const std::string& text) {
  OpenOptions options;
  options.access = Access::kWrite;
  options.disposition = Disposition::kCreateAlways;
  IoError error = IoError::kOk;
  std::unique_ptr<File> file = CurrentHost().Open(path, options, &error);
  // Close is checked too, since a write error may show up only then.
  return file && file->Write(text.data(), text.size()) == IoError::kOk &&
         file->Close() == IoError::kOk;
}

// Writes zam.cfg and areas.cfg for `areas` areas into `dir`.
bool WriteNode(const std::string& dir, int areas) {
  std::string main = "Address 2:100/1\nTicHold " + dir + "/hold/\n" +
                     "OutBound " + dir + "/out\nTicAreaCfg " + dir +
                     "/areas.cfg\n";
  for (int i = 0; i < kLinks; ++i) {
    main += "FileLink " + FormatAddressShort(LinkAddress(i)) + " pw" +
            std::to_string(i) + " *N K 10/A\n";
  }
  std::string list;
  // The fixed seed makes each run write the same links, and the first 1,000 areas of the large
  // node list the same links as the small node.
  uint32_t seed = 12345;
  for (int a = 0; a < areas; ++a) {
    std::vector<int> picked;
    while (picked.size() < kLinksPerArea) {
      // A linear congruential step; unsigned overflow wraps modulo 2^32. The low bits of such a
      // sequence repeat quickly, so 8 of them are shifted out before the modulo. The first step
      // gives 3554416254, shifted 13884438, hence link 4438.
      seed = seed * 1103515245u + 12345u;
      int link = static_cast<int>((seed >> 8) % kLinks);
      // A duplicate is drawn again, so an area gets distinct links. kLinksPerArea must not exceed
      // kLinks, or the loop would never end.
      if (std::find(picked.begin(), picked.end(), link) == picked.end()) {
        picked.push_back(link);
      }
    }
    std::sort(picked.begin(), picked.end());
    list += "FileArea AREA" + std::to_string(a) + " " + dir + "/files/a" +
            std::to_string(a) + " *";
    // The first link is written relative to the node's own address from zam.cfg, each later one
    // relative to the link before it, so previous must advance with every link. The sort above
    // puts links of one net side by side.
    FidoAddress previous{2, 100, 1, 0};
    for (int link : picked) {
      FidoAddress address = LinkAddress(link);
      list += " " + FormatRelativeAddress(address, &previous);
      previous = address;
    }
    list += "\n";
  }
  return WriteText(dir + "/zam.cfg", main) &&
         WriteText(dir + "/areas.cfg", list);
}

// The floor: the same two files read line by line.
double ReadLinesMs(const std::string& dir) {
  // The clock covers opening both files as well as reading them. The byte count gives the loop a
  // checked result, so reading nothing is reported.
  Clock::time_point start = Clock::now();
  size_t bytes = 0;
  for (const char* name : {"/zam.cfg", "/areas.cfg"}) {
    IoError error = IoError::kOk;
    LineReader reader(CurrentHost().Open(dir + name, OpenOptions{}, &error));
    std::string line;
    while (reader.ReadLine(&line, 511)) bytes += line.size();
  }
  if (bytes == 0) std::fprintf(stderr, "nothing read\n");
  return MsSince(start);
}

// Takes a copy so that sorting leaves the caller's vector alone. It must not be empty; for an even
// count the upper middle value is returned, the fourth smallest of six.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Blocks taken from the heap and those mapped on their own (large ones).
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

constexpr int kLargeAreas = 20000;
constexpr int kLargeLinks = 50;

struct LargeFigures {
  double read_ms = 0;   // ReadConfiguration, median
  double lines_ms = 0;  // the same file's lines, median
  size_t heap_bytes = 0;
};

// The large node of the goal, read `repetitions` times.
LargeFigures MeasureLarge(const std::string& dir, int repetitions) {
  const std::string global =
      "Address 2:5020/1\nTicHold " + dir + "/hold/\nOutBound " + dir + "/out\n";
  const std::string path = dir + "/large.cfg";
  if (!WriteText(path, bench::LargeNodeConfig(
                           global, FidoAddress{2, 5020, 1, 0}, kLargeLinks,
                           kLargeAreas, kLinksPerArea))) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::vector<double> reads;
  std::vector<double> lines;
  LargeFigures f;
  for (int r = 0; r < repetitions; ++r) {
    // Sampled before the Config is allocated, so the object itself counts along with what it owns.
    const size_t heap_before = HeapInUse();
    auto config = std::make_unique<Config>();
    Clock::time_point start = Clock::now();
    RunStatus status = ReadConfiguration(path, config.get());
    reads.push_back(MsSince(start));
    f.heap_bytes = HeapInUse() - heap_before;
    // Links are counted too: a read that dropped some of the 400,000 link entries would look fast
    // and must not pass.
    size_t links = 0;
    for (size_t i = 0; i < config->file_areas.size(); ++i) {
      links += config->file_areas[i].links.size();
    }
    if (status.stopped() || config->file_areas.size() != size_t(kLargeAreas) ||
        config->file_links.size() != size_t(kLargeLinks) ||
        links != size_t(kLargeAreas) * kLinksPerArea) {
      std::fprintf(stderr, "the large configuration did not read\n");
      std::exit(1);
    }
    // Freed only after the heap figure is taken, and before the line reading is timed.
    config.reset();

    start = Clock::now();
    IoError error = IoError::kOk;
    LineReader reader(CurrentHost().Open(path, OpenOptions{}, &error));
    std::string line;
    size_t bytes = 0;
    while (reader.ReadLine(&line, 511)) bytes += line.size();
    lines.push_back(MsSince(start));
    if (bytes == 0) std::fprintf(stderr, "nothing read\n");
  }
  (void)CurrentHost().Remove(path);
  f.read_ms = Median(reads);
  f.lines_ms = Median(lines);
  return f;
}

struct Figures {
  double read_ms = 1e300;   // ReadConfiguration, best of the repetitions
  double lines_ms = 1e300;  // the line-reading floor
  double find_area_ns = 0;
  double find_link_ns = 0;
};

// Writes a node with the given number of areas, keeps the best read and floor times, then times
// lookups in the last Config read. A failed write or read ends the whole program.
Figures Measure(const std::string& dir, int areas, int repetitions) {
  Figures f;
  if (!WriteNode(dir, areas)) {
    std::fprintf(stderr, "cannot write the node in %s\n", dir.c_str());
    std::exit(1);
  }
  std::unique_ptr<Config> config;
  for (int r = 0; r < repetitions; ++r) {
    // The previous Config is destroyed here, before the clock starts, so freeing it is not charged
    // to the read.
    config = std::make_unique<Config>();
    Clock::time_point start = Clock::now();
    RunStatus status = ReadConfiguration(dir + "/zam.cfg", config.get());
    f.read_ms = std::min(f.read_ms, MsSince(start));
    if (status.stopped() || config->file_areas.size() != size_t(areas)) {
      std::fprintf(stderr, "the configuration did not read\n");
      std::exit(1);
    }
    f.lines_ms = std::min(f.lines_ms, ReadLinesMs(dir));
  }
  // Without areas there is no tag to look up, and the % areas below would divide by zero.
  if (areas == 0) return f;
  constexpr int kLookups = 1000000;
  std::vector<std::string> tags;
  for (int i = 0; i < 1000; ++i) {
    // Lower case here against AREA in the file means the lookups succeed only if case is ignored.
    // 7919 shares no factor with 1,000 or 20,000, so the 1,000 tags differ and jump around the
    // table: i = 3 gives area757 of 1,000 and area3757 of 20,000.
    tags.push_back("area" + std::to_string((i * 7919) % areas));
  }
  size_t found = 0;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kLookups; ++i) {
    found += config->file_areas.FindArea(tags[i % tags.size()]) != nullptr;
  }
  // Milliseconds times 1e6 are nanoseconds; with 1,000,000 lookups, 50 ms in total comes out as 50
  // ns each.
  f.find_area_ns = MsSince(start) * 1e6 / kLookups;
  start = Clock::now();
  for (int i = 0; i < kLookups; ++i) {
    found += config->file_links.FindLink(LinkAddress(i % kLinks)) != nullptr;
  }
  f.find_link_ns = MsSince(start) * 1e6 / kLookups;
  // Every lookup in both loops should hit, 2,000,000 in all. Using found here also keeps the
  // lookups from being optimised away.
  if (found != 2u * kLookups) std::fprintf(stderr, "lookups failed\n");
  return f;
}

int Main(int argc, char** argv) {
  // atoi yields 0 for text that is no number, and max turns that or a negative count into one
  // repetition.
  int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string tmp = CurrentHost().GetEnv("TMPDIR").value_or("/tmp");
  std::string dir =
      tmp + "/zam_config_bench_" + std::to_string(CurrentHost().Now());
  if (CurrentHost().MakeDirectory(dir) != IoError::kOk) {
    std::fprintf(stderr, "cannot make %s\n", dir.c_str());
    return 1;
  }

  LargeFigures goal = MeasureLarge(dir, std::max(repetitions, 5));
  const double goal_ratio = goal.read_ms / goal.lines_ms;
  std::printf(
      "Configuration of %d FileAreas of %d links and %d FileLinks in "
      "one file (median of %d)\n\n",
      kLargeAreas, kLinksPerArea, kLargeLinks, std::max(repetitions, 5));
  std::printf("  %-26s %9.2f ms\n", "ReadConfiguration", goal.read_ms);
  std::printf("  %-26s %9.2f ms\n", "the file's lines only", goal.lines_ms);
  std::printf("  %-26s %9.2f    (goal: under 5) %s\n", "ratio", goal_ratio,
              goal_ratio < 5.0 ? "MET" : "NOT MET");
  std::printf("  %-26s %9.2f MiB (%zu bytes per area)\n\n",
              "heap held by the Config", goal.heap_bytes / 1048576.0,
              goal.heap_bytes / kLargeAreas);

  // The links alone: the fixed part that the per-area figures leave out.
  Figures none = Measure(dir, 0, repetitions);
  Figures small = Measure(dir, 1000, repetitions);
  Figures large = Measure(dir, 20000, repetitions);

  // Subtracting the run without areas removes the cost of the 5,000 FileLinks: 50 ms at 20,000
  // areas against 10 ms with none gives 40 * 1000 / 20000 = 2 ms per 1,000 areas.
  auto per_1000 = [&none](const Figures& f, int areas) {
    return (f.read_ms - none.read_ms) * 1000.0 / areas;
  };
  auto floor_per_1000 = [&none](const Figures& f, int areas) {
    return (f.lines_ms - none.lines_ms) * 1000.0 / areas;
  };
  double at_1000 = per_1000(small, 1000);
  double at_20000 = per_1000(large, 20000);

  std::printf(
      "Configuration with %d FileLinks, %d links per area "
      "(best of %d)\n\n",
      kLinks, kLinksPerArea, repetitions);
  std::printf("%-28s %14s %14s\n", "", "ReadConfig", "lines only");
  std::printf("%-28s %11.2f ms %11.2f ms\n", "links, no areas", none.read_ms,
              none.lines_ms);
  std::printf("%-28s %11.2f ms %11.2f ms\n", "1,000 areas (total)",
              small.read_ms, small.lines_ms);
  std::printf("%-28s %11.2f ms %11.2f ms\n", "20,000 areas (total)",
              large.read_ms, large.lines_ms);
  std::printf("%-28s %11.2f ms %11.2f ms\n", "per 1,000 areas at 1,000",
              at_1000, floor_per_1000(small, 1000));
  std::printf("%-28s %11.2f ms %11.2f ms\n", "per 1,000 areas at 20,000",
              at_20000, floor_per_1000(large, 20000));
  // Larger over smaller, so a drift in either direction counts: 2 ms and 3 ms give 1.50 whichever
  // size was slower.
  double ratio = std::max(at_1000, at_20000) / std::min(at_1000, at_20000);
  std::printf(
      "\nratio of the per-1,000 figures: %.2f (goal: at most 1.50)"
      " %s\n",
      ratio, ratio <= 1.5 ? "ok" : "MISSED");
  std::printf("\n%-28s %14s %14s\n", "lookup", "1,000 areas", "20,000 areas");
  std::printf("%-28s %11.1f ns %11.1f ns\n", "FindArea (tag)",
              small.find_area_ns, large.find_area_ns);
  std::printf("%-28s %11.1f ns %11.1f ns\n", "FindLink (address)",
              small.find_link_ns, large.find_link_ns);

  // Leave nothing behind.
  std::vector<DirEntry> entries;
  // The hold directory is named in zam.cfg and may not exist, so look first. It must go before
  // dir, which has to be empty to be removed.
  if (CurrentHost().ListDirectory(dir + "/hold", &entries) == IoError::kOk) {
    (void)CurrentHost().RemoveDirectory(dir + "/hold");
  }
  (void)CurrentHost().Remove(dir + "/zam.cfg");
  (void)CurrentHost().Remove(dir + "/areas.cfg");
  (void)CurrentHost().RemoveDirectory(dir);
  // Exit code 2 means a goal was missed, 1 that the run itself failed. Lookup times are printed
  // but not judged.
  return ratio <= 1.5 && goal_ratio < 5.0 ? 0 : 2;
}

}  // namespace
}  // namespace zam

int main(int argc, char** argv) { return zam::Main(argc, argv); }
