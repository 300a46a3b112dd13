// The Windows host starting real programs: arguments arrive as they were
// given, and values quoted for the command interpreter run nothing.
#include "platform/win32_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/external_command.h"
#include "platform/win32_api.h"
#include "support/node_tree.h"

namespace zam {
namespace {

// What a program receives from outside: blanks, quotes, backslashes before
// quotes and at the end, and everything cmd.exe would act on.
const std::string kNasty =
    "a b\"c & echo PWNED > PWNED | %PATH% ^x <y> (z) !OS! \\\"q\\\\";

TEST(Win32HostTest, ProgramsGetTheirArgumentsVerbatim) {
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

TEST(Win32HostTest, InterpreterRunsQuotedValuesAsPlainWords) {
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

// A rewrite's temporary takes the hidden and system attributes of the file
// it replaces, not its read-only one; what the temporary has of its own
// beyond those stays. (The archive attribute is copied too, but wine keeps
// it set on every file.)
TEST(Win32HostTest, CopyPermissionsCarriesTheAttributesOfAList) {
  testing::NodeTree tree;
  Win32Host host;
  struct Case {
    DWORD from;
    DWORD to;
    uint32_t want;
  } cases[] = {
      {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_ARCHIVE,
       kAttrHidden | kAttrSystem},
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_NORMAL,
       kAttrHidden},
      {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY,
       kAttrReadOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    tree.Write("FILES.BBS", "old");
    tree.Write("FILES.$$$", "new");
    const std::wstring from = Widen(tree.Path("FILES.BBS"));
    const std::wstring to = Widen(tree.Path("FILES.$$$"));
    ASSERT_TRUE(SetFileAttributesW(from.c_str(), c.from));
    ASSERT_TRUE(SetFileAttributesW(to.c_str(), c.to));
    EXPECT_EQ(
        host.CopyPermissions(tree.Path("FILES.BBS"), tree.Path("FILES.$$$")),
        IoError::kOk);
    FileInfo info;
    ASSERT_EQ(host.Stat(tree.Path("FILES.$$$"), &info), IoError::kOk);
    EXPECT_EQ(info.attributes & (kAttrHidden | kAttrSystem | kAttrReadOnly),
              c.want);
    ASSERT_TRUE(SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL));
  }
  EXPECT_EQ(host.CopyPermissions(tree.Path("missing"), tree.Path("FILES.BBS")),
            IoError::kNotFound);
}

// The DOS device names reach devices in every directory: a look at one
// never opens it, and it is never a file to read.
TEST(Win32HostTest, DosDeviceNamesAreDevices) {
  testing::NodeTree tree;
  Win32Host host;
  for (const char* name : {"NUL", "con", "Aux.tic", "COM1", "lpt2.txt"}) {
    SCOPED_TRACE(name);
    FileInfo info;
    ASSERT_EQ(host.Stat(tree.Path(name), &info), IoError::kOk);
    EXPECT_TRUE(info.is_device);
    ASSERT_EQ(host.LinkStat(name, &info), IoError::kOk);
    EXPECT_TRUE(info.is_device);
    EXPECT_FALSE(info.is_symlink);
  }
  for (const char* name : {"COM0", "CONFIG.SYS", "NULL", "LPT10"}) {
    SCOPED_TRACE(name);
    FileInfo info;
    EXPECT_EQ(host.Stat(tree.Path(name), &info), IoError::kNotFound);
  }
}

}  // namespace
}  // namespace zam
