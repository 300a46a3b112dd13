// What a toss costs: `zam` tossing an inbound of TICs beside toss_floor,
// which does only the file operations such a toss needs, on the same node
// tree (see toss_floor.cc). Both run as child processes on tmpfs; the
// figures are wall time and CPU time (user + system) per TIC and the
// child's peak resident memory. On a busy machine the CPU ratio is the
// steadier one.
//
//   toss_bench [--zam PATH] [--floor PATH] [--dir DIR] [--runs N] [--quick]
//              [--filled-areas]   (only the areas of 10,000 entries)
//   toss_bench --make-tree DIR TICS FILE-SIZE LINKS   (a tree to profile)
//
// Goals: zam within 1.3x of the floor for 1,000 TICs of 1 MB into areas
// with 10 links each (CheckCRC and BusyFlags on), and for 1,000 and 10,000
// TICs of 16 KB; the cost per TIC flat from 100 to 10,000 TICs; peak memory
// under 16 MB, growing with the number of TICs only by what the run keeps
// of each TIC (its new-file record and listing entry). The link series (1,
// 10 and 100 links) gives the cost of each added link, within 1.3x of the
// floor's, and 100 links within 1.3x.
// Areas whose files.bbs already holds 10,000 entries: within 1.1x of the
// same toss into empty areas.
// Each shape but that one is also printed beside toss_floor --kept, the
// floor that makes the system calls zam keeps on purpose as well (see
// toss_floor.cc), so that zam's own work shows apart from them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "platform/host.h"
#include "tic/new_file_rec.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Scenario {
  int tics = 0;
  size_t file_size = 0;
  int links = 0;  // recipients per area, besides the sending uplink
  int areas = 10;
};

struct Figures {
  double ms_per_tic = 0;   // wall time
  double cpu_per_tic = 0;  // user + system time of the child
  long max_rss_kb = 0;
  bool ok = false;
};

// A deterministic file body; the first bytes differ per file so that every
// file has its own CRC.
const std::vector<char>& Body(size_t size) {
  static std::vector<char> body;
  if (body.size() != size) {
    body.resize(size);
    uint64_t x = 0x9e3779b97f4a7c15ull;
    for (char& c : body) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      c = static_cast<char>(x);
    }
  }
  return body;
}

std::string AreaTag(int i) {
  char tag[16];
  std::snprintf(tag, sizeof tag, "AREA%02d", i);
  return tag;
}

void MakeTree(const fs::path& root, const Scenario& s) {
  fs::remove_all(root);
  for (const char* d : {"inbound", "outbound", "tichold"})
    fs::create_directories(root / d);
  std::ofstream cfg(root / "zam.cfg");
  cfg << "Address   2:5020/1\n"
         "OutBound  outbound\n"
         "TicHold   tichold\n"
         "NetFile   inbound\n"
         "StatusLog zam.log\n"
         "BusyFlags\n"
         "CheckCRC\n"
         "FileLink  2:5020/9 UpPw *N\n";
  for (int l = 0; l < s.links; ++l)
    cfg << "FileLink  2:5020/" << 100 + l << " Pw" << l << " *N\n";
  for (int a = 0; a < s.areas; ++a) {
    std::string tag = AreaTag(a);
    std::string dir = tag;
    for (char& c : dir) c = static_cast<char>(std::tolower(c));
    fs::create_directories(root / "areas" / dir);
    cfg << "FileArea  " << tag << " areas/" << dir << " * 2:5020/9";
    // Link words relative to the one before keep 100 links within the
    // 511 characters of a configuration line.
    for (int l = 0; l < s.links; ++l) cfg << " " << 100 + l;
    cfg << "\n";
  }
  cfg.close();

  std::vector<char> body = Body(s.file_size);
  for (int i = 0; i < s.tics; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%07d.DAT", i);
    std::memcpy(body.data(), &i, std::min(sizeof i, body.size()));
    std::ofstream(root / "inbound" / name, std::ios::binary)
        .write(body.data(), static_cast<std::streamsize>(body.size()));
    uint32_t crc = zam::Crc32Update(0, body.data(), body.size());
    char tic_name[32];
    std::snprintf(tic_name, sizeof tic_name, "BN%06d.TIC", i);
    char crc_text[16];
    std::snprintf(crc_text, sizeof crc_text, "%08X", crc);
    std::ofstream(root / "inbound" / tic_name, std::ios::binary)
        << "Area " << AreaTag(i % s.areas) << "\r\n"
        << "Origin 2:5020/9\r\n"
        << "From 2:5020/9\r\n"
        << "File " << name << "\r\n"
        << "Desc Benchmark file number " << i << "\r\n"
        << "CRC " << crc_text << "\r\n"
        << "Path 2:5020/9 1700000000 Tue Nov 14 22:13:20 2023 UTC\r\n"
        << "Seenby 2:5020/9\r\n"
        << "Seenby 2:5020/1\r\n"
        << "Pw UpPw\r\n";
  }
}

