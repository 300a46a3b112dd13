// What names without regard to case cost on the Linux host, in a directory
// of 10,000 files (a TicHold full of waiting TICs):
//   - exact-hit opens of existing names, beside a plain open()+close();
//   - probes of 10,000 names that do not exist (TK000001.TIC...), through
//     the host's case cache, in another letter case than the names stored
//     and in theirs, beside a plain stat() of a missing name (what
//     a case-sensitive miss costs) and beside a scan of the directory per
//     miss (what the lookup would cost without the cache);
//   - probes while the directory keeps changing by the host's own creates
//     (kept names updated in place) and by another program (rescans).
//
//   host_lookup_bench [dir] [files]      (default: /tmp, 10000)
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/posix_host.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Micros(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

std::string TicName(const char* prefix, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%06d.TIC", prefix, i);
  return name;
}

void Row(const char* what, int n, double us, double floor_us,
         const char* floor_what) {
  std::printf("%-34s %8.3f us/op %9.1f ms   %-22s %8.3f us/op  x%.2f\n", what,
              us / n, us / 1000, floor_what, floor_us / n,
              floor_us > 0 ? us / floor_us : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path base = argc > 1 ? argv[1] : "/tmp";
  int files = argc > 2 ? std::atoi(argv[2]) : 10000;
  if (files <= 0) files = 10000;
  std::string tmpl = (base / "zam_lookup_XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  fs::path dir = tmpl;
  // The waiting TICs are lower case, as another program left them; the
  // probes ask for upper-case names, so every hit goes through the cache.
  for (int i = 0; i < files; ++i) {
    std::string name = TicName("tk", i + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(c));
    int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) {
      std::perror("create");
      return 1;
    }
    ::close(fd);
  }
  ::setenv("ZAM_DRIVE_H", dir.c_str(), 1);

  zam::PosixHost host;
  zam::OpenOptions read;
  std::printf("directory %s, %d files\n\n", dir.c_str(), files);

  // Exact-hit opens: the names as stored.
  auto t0 = Clock::now();
  for (int i = 0; i < files; ++i) {
    std::string name = TicName("tk", i + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(c));
    zam::IoError e;
    auto f = host.Open("H:\\" + name, read, &e);
    if (!f) return 1;
  }
  auto t1 = Clock::now();
  for (int i = 0; i < files; ++i) {
    std::string name = TicName("tk", i + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(c));
    int fd = ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    ::close(fd);
  }
  auto t2 = Clock::now();
  double open_floor = Micros(t1, t2);
  Row("open, exact hit", files, Micros(t0, t1), open_floor, "open()+close()");

  // Opens through a case variant (upper case asked, lower case stored).
  t0 = Clock::now();
  for (int i = 0; i < files; ++i) {
    zam::IoError e;
    auto f = host.Open("H:\\" + TicName("TK", i + 1), read, &e);
    if (!f) return 1;
  }
  t1 = Clock::now();
  Row("open, case variant (cached)", files, Micros(t0, t1), open_floor,
      "open()+close()");

  // Misses: names that exist in no case.
  uint64_t scans_before = host.directory_scans();
  t0 = Clock::now();
  for (int i = 0; i < files; ++i) {
    zam::FileInfo info;
    if (host.Stat("H:\\" + TicName("TX", i + 1), &info) !=
        zam::IoError::kNotFound) {
      return 1;
    }
  }
  t1 = Clock::now();
  for (int i = 0; i < files; ++i) {
    struct stat st;
    if (::stat((dir / TicName("TX", i + 1)).c_str(), &st) == 0) return 1;
  }
  t2 = Clock::now();
  const double miss_floor = Micros(t1, t2);
  Row("stat, missing name (cached)", files, Micros(t0, t1), miss_floor,
      "stat() miss");
  // The same misses asked in the letter case of the names stored: the
  // case the directory's names share needs no extra stat().
  t0 = Clock::now();
  for (int i = 0; i < files; ++i) {
    zam::FileInfo info;
    std::string name = TicName("tx", i + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(c));
    if (host.Stat("H:\\" + name, &info) != zam::IoError::kNotFound) return 1;
  }
  t1 = Clock::now();
  Row("stat, missing name, stored case", files, Micros(t0, t1), miss_floor,
      "stat() miss");
  std::printf(
      "  directory scans during the misses: %llu; names kept one by one: "
      "%llu\n",
      static_cast<unsigned long long>(host.directory_scans() - scans_before),
      static_cast<unsigned long long>(host.kept_names()));

  // Without the cache every miss scans the directory; a few suffice to
  // show the cost per miss.
  int uncached = 200;
  t0 = Clock::now();
  for (int i = 0; i < uncached; ++i) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return 1;
    std::string want = TicName("tx", i + 1);
    while (struct dirent* e = ::readdir(d)) {
      if (::strcasecmp(e->d_name, want.c_str()) == 0) return 1;
    }
    ::closedir(d);
  }
  t1 = Clock::now();
  double scan_us = Micros(t0, t1) / uncached * files;
  std::printf("%-34s %8.3f us/op %9.1f ms   (a scan per miss, %d timed)\n",
              "miss without a cache", scan_us / files, scan_us / 1000,
              uncached);

  // The TIC writer's loop: probe the next free name, create it. The host's
  // own creates keep the cached names current without rescans.
  scans_before = host.directory_scans();
  zam::OpenOptions create;
  create.access = zam::Access::kWrite;
  create.disposition = zam::Disposition::kCreateNew;
  create.share = zam::Share::kDenyAll;
  int made = 1000;
  t0 = Clock::now();
  for (int i = 0; i < made; ++i) {
    zam::IoError e;
    auto f = host.Open("H:\\" + TicName("TN", i + 1), create, &e);
    if (!f) return 1;
  }
  t1 = Clock::now();
  for (int i = 0; i < made; ++i) {
    int fd = ::open((dir / TicName("TF", i + 1)).c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    ::close(fd);
  }
  t2 = Clock::now();
  Row("create new (kCreateNew)", made, Micros(t0, t1), Micros(t1, t2),
      "open(O_EXCL)+close()");
  std::printf(
      "  directory scans during the creates: %llu; names kept one by one: "
      "%llu\n",
      static_cast<unsigned long long>(host.directory_scans() - scans_before),
      static_cast<unsigned long long>(host.kept_names()));

  // Another program adds a file between misses: every miss rescans.
  int changed = 100;
  t0 = Clock::now();
  for (int i = 0; i < changed; ++i) {
    int fd = ::open((dir / TicName("to", i + 1)).c_str(),
                    O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    ::close(fd);
    zam::FileInfo info;
    if (host.Stat("H:\\" + TicName("TZ", i + 1), &info) !=
        zam::IoError::kNotFound) {
      return 1;
    }
  }
  t1 = Clock::now();
  std::printf(
      "%-34s %8.3f us/op %9.1f ms   (directory changed by another "
      "program before each)\n",
      "miss after a foreign change", Micros(t0, t1) / changed,
      Micros(t0, t1) / 1000);

  fs::remove_all(dir);
  return 0;
}
