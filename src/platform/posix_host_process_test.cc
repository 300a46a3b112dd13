// The POSIX host's processes, full paths and local time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/posix_host.h"
#include "platform/testing/scoped_env.h"

namespace zam {
namespace {

TEST(PosixHostPathTest, FullPathNormalises) {
  PosixHost host;
  std::string cwd = host.CurrentDirectory();
  EXPECT_EQ(host.FullPath("C:\\FIDO\\..\\IN\\.\\X.TIC"), "C:\\IN\\X.TIC");
  EXPECT_EQ(host.FullPath("C:\\IN\\"), "C:\\IN\\");
  EXPECT_EQ(host.FullPath("C:\\..\\.."), "C:\\");
  EXPECT_EQ(host.FullPath("/srv//fido/./in/../out/"), "/srv/fido/out/");
  EXPECT_EQ(host.FullPath("x/../y"), cwd + "/y");
  EXPECT_EQ(host.FullPath("zam.cfg"), cwd + "/zam.cfg");
  // What another program opens is absolute and in host form.
  EXPECT_EQ(host.HostPath("out\\x.flo"), cwd + "/out/x.flo");
}

TEST(PosixHostProcessTest, ExitCodes) {
  PosixHost host;
  EXPECT_EQ(host.RunProgram({"true"}), 0);
  EXPECT_EQ(host.RunProgram({"sh", "-c", "exit 7"}), 7);
  EXPECT_EQ(host.RunProgram({"no-such-program-zam"}), -1);
  EXPECT_EQ(host.RunProgram({}), -1);
  EXPECT_EQ(host.RunShell("kill -9 $$"), 128 + SIGKILL);
  // Substituted text stays one argument when quoted by the caller.
  EXPECT_EQ(host.RunShell("test \"$(printf '%s' 'a b;c')\" = 'a b;c'"), 0);
}

// Runs `body` in a forked child whose standard output is a pipe; what the
// child wrote there, and its exit code.
std::pair<std::string, int> InChild(
    const std::function<int(PosixHost&)>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {"<no pipe>", -1};
  pid_t pid = ::fork();
  if (pid == 0) {
    PosixHost host;
    // What this test binary gathered for its own screen goes there first.
    host.WriteStderr("");
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    std::exit(body(host));  // exit() writes out the gathered screen
  }
  ::close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(PosixHostProcessTest, ScreenKeepsItsOrderWithProgramsItRuns) {
  auto [out, code] = InChild([](PosixHost& host) {
    host.WriteStdout("one\n");
    host.WriteStdout("two\n");
    if (host.RunShell("echo three") != 0) return 1;
    host.WriteStdout("four\n");
    host.WriteStderr("");
    host.WriteStdout(std::string(20000, 'x') + "\n");
    host.WriteStdout("five\n");
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out,
            "one\ntwo\nthree\nfour\n" + std::string(20000, 'x') + "\nfive\n");
}

TEST(PosixHostProcessTest, ProcessIdIsOwnAlsoInAForkedChild) {
  PosixHost host;
  ASSERT_EQ(host.ProcessId(), static_cast<int>(::getpid()));
  auto [out, code] = InChild([](PosixHost& child) {
    return child.ProcessId() == static_cast<int>(::getpid()) ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(host.ProcessId(), static_cast<int>(::getpid()));
}

TEST(PosixHostTimeTest, LocalTimeFollowsTz) {
  PosixHost host;
  {
    ScopedEnv tz("TZ", "UTC");
    CivilTime c = host.LocalTime(1709249400);  // 2024-02-29 23:30:00 UTC
    EXPECT_EQ(c.year, 2024);
    EXPECT_EQ(c.month, 2);
    EXPECT_EQ(c.day, 29);
    EXPECT_EQ(c.hour, 23);
    EXPECT_EQ(c.weekday, 4);
    EXPECT_EQ(c.yearday, 59);
    EXPECT_EQ(host.FromLocalTime(c), 1709249400);
  }
  {
    ScopedEnv tz("TZ", "MSK-3");
    CivilTime c = host.LocalTime(1709249400);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 1);
    EXPECT_EQ(c.hour, 2);
    EXPECT_EQ(host.FromLocalTime(c), 1709249400);
  }
  ::tzset();
}

}  // namespace
}  // namespace zam
