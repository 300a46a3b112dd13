// OUT and CLEAN at two sizes each, beside a floor that makes the same
// system calls with nothing else:
//   OUTVIEW over an outbound of 200 and 1,999 recognised files (flow files
//   listing two files each, packets, point and zone directories): the
//   floor lists every directory, stats every file, takes and gives back
//   its destination's busy flag, reads every flow file,
//   stats every listed file and writes a report line per file;
//   CLEAN over a passthru area of 2,000 and 20,000 old files of which a
//   flow file lists one in ten: the floor lists and stats the area, reads
//   the flow file, deletes the others and rewrites files.bbs once.
// Both cost time linear in their size when the cost per file at the full
// size is about that at a tenth of it (ratio near 1).
//
//   outbound_maint_bench <zam-binary> [dir]
//
// dir defaults to /dev/shm (tmpfs) when present.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Millis(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

void Put(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Runs zam in `dir`; its exit code.
int RunZam(const std::string& zam, const fs::path& dir,
           std::vector<std::string> args) {
  args.insert(args.begin(), zam);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  if (posix_spawn(&pid, zam.c_str(), &actions, nullptr, argv.data(), environ) !=
      0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadAll(const std::string& path) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return out;
  char buf[8192];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, n);
  close(fd);
  return out;
}

// ---- OUT -------------------------------------------------------------------

// An outbound of `n` recognised files: per destination a flow file listing
// two files and a packet, every tenth destination a point, every
// twentieth in zone 3.
void MakeOutbound(const fs::path& node, int n) {
  fs::remove_all(node);
  fs::create_directories(node / "outbound");
  fs::create_directories(node / "outbound.003");
  fs::create_directories(node / "files");
  Put(node / "zam.cfg", "Address 2:5020/1\nOutBound outbound\nBusyFlags\n");
  const std::string files = fs::absolute(node / "files").string();
  for (int i = 0; i < 100; ++i) {
    Put(node / "files" / ("f" + std::to_string(i)), "some bytes");
  }
  for (int i = 0; i < n; ++i) {
    const int dest = i / 2;
    fs::path dir = node / (dest % 20 == 19 ? "outbound.003" : "outbound");
    char stem[32];
    if (dest % 10 == 9) {
      std::snprintf(stem, sizeof stem, "%04x%04x.pnt", 5020, dest);
      dir /= stem;
      fs::create_directories(dir);
      std::snprintf(stem, sizeof stem, "%08x", 1);
    } else {
      std::snprintf(stem, sizeof stem, "%04x%04x", 5020, dest);
    }
    if (i % 2 == 0) {
      Put(dir / (std::string(stem) + ".flo"),
          files + "/f" + std::to_string(i % 100) + "\r\n^" + files + "/f" +
              std::to_string((i + 1) % 100) + "\r\n");
    } else {
      Put(dir / (std::string(stem) + ".out"), std::string(200, 'p'));
    }
  }
}

// The system calls of OUTVIEW with nothing else.
void OutFloor(const fs::path& node) {
  std::string report;
  std::vector<std::string> dirs = {(node / "outbound").string(),
                                   (node / "outbound.003").string()};
  for (size_t d = 0; d < dirs.size(); ++d) {
    for (const std::string& name : ListDir(dirs[d])) {
      const std::string path = dirs[d] + "/" + name;
      struct stat st;
      if (stat(path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        dirs.push_back(path);
        continue;
      }
      // The destination's busy flag, taken and given back.
      const std::string flag = path.substr(0, path.size() - 3) + "bsy";
      int fd = open(flag.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd >= 0) {
        (void)write(fd, "1\n", 2);
        close(fd);
        unlink(flag.c_str());
      }
      if (name.ends_with(".flo")) {
        const std::string text = ReadAll(path);
        size_t start = 0;
        while (start < text.size()) {
          size_t end = text.find('\n', start);
          std::string line = text.substr(start, end - start - 1);
          if (line[0] == '^') line.erase(0, 1);
          struct stat listed;
          (void)stat(line.c_str(), &listed);
          report += line + "\n";
          start = end + 1;
        }
      }
      report += name + "\n\n";
    }
  }
  Put(node / "floor.txt", report);
}

// ---- CLEAN -----------------------------------------------------------------

// A passthru area of `n` files written 10 days ago, each with its
// files.bbs entry; a flow file lists every tenth.
void MakeArea(const fs::path& node, int n) {
  fs::remove_all(node);
  fs::create_directories(node / "outbound");
  fs::create_directories(node / "tichold");
  fs::create_directories(node / "pt");
  Put(node / "zam.cfg",
      "Address 2:5020/1\nOutBound outbound\nTicHold tichold\nBusyFlags\n"
      "FileArea PT pt * -03\n");
  const std::string pt = fs::absolute(node / "pt").string();
  std::string list;
  std::string flow;
  const std::time_t old = std::time(nullptr) - 10 * 86400;
  const utimbuf times{old, old};
  for (int i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    const std::string path = pt + "/" + name;
    Put(path, "zip");
    utime(path.c_str(), &times);
    list += std::string(name) + "  A file of the area\r\n";
    if (i % 10 == 0) flow += path + "\r\n";
  }
  Put(node / "pt" / "files.bbs", list);
  Put(node / "outbound" / "139c0002.flo", flow);
}

// The system calls of CLEAN with nothing else.
void CleanFloor(const fs::path& node) {
  const std::string pt = (node / "pt").string();
  const std::string flow =
      ReadAll((node / "outbound" / "139c0002.flo").string());
  std::vector<std::string> keep;
  for (size_t s = 0; s < flow.size();) {
    size_t e = flow.find('\n', s);
    keep.push_back(flow.substr(s, e - s - 1).substr(pt.size() + 1));
    s = e + 1;
  }
  std::sort(keep.begin(), keep.end());
  for (const std::string& name : ListDir(pt)) {
    struct stat st;
    const std::string path = pt + "/" + name;
    if (stat(path.c_str(), &st) != 0 || name == "files.bbs") continue;
    if (!std::binary_search(keep.begin(), keep.end(), name)) {
      unlink(path.c_str());
    }
  }
  const std::string list = ReadAll(pt + "/files.bbs");
  std::string out;
  for (size_t s = 0; s < list.size();) {
    size_t e = list.find('\n', s);
    const std::string line = list.substr(s, e + 1 - s);
    if (std::binary_search(keep.begin(), keep.end(), line.substr(0, 12))) {
      out += line;
    }
    s = e + 1;
  }
  Put(pt + "/files.$$$", out);
  rename((pt + "/files.$$$").c_str(), (pt + "/files.bbs").c_str());
}

struct Figures {
  double zam_ms = 1e18;
  double floor_ms = 1e18;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: outbound_maint_bench <zam-binary> [dir]\n");
    return 2;
  }
  const std::string zam = fs::absolute(argv[1]).string();
  const fs::path root = argc > 2 ? fs::path(argv[2])
                        : fs::is_directory("/dev/shm")
                            ? fs::path("/dev/shm")
                            : fs::temp_directory_path();
  const fs::path dir = root / ("zam-outmaint-" + std::to_string(getpid()));
  bool linear = true;

  std::printf("OUTVIEW over an outbound (best of 3):\n");
  double out_per_file[2];
  const int out_sizes[2] = {200, 1999};
  for (int s = 0; s < 2; ++s) {
    const int n = out_sizes[s];
    Figures f;
    for (int round = 0; round < 3; ++round) {
      MakeOutbound(dir / "zam", n);
      MakeOutbound(dir / "floor", n);
      auto a = Clock::now();
      if (RunZam(zam, dir / "zam", {"OUTVIEW", "report.txt"}) != 100) {
        std::fprintf(stderr, "OUTVIEW failed\n");
        return 1;
      }
      auto b = Clock::now();
      OutFloor(dir / "floor");
      auto c = Clock::now();
      f.zam_ms = std::min(f.zam_ms, Millis(a, b));
      f.floor_ms = std::min(f.floor_ms, Millis(b, c));
    }
    out_per_file[s] = f.zam_ms * 1000 / n;
    std::printf(
        "  %5d files: zam %8.2f ms (%6.2f us/file)   floor %8.2f ms "
        "(%6.2f us/file)   zam/floor %.2fx\n",
        n, f.zam_ms, out_per_file[s], f.floor_ms, f.floor_ms * 1000 / n,
        f.zam_ms / f.floor_ms);
  }
  const double out_ratio = out_per_file[1] / out_per_file[0];
  std::printf(
      "  cost per file at 1,999 / at 200: %.2f (linear: about 1 or "
      "less; the run's start-up weighs on the small size)\n",
      out_ratio);
  linear = linear && out_ratio < 1.5;

  std::printf(
      "CLEAN over a passthru area, 9 in 10 files deleted (best of "
      "3):\n");
  double clean_per_file[2];
  const int clean_sizes[2] = {2000, 20000};
  for (int s = 0; s < 2; ++s) {
    const int n = clean_sizes[s];
    Figures f;
    for (int round = 0; round < 3; ++round) {
      MakeArea(dir / "zam", n);
      MakeArea(dir / "floor", n);
      auto a = Clock::now();
      if (RunZam(zam, dir / "zam", {"CLEAN"}) != 100) {
        std::fprintf(stderr, "CLEAN failed\n");
        return 1;
      }
      auto b = Clock::now();
      CleanFloor(dir / "floor");
      auto c = Clock::now();
      f.zam_ms = std::min(f.zam_ms, Millis(a, b));
      f.floor_ms = std::min(f.floor_ms, Millis(b, c));
    }
    const size_t left = ListDir((dir / "zam" / "pt").string()).size();
    if (left != static_cast<size_t>(n / 10 + 1)) {
      std::fprintf(stderr, "CLEAN left %zu files, expected %d\n", left,
                   n / 10 + 1);
      return 1;
    }
    clean_per_file[s] = f.zam_ms * 1000 / n;
    std::printf(
        "  %5d files: zam %8.2f ms (%6.2f us/file)   floor %8.2f ms "
        "(%6.2f us/file)   zam/floor %.2fx\n",
        n, f.zam_ms, clean_per_file[s], f.floor_ms, f.floor_ms * 1000 / n,
        f.zam_ms / f.floor_ms);
  }
  const double clean_ratio = clean_per_file[1] / clean_per_file[0];
  std::printf(
      "  cost per file at 20,000 / at 2,000: %.2f (linear: about 1 "
      "or less)\n",
      clean_ratio);
  linear = linear && clean_ratio < 1.5;

  fs::remove_all(dir);
  std::printf("%s\n", linear ? "goal met: both linear in their size"
                             : "goal NOT met: cost per file grows");
  return 0;
}
