// What sending one file to one link costs in the outbound: take the busy
// flag, append the file's and the TIC's flow-file lines, give the flag
// back. `zam`'s Outbound (two AttachFile calls, and one AttachFiles call)
// beside a floor that makes the same system calls with nothing else
// (exclusive create, two open-append-write-close, unlink), and beside a
// floor that also makes the calls one attach keeps on purpose (the busy
// flag's process id, the flow file's deny-all open with its flock, record
// lock and fstat(), both lines in one write, the case lookups' directory
// stat()s after the flag's create and around its removal).
//
//   outbound_bench [dir] [tics] [links]
//
// dir defaults to /dev/shm (tmpfs) when present. Goal: one AttachFiles
// call within 1.5x of the floor.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "outbound/busy_flag.h"
#include "outbound/outbound.h"
#include "platform/host.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Micros(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

void AppendLine(const std::string& path, const std::string& line) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0 || write(fd, line.data(), line.size()) !=
                    static_cast<ssize_t>(line.size())) {
    std::perror(path.c_str());
    std::exit(1);
  }
  close(fd);
}

// The same file operations, in lower-case names, without any logic.
double Floor(const fs::path& out, const std::string& file,
             const std::string& tic, int tics, int links) {
  auto start = Clock::now();
  for (int t = 0; t < tics; ++t) {
    for (int l = 0; l < links; ++l) {
      char stem[16];
      std::snprintf(stem, sizeof stem, "%04x%04x", 200, 1000 + l);
      const std::string base = (out / stem).string();
      const std::string flag = base + ".bsy";
      int fd = open(flag.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) {
        std::perror(flag.c_str());
        std::exit(1);
      }
      close(fd);
      AppendLine(base + ".flo", file + "\r\n");
      AppendLine(base + ".flo", "^" + tic + "\r\n");
      unlink(flag.c_str());
    }
  }
  return Micros(start, Clock::now());
}

// The one-write attach with the calls zam keeps, bare: the busy flag with
// the process id and the outbound's stat() after its create; the flow file
// opened deny-all (exclusive flock, the record lock deny-none readers
// probe, the fstat() that sees the file still has its name) and both lines
// written at once with the skip mark for their first bytes, which a second
// write puts in place (so that a kill leaves no cut line a mailer acts on);
// the outbound's stat() before and after the flag's removal.
double KeptFloor(const fs::path& out, const std::string& file,
                 const std::string& tic, int tics, int links) {
  const std::string dir = out.string();
  const std::string pid = std::to_string(getpid()) + "\n";
  const std::string lines = file + "\r\n^" + tic + "\r\n";
  const size_t tic_start = file.size() + 2;
  std::string marked = lines;
  marked[0] = '~';
  marked[tic_start] = '~';
  struct stat st;
  auto start = Clock::now();
  for (int t = 0; t < tics; ++t) {
    for (int l = 0; l < links; ++l) {
      char stem[16];
      std::snprintf(stem, sizeof stem, "%04x%04x", 200, 1000 + l);
      const std::string base = (out / stem).string();
      const std::string flag = base + ".bsy";
      const std::string flow = base + ".flo";
      int fd = open(flag.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) {
        std::perror(flag.c_str());
        std::exit(1);
      }
      stat(dir.c_str(), &st);
      if (write(fd, pid.data(), pid.size()) !=
          static_cast<ssize_t>(pid.size())) {
        std::perror(flag.c_str());
        std::exit(1);
      }
      close(fd);
      fd = open(flow.c_str(), O_RDWR | O_CREAT, 0644);
      struct flock mark = {};
      mark.l_type = F_RDLCK;
      mark.l_whence = SEEK_SET;
      mark.l_start = INT64_MAX - 1;
      mark.l_len = 1;
      if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
          fcntl(fd, F_OFD_SETLK, &mark) != 0 || fstat(fd, &st) != 0 ||
          pwrite(fd, marked.data(), marked.size(), st.st_size) !=
              static_cast<ssize_t>(marked.size()) ||
          pwrite(fd, lines.data(), tic_start + 1, st.st_size) !=
              static_cast<ssize_t>(tic_start + 1)) {
        std::perror(flow.c_str());
        std::exit(1);
      }
      close(fd);
      stat(dir.c_str(), &st);
      unlink(flag.c_str());
      stat(dir.c_str(), &st);
    }
  }
  return Micros(start, Clock::now());
}

