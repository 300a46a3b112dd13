// What a run with nothing to do costs: `zam` on a node tree with an empty
// inbound, beside `true`, both started the same way. The goal is under
// 5 ms of wall time added to process start.
//
// Then the large node: the same empty run with 20,000 FileAreas of 20
// links and 50 FileLinks in zam.cfg (median wall time of the runs), beside
// the same node with one area. The goal is under 10 ms.
//
//   startup_bench [zam-binary] [runs]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "large_node_config.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The wall time of each of `runs` runs, in ms.
std::vector<double> RunEach(const std::string& program, const fs::path& cwd,
                            int runs) {
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  fs::current_path(cwd);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ) !=
        0) {
      std::perror("posix_spawnp");
      std::exit(1);
    }
    int status;
    waitpid(pid, &status, 0);
    times.push_back(std::chrono::duration<double, std::milli>(
                        std::chrono::steady_clock::now() - start)
                        .count());
  }
  posix_spawn_file_actions_destroy(&actions);
  return times;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A node with `areas` FileAreas of 20 links and 50 FileLinks in zam.cfg.
fs::path MakeLargeNode(const fs::path& dir, int areas) {
  fs::create_directories(dir / "inbound");
  fs::create_directories(dir / "outbound");
  fs::create_directories(dir / "tichold");
  std::ofstream(dir / "zam.cfg") << zam::bench::LargeNodeConfig(
      "Address 2:5020/1\n"
      "OutBound outbound/\n"
      "TicHold tichold/\n"
      "NetFile inbound/\n",
      zam::FidoAddress{2, 5020, 1, 0}, 50, areas, 20);
  return dir;
}

double RunMany(const std::string& program, const std::vector<std::string>& args,
               const fs::path& cwd, int runs) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  fs::current_path(cwd);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    pid_t pid;
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(),
                     environ) != 0) {
      std::perror("posix_spawnp");
      std::exit(1);
    }
    int status;
    waitpid(pid, &status, 0);
  }
  auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::milli>(end - start).count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
  std::string zam =
      argc > 1
          ? argv[1]
          : (fs::path(argv[0]).parent_path().parent_path() / "zam").string();
  zam = fs::absolute(zam).string();
  int runs = argc > 2 ? std::atoi(argv[2]) : 200;
  fs::path dir =
      fs::temp_directory_path() / ("zam-startup-" + std::to_string(getpid()));
  fs::create_directories(dir / "inbound");
  fs::create_directories(dir / "outbound");
  fs::create_directories(dir / "tichold");
  std::ofstream(dir / "zam.cfg") << "Address 2:5020/1\n"
                                    "OutBound outbound/\n"
                                    "TicHold tichold/\n"
                                    "NetFile inbound/\n";
  // Warm the page cache and the dynamic loader.
  RunMany(zam, {}, dir, 5);
  RunMany("true", {}, dir, 5);
  double t_true = RunMany("true", {}, dir, runs);
  double t_zam = RunMany(zam, {}, dir, runs);
  std::printf("startup, %d runs each, empty inbound\n", runs);
  std::printf("  %-6s %8.3f ms per run\n", "true", t_true);
  std::printf("  %-6s %8.3f ms per run\n", "zam", t_zam);
  std::printf("  added  %8.3f ms  (goal: under 5 ms) %s\n", t_zam - t_true,
              t_zam - t_true < 5.0 ? "MET" : "NOT MET");

  // The large node and its one-area twin.
  const int large_runs = std::max(5, runs / 10);
  fs::path large = MakeLargeNode(dir / "large", 20000);
  fs::path one = MakeLargeNode(dir / "one", 1);
  RunEach(zam, large, 2);
  RunEach(zam, one, 2);
  const double t_one = Median(RunEach(zam, one, large_runs));
  const double t_large = Median(RunEach(zam, large, large_runs));
  const double t_true_each = Median(RunEach("true", one, large_runs));
  std::printf(
      "\nempty run, 50 FileLinks, areas of 20 links (median of %d runs)\n",
      large_runs);
  std::printf("  %-14s %8.3f ms\n", "true", t_true_each);
  std::printf("  %-14s %8.3f ms\n", "1 area", t_one);
  std::printf("  %-14s %8.3f ms  (goal: under 10 ms) %s\n", "20,000 areas",
              t_large, t_large < 10.0 ? "MET" : "NOT MET");

  fs::current_path("/");
  fs::remove_all(dir);
  return 0;
}
