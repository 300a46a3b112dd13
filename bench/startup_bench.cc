// What a run with nothing to do costs: `zam` on a node tree with an empty
// inbound, beside `true`, both started the same way. The goal is under
// 5 ms of wall time added to process start.
//
//   startup_bench [zam-binary] [runs]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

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
  fs::current_path("/");
  fs::remove_all(dir);
  return 0;
}