// `together`: the file's and the TIC's lines in one AttachFiles call, with
// their host paths resolved beforehand, as a toss does (once per file for
// all its links, and the hold directory once per run).
double Zam(const fs::path& out, const std::string& file, const std::string& tic,
           int tics, int links, bool together) {
  zam::OutboundSettings settings;
  settings.outbounds = {{0, out.string()}};
  settings.main_zone = 2;
  settings.busy_flags = true;
  settings.pending_path = (out.parent_path() / "zam.SAV").string();
  zam::Outbound outbound(settings);
  const std::string file_host = zam::CurrentHost().HostPath(file);
  const std::string tic_host = zam::CurrentHost().HostPath(tic);
  auto start = Clock::now();
  for (int t = 0; t < tics; ++t) {
    for (int l = 0; l < links; ++l) {
      const zam::FidoAddress a{2, 200, static_cast<int16_t>(1000 + l), 0};
      zam::BusyFlag flag(outbound, a);
      const bool busy = flag.result() == zam::BusyFlagResult::kBusy;
      const zam::Outbound::Attachment both[] = {
          {file, zam::AttachPrefix::kNone, file_host},
          {tic, zam::AttachPrefix::kDelete, tic_host}};
      const bool ok =
          flag.result() == zam::BusyFlagResult::kCreated &&
          (together
               ? outbound.AttachFiles(both, a, 'F', busy) ==
                     zam::AttachResult::kDone
               : outbound.AttachFile(file, zam::AttachPrefix::kNone, a, 'F',
                                     busy) == zam::AttachResult::kDone &&
                     outbound.AttachFile(tic, zam::AttachPrefix::kDelete, a,
                                         'F',
                                         busy) == zam::AttachResult::kDone);
      if (!ok) {
        std::fprintf(stderr, "attach failed\n");
        std::exit(1);
      }
    }
  }
  return Micros(start, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  fs::path root = argc > 1                       ? fs::path(argv[1])
                  : fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                 : fs::temp_directory_path();
  const int tics = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int links = argc > 3 ? std::atoi(argv[3]) : 10;
  const fs::path dir = root / ("zam-outbound-" + std::to_string(getpid()));
  fs::create_directories(dir / "area");
  fs::create_directories(dir / "hold");
  const std::string file = (dir / "area" / "NODEDIFF.Z28").string();
  const std::string tic = (dir / "hold" / "TK123456.TIC").string();
  AppendLine(file, "data");
  AppendLine(tic, "Area X\r\n");

  const int sends = tics * links;
  std::printf("outbound: %d TICs x %d links = %d sends, in %s\n", tics, links,
              sends, dir.string().c_str());
  std::vector<double> one_write_ratios, kept_ratios;
  for (int round = 0; round < 3; ++round) {
    for (const char* sub : {"floor", "kept", "zam", "zam2"}) {
      fs::remove_all(dir / sub);
      fs::create_directories(dir / sub);
    }
    const double floor_us = Floor(dir / "floor", file, tic, tics, links);
    const double kept_us = KeptFloor(dir / "kept", file, tic, tics, links);
    const double zam_us = Zam(dir / "zam", file, tic, tics, links, false);
    const double zam2_us = Zam(dir / "zam2", file, tic, tics, links, true);
    std::printf(
        "  round %d: floor %.2f us/send   zam %.2f us/send (%.2fx)   "
        "zam one write %.2f us/send (%.2fx)\n",
        round + 1, floor_us / sends, zam_us / sends, zam_us / floor_us,
        zam2_us / sends, zam2_us / floor_us);
    std::printf(
        "           floor with the kept calls %.2f us/send   zam one write "
        "%.2fx of it\n",
        kept_us / sends, zam2_us / kept_us);
    one_write_ratios.push_back(zam2_us / floor_us);
    kept_ratios.push_back(zam2_us / kept_us);
  }
  std::sort(one_write_ratios.begin(), one_write_ratios.end());
  std::sort(kept_ratios.begin(), kept_ratios.end());
  const double median = one_write_ratios[one_write_ratios.size() / 2];
  std::printf(
      "  goal: one attach (one write) within 1.5x of the floor's two "
      "appends (median %.2fx): %s\n",
      median, median <= 1.5 ? "MET" : "NOT MET");
  std::printf(
      "  one attach (one write) beside the floor with the kept calls: "
      "median %.2fx\n",
      kept_ratios[kept_ratios.size() / 2]);
  fs::remove_all(dir);
  return 0;
}
