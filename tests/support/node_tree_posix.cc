// Processes of the end-to-end tests on POSIX: fork() and exec().
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "support/node_tree.h"

namespace zam::testing {

// Owned by one ZamProcess through its unique_ptr. A pid of zero or less means there is no child to
// signal or reap, and a descriptor of -1 means there is no output to read or close.
struct ZamProcess::Handles {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
};

namespace {

// Reads from the current offset, so Wait rewinds first. An interrupted read is retried; any other
// error ends the loop and the data gathered so far is returned.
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

ZamProcess::ZamProcess(std::unique_ptr<Handles> handles)
    : handles_(std::move(handles)) {}

ZamProcess::ZamProcess(ZamProcess&& other) noexcept = default;

// A moved-from object has null handles_ and releases nothing. A child that Wait has not collected
// is killed and then reaped, so it does not stay behind as a zombie.
ZamProcess::~ZamProcess() {
  if (!handles_) return;
  if (handles_->pid > 0) {
    kill(handles_->pid, SIGKILL);
    waitpid(handles_->pid, nullptr, 0);
  }
  if (handles_->out_fd >= 0) close(handles_->out_fd);
  if (handles_->err_fd >= 0) close(handles_->err_fd);
}

int ZamProcess::pid() const { return handles_ ? handles_->pid : -1; }

void ZamProcess::Kill(int signal) {
  if (handles_ && handles_->pid > 0) kill(handles_->pid, signal);
}

bool ZamProcess::WaitForExit(int seconds) {
  if (!handles_ || handles_->pid <= 0) return true;
  pid_t pid = handles_->pid;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves an exited child unreaped, so a later Wait can still collect its status and
    // the pid cannot be reused meanwhile. With WNOHANG the call succeeds even if nothing has
    // exited; si_pid then stays 0, hence the comparison.
    if (waitid(P_PID, static_cast<id_t>(pid), &info,
               WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(2000);
  }
}

ZamRun ZamProcess::Wait() {
  ZamRun run;
  if (!handles_) return run;
  Handles& h = *handles_;
  // Output goes to files (see Start), so there is no pipe to fill up.
  int status = 0;
  if (h.pid > 0 && waitpid(h.pid, &status, 0) == h.pid) {
    // A signal death is reported the way shells do it: SIGKILL, which is 9, gives 137.
    run.exit_code =
        WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Once reaped, the pid may be given to an unrelated process, so Kill and the destructor must no
  // longer use it.
  h.pid = -1;
  if (h.out_fd >= 0) {
    // The child's writes moved the offset it shares with this descriptor, so reading without the
    // rewind would start after the output.
    lseek(h.out_fd, 0, SEEK_SET);
    run.out = DrainFd(h.out_fd);
  }
  if (h.err_fd >= 0) {
    lseek(h.err_fd, 0, SEEK_SET);
    run.err = DrainFd(h.err_fd);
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
    // The copies made by dup2 do not carry the close-on-exec flag, so 0, 1 and 2 survive execv
    // while the originals are closed by it.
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
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // test process.
    _exit(127);
  }
  if (in_fd >= 0) close(in_fd);
  auto handles = std::make_unique<ZamProcess::Handles>();
  handles->pid = pid;
  handles->out_fd = out_fd;
  handles->err_fd = err_fd;
  return ZamProcess(std::move(handles));
}

}  // namespace zam::testing