// Runs `args` in `cwd` with its output discarded; the wall time and the
// child's peak memory. False when it did not exit 0 or could not start.
//
// A child's ru_maxrss also counts the memory of the process it was forked
// or spawned from (Linux carries it across exec), so the benchmark's own
// pages would show up in every figure. The child is therefore started by
// a fresh copy of this program (--launch), which is small when it forks.
bool RunChild(const std::string& self, const std::vector<std::string>& args,
              const fs::path& cwd, double* ms, double* cpu_ms, long* rss_kb) {
  fs::path result = cwd.parent_path() / (cwd.filename().string() + ".result");
  std::vector<std::string> launch = {self, "--launch", result.string(),
                                     cwd.string()};
  launch.insert(launch.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (const std::string& a : launch)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(rc));
    return false;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  int exit_code = -1;
  std::ifstream in(result);
  in >> *ms >> *cpu_ms >> *rss_kb >> exit_code;
  fs::remove(result);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && exit_code == 0;
}

// The --launch mode: runs argv[4..] in argv[3], writes "ms cpu_ms rss_kb
// exit" to
// argv[2].
int Launch(int argc, char** argv) {
  if (argc < 5) return 2;
  if (chdir(argv[3]) != 0) return 3;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return 4;
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execv(argv[4], argv + 4);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  auto end = std::chrono::steady_clock::now();
  FILE* out = std::fopen(argv[2], "w");
  if (!out) return 5;
  auto ms_of = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 +
           static_cast<double>(t.tv_usec) / 1e3;
  };
  std::fprintf(out, "%.6f %.6f %ld %d\n",
               std::chrono::duration<double, std::milli>(end - start).count(),
               ms_of(usage.ru_utime) + ms_of(usage.ru_stime), usage.ru_maxrss,
               WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::fclose(out);
  return 0;
}

size_t CountEntries(const fs::path& dir) {
  size_t n = 0;
  for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator();
       ++it)
    ++n;
  return n;
}

// One run of zam or the floor on a fresh tree; checks that every TIC was
// tossed and every link got its TIC.
// `kept`: the floor with the calls zam keeps on purpose (toss_floor --kept).
Figures Measure(const std::string& self, const std::string& program,
                bool is_zam, const fs::path& root, const Scenario& s,
                bool kept = false) {
  MakeTree(root, s);
  Figures f;
  double ms = 0;
  std::vector<std::string> args = {program};
  if (!is_zam) args = {program, root.string(), std::to_string(s.links)};
  if (!is_zam && kept) args.push_back("--kept");
  double cpu = 0;
  bool ran = RunChild(self, args, root, &ms, &cpu, &f.max_rss_kb);
  size_t left = CountEntries(root / "inbound");
  size_t written = CountEntries(root / "tichold");
  f.ok = ran && left == 0 &&
         written == static_cast<size_t>(s.tics) * static_cast<size_t>(s.links);
  if (!f.ok)
    std::fprintf(stderr,
                 "  %s: %s, %zu files left in the inbound, %zu TICs written "
                 "(want %d) in %s\n",
                 is_zam ? "zam" : "floor", ran ? "exit 0" : "failed", left,
                 written, s.tics * s.links, root.c_str());
  f.ms_per_tic = ms / s.tics;
  f.cpu_per_tic = cpu / s.tics;
  return f;
}

