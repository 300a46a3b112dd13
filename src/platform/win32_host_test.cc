// The Windows host starting real programs: arguments arrive as they were
// given, and values quoted for the command interpreter run nothing.
#include "platform/win32_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/external_command.h"
#include "support/node_tree.h"

namespace zam {
namespace {

// What a program receives from outside: blanks, quotes, backslashes before
// quotes and at the end, and everything cmd.exe would act on.
const std::string kNasty =
    "a b\"c & echo PWNED > PWNED | %PATH% ^x <y> (z) !OS! \\\"q\\\\";

TEST(Win32HostTest, DISABLED_ProgramsGetTheirArgumentsVerbatim) {
  testing::NodeTree tree;
  tree.MakeDir("work");
  Win32Host host;
  const std::vector<std::string> argv = {
      ZAM_PRINT_ARGS, "-x", kNasty, "", "C:\\Long Name\\", "tab\there"};
  ASSERT_EQ(host.RunProgram(argv, ProcessOptions{tree.Path("work")}), 0);
  EXPECT_EQ(tree.Read("work/args.txt"),
            "5|-x|" + kNasty + "||C:\\Long Name\\|tab\there|");
  // A working directory that does not exist starts nothing.
  EXPECT_EQ(host.RunProgram(argv, ProcessOptions{tree.Path("missing")}), -1);
  EXPECT_EQ(host.RunProgram({"no-such-program-zam"}, ProcessOptions{}), -1);
}

TEST(Win32HostTest, DISABLED_InterpreterRunsQuotedValuesAsPlainWords) {
  testing::NodeTree tree;
  tree.MakeDir("work");
  ProcessOptions in_work{tree.Path("work")};
  // No such program: the interpreter runs the line, the value quoted.
  const std::string program = testing::HostSlashes(ZAM_PRINT_ARGS);
  EXPECT_EQ(
      RunExternalCommand("no-such-program-zam %a & \"" + program + "\" %a",
                         nullptr, {{'a', kNasty}}, in_work),
      0);
  EXPECT_EQ(tree.Read("work/args.txt"), "1|" + kNasty + "|");
  EXPECT_FALSE(tree.Exists("work/PWNED"));
  EXPECT_FALSE(tree.Exists("PWNED"));
}

}  // namespace
}  // namespace zam
