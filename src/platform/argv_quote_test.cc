#include "platform/argv_quote.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#ifdef _WIN32
#include "platform/win32_host.h"
#include "support/node_tree.h"
#endif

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

// What cmd.exe does to a command line before it starts the program, as
// far as quoting goes: every %NAME% of a set variable is replaced, inside
// quotes too; outside quotes &|<>()^ are its own. Returns the line after
// expansion; `acts` tells whether cmd acted on a character of its own.
std::string CmdSees(std::string_view line,
                    const std::map<std::string, std::string>& env, bool* acts) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '%') {
      const size_t end = line.find('%', i + 1);
      if (end != std::string_view::npos) {
        std::string name(line.substr(i + 1, end - i - 1));
        for (char& c : name) c = static_cast<char>(std::toupper(c));
        auto it = env.find(name);
        if (it != env.end()) {
          out += it->second;
          i = end;
          continue;
        }
      }
    }
    out += line[i];
  }
  *acts = false;
  bool quoted = false;
  for (char c : out) {
    if (c == '"') quoted = !quoted;
    if (!quoted && std::string_view("&|<>()^").find(c) != std::string::npos)
      *acts = true;
  }
  return out;
}

// Values quoted for cmd.exe: cmd leaves them alone and the program reads
// each as it was, also side by side with a '%' on either edge.
TEST(ArgvQuoteTest, QuotedForCmdReachesTheProgramUnchanged) {
  const std::map<std::string, std::string> env = {
      {"PATH", "C:\\WINDOWS"}, {"OS", "Windows_NT"}, {"A", "x"}, {"", "e"}};
  const std::vector<std::string> values = {
      "",
      "plain",
      "a b",
      "%PATH%",
      "%",
      "%%",
      "100%",
      "%A",
      "A%",
      "%OS%%PATH%",
      "a&b|c<d>e^f(g)h",
      "\"",
      "\"&\"",
      "a\"b & echo x",
      "\\",
      "C:\\My Files\\",
      "x\\\"y",
      "\\%\\",
      "\\\"%\\\"",
      "a b\"c & echo PWNED > PWNED | %PATH% ^x <y> (z) !OS! \\\"q\\\\",
  };
  for (const std::string& a : values) {
    for (const std::string& b : {std::string("PATH%"), std::string("x")}) {
      SCOPED_TRACE("[" + a + "] [" + b + "]");
      const std::string line =
          "p " + QuoteCmdArgument(a) + " " + QuoteCmdArgument(b);
      bool acts = true;
      const std::string seen = CmdSees(line, env, &acts);
      EXPECT_EQ(seen, line);
      EXPECT_FALSE(acts) << line;
      EXPECT_EQ(SplitWindowsCommandLine(seen), (Args{"p", a, b})) << line;
    }
  }
  // A line break would end cmd's command: it becomes a blank.
  EXPECT_EQ(SplitWindowsCommandLine("p " + QuoteCmdArgument("a\r\nb")),
            (Args{"p", "a  b"}));
}

#ifdef _WIN32
// The same with the real interpreter: %ComSpec% runs a program with
// quoted values, and the program writes down what it received.
TEST(ArgvQuoteTest, RealCmdPassesQuotedValuesUnchanged) {
  testing::NodeTree tree;
  tree.MakeDir("work");
  const std::vector<std::string> values = {
      "%PATH%",
      "%",
      "100%",
      "%%",
      "%OS%%PATH%",
      "a&b|c<d>e^f(g)h",
      "\"&\"",
      "a b\"c & echo PWNED > PWNED | %PATH% ^x <y> (z) !OS! \\\"q\\\\",
      "C:\\My Files\\"};
  std::string command = "\"" + testing::HostSlashes(ZAM_PRINT_ARGS) + "\"";
  std::string expected = std::to_string(values.size()) + "|";
  for (const std::string& v : values) {
    command += " " + QuoteCmdArgument(v);
    expected += v + "|";
  }
  Win32Host host;
  ASSERT_EQ(host.RunShell(command, ProcessOptions{tree.Path("work")}), 0);
  EXPECT_EQ(tree.Read("work/args.txt"), expected) << command;
  EXPECT_FALSE(tree.Exists("work/PWNED"));
}
#endif

}  // namespace
}  // namespace zam