// The median of `runs` runs of each program, alternating; with `kept`,
// also of the floor with zam's kept calls (toss_floor --kept).
void Compare(const std::string& self, const std::string& zam,
             const std::string& floor, const fs::path& dir, const Scenario& s,
             int runs, Figures* z, Figures* fl, Figures* kept = nullptr) {
  std::vector<double> zt, ft, kt, zc, fc, kc;
  *z = Figures{};
  *fl = Figures{};
  z->ok = fl->ok = true;
  if (kept) {
    *kept = Figures{};
    kept->ok = true;
  }
  for (int r = 0; r < runs; ++r) {
    Figures a = Measure(self, floor, false, dir / "floor", s);
    if (a.ok) fs::remove_all(dir / "floor");
    if (kept) {
      Figures k = Measure(self, floor, false, dir / "kept", s, true);
      if (k.ok) fs::remove_all(dir / "kept");
      kt.push_back(k.ms_per_tic);
      kc.push_back(k.cpu_per_tic);
      kept->max_rss_kb = std::max(kept->max_rss_kb, k.max_rss_kb);
      kept->ok = kept->ok && k.ok;
    }
    Figures b = Measure(self, zam, true, dir / "zam", s);
    if (b.ok) fs::remove_all(dir / "zam");
    ft.push_back(a.ms_per_tic);
    zt.push_back(b.ms_per_tic);
    fc.push_back(a.cpu_per_tic);
    zc.push_back(b.cpu_per_tic);
    fl->max_rss_kb = std::max(fl->max_rss_kb, a.max_rss_kb);
    z->max_rss_kb = std::max(z->max_rss_kb, b.max_rss_kb);
    fl->ok = fl->ok && a.ok;
    z->ok = z->ok && b.ok;
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  z->ms_per_tic = median(zt);
  fl->ms_per_tic = median(ft);
  z->cpu_per_tic = median(zc);
  fl->cpu_per_tic = median(fc);
  if (kept) {
    kept->ms_per_tic = median(kt);
    kept->cpu_per_tic = median(kc);
  }
}

void PrintRow(const char* label, const Figures& z, const Figures& f) {
  std::printf("  %-22s %8.3f %8.3f %6.2fx %8.3f %8.3f %6.2fx %7.1f %7.1f%s\n",
              label, z.ms_per_tic, f.ms_per_tic, z.ms_per_tic / f.ms_per_tic,
              z.cpu_per_tic, f.cpu_per_tic, z.cpu_per_tic / f.cpu_per_tic,
              z.max_rss_kb / 1024.0, f.max_rss_kb / 1024.0,
              z.ok && f.ok ? "" : "  (RUN FAILED)");
}

// The same shape beside the floor with zam's kept calls, under its row.
void PrintKeptRow(const Figures& z, const Figures& k) {
  std::printf(
      "    beside the floor with zam's kept calls: %8.3f ms, zam %.2fx "
      "(cpu %.3f, %.2fx)%s\n",
      k.ms_per_tic, z.ms_per_tic / k.ms_per_tic, k.cpu_per_tic,
      z.cpu_per_tic / k.cpu_per_tic, z.ok && k.ok ? "" : "  (RUN FAILED)");
}

const char* Met(bool met) { return met ? "MET" : "NOT MET"; }

void PrintHeader(const char* title) {
  std::printf("\n%s\n  %-22s %8s %8s %7s %8s %8s %7s %7s %7s\n", title, "",
              "zam ms", "floor ms", "ratio", "zam cpu", "flr cpu", "ratio",
              "zam MB", "flr MB");
}

// Areas whose files.bbs already holds many entries: the toss of the
// 16 KB shape into such areas, beside the same toss into empty areas and
// beside the floor on the filled tree. A toss must not do work per TIC
// that grows with the list: goal within 1.1x of the empty areas.
Figures MeasureFilledAreas(const std::string& self, const std::string& program,
                           bool is_zam, const fs::path& root, const Scenario& s,
                           int entries) {
  MakeTree(root, s);
  std::string list;
  for (int i = 0; i < entries; ++i) {
    char line[96];
    std::snprintf(line, sizeof line,
                  "OLD%05d.ZIP  An older file of the area, number %d\r\n", i,
                  i);
    list += line;
  }
  for (int a = 0; a < s.areas; ++a) {
    std::string dir = AreaTag(a);
    for (char& c : dir) c = static_cast<char>(std::tolower(c));
    std::ofstream(root / "areas" / dir / "files.bbs", std::ios::binary) << list;
  }
  Figures f;
  double ms = 0, cpu = 0;
  std::vector<std::string> args = {program};
  if (!is_zam) args = {program, root.string(), std::to_string(s.links)};
  const bool ran = RunChild(self, args, root, &ms, &cpu, &f.max_rss_kb);
  const size_t left = CountEntries(root / "inbound");
  // Every area's list must hold its old entries and one per new file.
  size_t lines = 0;
  for (int a = 0; a < s.areas; ++a) {
    std::string dir = AreaTag(a);
    for (char& c : dir) c = static_cast<char>(std::tolower(c));
    std::ifstream in(root / "areas" / dir / "files.bbs", std::ios::binary);
    lines +=
        static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>(), '\n'));
  }
  const size_t want_lines = static_cast<size_t>(s.areas) * entries + s.tics;
  f.ok = ran && left == 0 && lines == want_lines;
  if (!f.ok)
    std::fprintf(stderr,
                 "  %s: %s, %zu files left in the inbound, %zu list lines "
                 "(want %zu) in %s\n",
                 is_zam ? "zam" : "floor", ran ? "exit 0" : "failed", left,
                 lines, want_lines, root.c_str());
  f.ms_per_tic = ms / s.tics;
  f.cpu_per_tic = cpu / s.tics;
  return f;
}

