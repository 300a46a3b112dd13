#include "support/node_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace zam::testing {

namespace fs = std::filesystem;

const char* ZamBinary() {
#ifdef ZAM_BINARY
  return ZAM_BINARY;
#else
  const char* env = std::getenv("ZAM_BINARY");
  return env ? env : "zam";
#endif
}

const char* SharedDir() {
#ifdef ZAM_SHARED_DIR
  static const std::string dir = ZAM_SHARED_DIR;
  return fs::is_directory(dir) ? dir.c_str() : nullptr;
#else
  return nullptr;
#endif
}

std::optional<LogLine> ParseLogLine(std::string_view line) {
  static const std::regex kLine(
      R"(^(.) (\d\d) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
      R"((\d\d):(\d\d):(\d\d) ZAM  (.*)$)");
  std::cmatch m;
  if (!std::regex_match(line.begin(), line.end(), m, kLine)) {
    return std::nullopt;
  }
  return LogLine{m[1].str()[0], m[7].str()};
}

NodeTree::NodeTree() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base && *base ? base : "/tmp") + "/zam-e2e-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
  }
  root_ = buf.data();
}

NodeTree::~NodeTree() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::string NodeTree::Path(std::string_view rel) const {
  return root_ + "/" + std::string(rel);
}

void NodeTree::Write(std::string_view rel, std::string_view content) const {
  fs::path p = Path(rel);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << p;
}

void NodeTree::WriteCrLf(std::string_view rel, std::string_view text) const {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  Write(rel, out);
}

void NodeTree::MakeDir(std::string_view rel) const {
  fs::create_directories(Path(rel));
}

bool NodeTree::Exists(std::string_view rel) const {
  return fs::exists(Path(rel));
}

std::string NodeTree::Read(std::string_view rel) const {
  std::ifstream in(Path(rel), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> NodeTree::List(std::string_view rel) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Path(rel), ec)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<LogLine> NodeTree::LogLines(std::string_view rel) const {
  std::vector<LogLine> lines;
  std::istringstream in(Read(rel));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;  // the blank line that separates runs
    std::optional<LogLine> parsed = ParseLogLine(line);
    if (!parsed) {
      ADD_FAILURE() << "log line without the time-stamp form: " << line;
      continue;
    }
    lines.push_back(*parsed);
  }
  return lines;
}

namespace {

std::string DrainFd(int fd) {
  std::string data;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      data.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return data;
}

}  // namespace

ZamProcess::ZamProcess(pid_t pid, int out_fd, int err_fd)
    : pid_(pid), out_fd_(out_fd), err_fd_(err_fd) {}

ZamProcess::ZamProcess(ZamProcess&& other) noexcept
    : pid_(other.pid_), out_fd_(other.out_fd_), err_fd_(other.err_fd_) {
  other.pid_ = -1;
  other.out_fd_ = other.err_fd_ = -1;
}

ZamProcess::~ZamProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

void ZamProcess::Kill(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

ZamRun ZamProcess::Wait() {
  ZamRun run;
  // Output goes to files (see Start), so there is no pipe to fill up.
  int status = 0;
  if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
    run.exit_code =
        WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_ = -1;
  if (out_fd_ >= 0) {
    lseek(out_fd_, 0, SEEK_SET);
    run.out = DrainFd(out_fd_);
  }
  if (err_fd_ >= 0) {
    lseek(err_fd_, 0, SEEK_SET);
    run.err = DrainFd(err_fd_);
  }
  return run;
}

ZamProcess NodeTree::Start(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env,
                           std::string_view input) const {
  // Anonymous temp files for the output: a child that writes a lot never
  // blocks on a pipe nobody reads yet.
  int out_fd = open(root_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  int err_fd = open(root_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  int in_fd = open(root_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (in_fd >= 0) {
    if (write(in_fd, input.data(), input.size()) !=
        static_cast<ssize_t>(input.size())) {
      ADD_FAILURE() << "cannot stage standard input";
    }
    lseek(in_fd, 0, SEEK_SET);
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(root_.c_str()) != 0) _exit(127);
    // The child must not inherit the test's descriptors: a lock the test
    // holds would otherwise be held by zam too.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (in_fd < 0) in_fd = open("/dev/null", O_RDONLY);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    for (const auto& [name, value] : env)
      setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ZamBinary()));
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (in_fd >= 0) close(in_fd);
  return ZamProcess(pid, out_fd, err_fd);
}

ZamRun NodeTree::Run(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env,
                     std::string_view input) const {
  ZamProcess process = Start(args, env, input);
  // A watchdog: no test run of zam takes ten seconds.
  pid_t pid = process.pid();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info,
               WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "zam did not end within 10 s";
      process.Kill(SIGKILL);
      break;
    }
    usleep(2000);
  }
  return process.Wait();
}

}  // namespace zam::testing
