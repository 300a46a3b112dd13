#include "platform/argv_quote.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zam {
namespace {

using Args = std::vector<std::string>;

struct LineCase {
  Args argv;
  const char* line;
};

// Argument vectors and the command lines they become.
TEST(ArgvQuoteTest, CommandLines) {
  const LineCase cases[] = {
      {{"unzip", "-o", "F.ZIP"}, "unzip -o F.ZIP"},
      {{"p", "a b", "c"}, "p \"a b\" c"},
      {{"p", ""}, "p \"\""},
      {{"p", "a\"b"}, "p \"a\\\"b\""},
      // Backslashes are doubled only before a quote.
      {{"p", "C:\\FIDO\\IN"}, "p C:\\FIDO\\IN"},
      {{"p", "C:\\My Files\\"}, "p \"C:\\My Files\\\\\""},
      {{"p", "x\\\"y z"}, "p \"x\\\\\\\"y z\""},
      {{"p", "tab\there"}, "p \"tab\there\""},
      // The program name has no escapes: quotes only around blanks.
      {{"C:\\Program Files\\arc.exe", "a"}, "\"C:\\Program Files\\arc.exe\" a"},
      {{"C:\\BIN\\ARC.EXE\\"}, "C:\\BIN\\ARC.EXE\\"},
      {{"a\"b.exe"}, "ab.exe"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(WindowsCommandLine(c.argv), c.line);
  }
  EXPECT_EQ(WindowsCommandLine({}), "");
}

// Command lines as the C runtime splits them (the examples Windows
// documents), and every vector above read back as it was.
TEST(ArgvQuoteTest, SplitsAsWindowsProgramsDo) {
  const std::pair<const char*, Args> documented[] = {
      {"p \"abc\" d e", {"p", "abc", "d", "e"}},
      {"p a\\\\b d\"e f\"g h", {"p", "a\\\\b", "de fg", "h"}},
      {"p a\\\\\\\"b c d", {"p", "a\\\"b", "c", "d"}},
      {"p a\\\\\\\\\"b c\" d e", {"p", "a\\\\b c", "d", "e"}},
      {"p \"ab\"\"c\"", {"p", "ab\"c"}},
      {"\"C:\\Program Files\\x.exe\"  a\t b ",
       {"C:\\Program Files\\x.exe", "a", "b"}},
  };
  for (const auto& [line, argv] : documented) {
    EXPECT_EQ(SplitWindowsCommandLine(line), argv) << line;
  }
  const Args hard[] = {
      {"p", "", "a b", "\"", "\\", "\\\\", "a\\", "a\\\"", "\\\"\\\\\"",
       "  lead", "trail  ", "%PATH%", "a&b|c<d>e^f"},
      {"C:\\Program Files\\arc.exe", "C:\\Long Name\\", "x"},
  };
  for (const Args& argv : hard) {
    EXPECT_EQ(SplitWindowsCommandLine(WindowsCommandLine(argv)), argv);
  }
}

}  // namespace
}  // namespace zam