// Prints the filled-area shape; true when its goal is met.
bool FilledAreasShape(const std::string& self, const std::string& zam,
                      const std::string& floor, const fs::path& dir, int runs,
                      bool quick) {
  const int entries = 10000;
  const Scenario s{quick ? 200 : 1000, 16 * 1024, 10};
  std::vector<double> empty_ms, filled_ms, floor_ms, empty_cpu, filled_cpu,
      floor_cpu;
  Figures empty_f, filled_f, floor_f;
  bool ok = true;
  for (int r = 0; r < runs; ++r) {
    const Figures fl =
        MeasureFilledAreas(self, floor, false, dir / "floor", s, entries);
    const Figures em = MeasureFilledAreas(self, zam, true, dir / "zam", s, 0);
    if (em.ok) fs::remove_all(dir / "zam");
    const Figures fi =
        MeasureFilledAreas(self, zam, true, dir / "zam", s, entries);
    if (fl.ok) fs::remove_all(dir / "floor");
    if (fi.ok) fs::remove_all(dir / "zam");
    ok = ok && fl.ok && em.ok && fi.ok;
    floor_ms.push_back(fl.ms_per_tic);
    empty_ms.push_back(em.ms_per_tic);
    filled_ms.push_back(fi.ms_per_tic);
    floor_cpu.push_back(fl.cpu_per_tic);
    empty_cpu.push_back(em.cpu_per_tic);
    filled_cpu.push_back(fi.cpu_per_tic);
    floor_f.max_rss_kb = std::max(floor_f.max_rss_kb, fl.max_rss_kb);
    empty_f.max_rss_kb = std::max(empty_f.max_rss_kb, em.max_rss_kb);
    filled_f.max_rss_kb = std::max(filled_f.max_rss_kb, fi.max_rss_kb);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  floor_f.ms_per_tic = median(floor_ms);
  floor_f.cpu_per_tic = median(floor_cpu);
  empty_f.ms_per_tic = median(empty_ms);
  empty_f.cpu_per_tic = median(empty_cpu);
  filled_f.ms_per_tic = median(filled_ms);
  filled_f.cpu_per_tic = median(filled_cpu);
  floor_f.ok = empty_f.ok = filled_f.ok = ok;

  char title[128];
  std::snprintf(title, sizeof title,
                "%d TICs of 16 KB, 10 links, into areas whose files.bbs holds "
                "%d entries",
                s.tics, entries);
  PrintHeader(title);
  PrintRow("empty areas", empty_f, floor_f);
  PrintRow("filled areas", filled_f, floor_f);
  const double wall = filled_f.ms_per_tic / empty_f.ms_per_tic;
  const double cpu = filled_f.cpu_per_tic / empty_f.cpu_per_tic;
  const bool met = ok && wall <= 1.1;
  std::printf(
      "  filled / empty areas: %.2fx wall, %.2fx cpu; within 1.1x: %s\n", wall,
      cpu, Met(met));
  return met;
}

// The goals for small files: 16 KB files into areas of 10 links, at 1,000
// and at 10,000 TICs, within 1.3x of the floor.
void PrintSmallFileGoals(const std::vector<int>& tics,
                         const std::vector<Figures>& zam,
                         const std::vector<Figures>& floor) {
  for (size_t i = 0; i < tics.size(); ++i) {
    if (tics[i] < 1000) continue;
    const double ratio = zam[i].ms_per_tic / floor[i].ms_per_tic;
    std::printf("  goal: %d TICs within 1.3x of the floor (%.2fx): %s\n",
                tics[i], ratio, Met(zam[i].ok && floor[i].ok && ratio <= 1.3));
  }
}

// Memory may grow with the inbound only by what the run keeps of each TIC:
// its record in the list of new files (with the texts longer than a
// string holds inline) and its entry in the inbound's listing.
void PrintMemoryPerTic(const std::vector<int>& tics,
                       const std::vector<Figures>& zam) {
  const size_t last = tics.size() - 1;
  const double per_tic =
      static_cast<double>(zam[last].max_rss_kb - zam[0].max_rss_kb) * 1024.0 /
      (tics[last] - tics[0]);
  // A list node (two pointers and the record) and the description, each in
  // its own heap block with its header; the listing entry in place.
  const size_t description = sizeof "Benchmark file number 10000";
  const size_t kept = sizeof(zam::NewFileRec) + 2 * sizeof(void*) + 16 +
                      (description + 15) / 16 * 16 + 16 + sizeof(zam::DirEntry);
  std::printf(
      "  zam memory per added TIC: %.0f bytes (what the run keeps of each "
      "TIC: %zu); within 1.25x of that: %s\n",
      per_tic, kept, Met(zam[0].ok && zam[last].ok && per_tic <= 1.25 * kept));
}

// What each added link costs: the difference between the fewest and the
// most links per area, per link, for zam and for the floor; and the most
// links beside the floor.
void PrintLinkGoals(const std::vector<int>& links,
                    const std::vector<Figures>& zam,
                    const std::vector<Figures>& floor) {
  const size_t last = links.size() - 1;
  const double added = links[last] - links[0];
  auto per_link = [&](const std::vector<Figures>& f, bool cpu) {
    return cpu ? (f[last].cpu_per_tic - f[0].cpu_per_tic) / added
               : (f[last].ms_per_tic - f[0].ms_per_tic) / added;
  };
  bool ok = true;
  for (size_t i = 0; i < links.size(); ++i) ok = ok && zam[i].ok && floor[i].ok;
  const double z = per_link(zam, false), f = per_link(floor, false);
  std::printf(
      "  each added link: zam %.4f ms, floor %.4f ms, %.2fx (cpu %.4f / "
      "%.4f, %.2fx); goal within 1.3x: %s\n",
      z, f, z / f, per_link(zam, true), per_link(floor, true),
      per_link(zam, true) / per_link(floor, true), Met(ok && z / f <= 1.3));
  const double most = zam[last].ms_per_tic / floor[last].ms_per_tic;
  std::printf("  goal: %d links within 1.3x of the floor (%.2fx): %s\n",
              links[last], most, Met(ok && most <= 1.3));
}

// Each added link beside the floor that also makes the system calls zam
// keeps on purpose (toss_floor --kept): what is left is zam's own work.
void PrintKeptCalls(const std::vector<int>& links,
                    const std::vector<Figures>& zam,
                    const std::vector<Figures>& kept) {
  const size_t last = links.size() - 1;
  bool ok = true;
  for (size_t i = 0; i < links.size(); ++i) ok = ok && zam[i].ok && kept[i].ok;
  const double added = links[last] - links[0];
  const double k = (kept[last].ms_per_tic - kept[0].ms_per_tic) / added;
  const double z = (zam[last].ms_per_tic - zam[0].ms_per_tic) / added;
  std::printf(
      "  each added link beside the floor with zam's kept calls (case "
      "lookups' directory stat()s, the flag's pid, flow-file locks and "
      "fstat(), the Sent-to line): %.4f ms, zam %.2fx of it; at %d links "
      "%.2fx%s\n",
      k, z / k, links[last], zam[last].ms_per_tic / kept[last].ms_per_tic,
      ok ? "" : "  (RUN FAILED)");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--launch") == 0)
    return Launch(argc, argv);
  if (argc == 6 && std::strcmp(argv[1], "--make-tree") == 0) {
    MakeTree(argv[2], Scenario{std::atoi(argv[3]),
                               static_cast<size_t>(std::atol(argv[4])),
                               std::atoi(argv[5])});
    return 0;
  }
  fs::path self = fs::absolute(argv[0]);
  std::string zam = (self.parent_path().parent_path() / "zam").string();
  std::string floor = (self.parent_path() / "toss_floor").string();
  fs::path base =
      fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  int runs = 3;
  bool quick = false;
  bool filled_only = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--zam" && i + 1 < argc) {
      zam = argv[++i];
    } else if (a == "--floor" && i + 1 < argc) {
      floor = argv[++i];
    } else if (a == "--dir" && i + 1 < argc) {
      base = argv[++i];
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--quick") {
      quick = true;
    } else if (a == "--filled-areas") {
      filled_only = true;
    } else {
      std::fprintf(stderr,
                   "usage: toss_bench [--zam PATH] [--floor PATH] [--dir DIR] "
                   "[--runs N] [--quick] [--filled-areas]\n");
      return 2;
    }
  }
  zam = fs::absolute(zam).string();
  floor = fs::absolute(floor).string();
  fs::path dir = base / ("zam-toss-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const size_t kMb = 1024 * 1024;

  std::printf("toss benchmark in %s (median of %d runs; times per TIC)\n",
              dir.c_str(), runs);
  {
    // The peak memory figures include the launcher's image at fork time.
    double ms = 0, cpu = 0;
    long rss = 0;
    fs::create_directories(dir / "empty");
    if (RunChild(self.string(), {"/bin/true"}, dir / "empty", &ms, &cpu, &rss))
      std::printf("peak memory of /bin/true started the same way: %.1f MB\n",
                  rss / 1024.0);
  }

  if (filled_only) {
    FilledAreasShape(self.string(), zam, floor, dir, runs, quick);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
  }

  Figures z, f;
  Scenario main_case{quick ? 200 : 1000, kMb, 10};
  PrintHeader("1 MB files, 10 links per area, CheckCRC, BusyFlags");
  Figures k;
  Compare(self.string(), zam, floor, dir, main_case, runs, &z, &f, &k);
  char label[64];
  std::snprintf(label, sizeof label, "%d TICs", main_case.tics);
  PrintRow(label, z, f);
  PrintKeptRow(z, k);
  const double ratio = z.ms_per_tic / f.ms_per_tic;
  std::printf("  goal: zam within 1.3x of the floor: %s\n",
              Met(z.ok && f.ok && ratio <= 1.3));
  bool all_ok = z.ok && f.ok;
  bool under_16 = z.max_rss_kb < 16 * 1024;

  PrintHeader("cost per TIC by inbound size (16 KB files, 10 links)");
  std::vector<double> flat;
  std::vector<long> rss;
  const std::vector<int> sizes =
      quick ? std::vector<int>{100, 1000} : std::vector<int>{100, 1000, 10000};
  std::vector<Figures> size_zam, size_floor;
  for (int n : sizes) {
    Compare(self.string(), zam, floor, dir, Scenario{n, 16 * 1024, 10},
            n >= 10000 ? 1 : runs, &z, &f, &k);
    std::snprintf(label, sizeof label, "%d TICs", n);
    PrintRow(label, z, f);
    PrintKeptRow(z, k);
    size_zam.push_back(z);
    size_floor.push_back(f);
    flat.push_back(z.ms_per_tic);
    rss.push_back(z.max_rss_kb);
    under_16 = under_16 && z.max_rss_kb < 16 * 1024;
    all_ok = all_ok && z.ok && f.ok;
  }
  PrintSmallFileGoals(sizes, size_zam, size_floor);
  const double growth = flat.back() / flat.front();
  std::printf(
      "  zam per TIC, largest / smallest inbound: %.2fx; flat (under "
      "1.5x): %s\n",
      growth, Met(all_ok && growth < 1.5));
  std::printf("  zam peak memory %.1f MB -> %.1f MB; under 16 MB: %s\n",
              rss.front() / 1024.0, rss.back() / 1024.0,
              Met(all_ok && under_16));
  PrintMemoryPerTic(sizes, size_zam);

  PrintHeader("cost per TIC by links per area (1 MB files)");
  const std::vector<int> link_counts = {1, 10, 100};
  std::vector<Figures> link_zam, link_floor, link_kept;
  for (int links : link_counts) {
    Scenario s{quick ? 50 : 200, kMb, links};
    Compare(self.string(), zam, floor, dir, s, runs, &z, &f, &k);
    std::snprintf(label, sizeof label, "%d TICs, %d links", s.tics, links);
    PrintRow(label, z, f);
    PrintKeptRow(z, k);
    link_zam.push_back(z);
    link_floor.push_back(f);
    link_kept.push_back(k);
  }
  PrintLinkGoals(link_counts, link_zam, link_floor);
  PrintKeptCalls(link_counts, link_zam, link_kept);

  FilledAreasShape(self.string(), zam, floor, dir, runs, quick);

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
