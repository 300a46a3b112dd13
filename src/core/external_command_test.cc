/*
 * Checks splitting, substitution, notices and the fallback to the interpreter. Most tests install
 * a FakeHost, queue exit codes where they matter, and compare the argument vectors in
 * programs_run() and the notices gathered by Heard. The last test installs no fake: it runs a real
 * shell script from a NodeTree and reads back what the script received.
 */
#include "core/external_command.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testing/fake_host.h"
#include "support/node_tree.h"

namespace zam {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Turns each notice into one line of text. The notifier captures `this`, so the Heard object must
// outlive it; the display line is copied because the notice holds only a view.
struct Heard {
  std::vector<std::string> lines;
  CommandNotifier notifier() {
    return [this](const CommandNotice& n) {
      switch (n.event) {
        case CommandEvent::kExecuting:
          lines.push_back("exec " + std::string(n.display_line));
          break;
        case CommandEvent::kExitCode:
          lines.push_back("exit " + std::to_string(n.exit_code));
          break;
        case CommandEvent::kEmptyCommand:
          lines.push_back("empty");
          break;
      }
    };
  }
};

TEST(RunExternalCommandTest, WordsAndPlaceholders) {
  struct Case {
    const char* name;
    std::string command;
    std::vector<std::string> argv;
  };
  const std::vector<CommandPlaceholder> values = {{'a', "C:\\IN\\X Y.ZIP"},
                                                  {'f', "File_Id.Diz"}};
  // A placeholder counts only as a whole word after the first, and its letter is matched by case:
  // %a%f, %A and a leading %a stay as written.
  std::vector<Case> cases = {
      {"both letters", "unzip -o %a %f", {"unzip", "-o", "C:\\IN\\X Y.ZIP",
                                          "File_Id.Diz"}},
      {"glued and upper case stay", "arj e -y%a %A %% %a%f",
       {"arj", "e", "-y%a", "%A", "%%", "%a%f"}},
      {"program word is never a value", "%a x", {"%a", "x"}},
      {"tabs, line feeds, runs of blanks", "\t7z  e\n%a\t\t%f  ",
       {"7z", "e", "C:\\IN\\X Y.ZIP", "File_Id.Diz"}},
      {"quoted parts are one word without their quotes",
       "\"/opt/my arc/arc\" x \"-w a b\" %a",
       {"/opt/my arc/arc", "x", "-w a b", "C:\\IN\\X Y.ZIP"}},
      {"a quote inside a word", "lha x\"a b\"c %f",
       {"lha", "xa bc", "File_Id.Diz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    ScopedHost scoped(&host);
    host.QueueExitCode(3);
    EXPECT_EQ(RunExternalCommand(c.command, nullptr, values), 3);
    ASSERT_EQ(host.programs_run().size(), 1u);
    EXPECT_EQ(host.programs_run()[0], c.argv);
  }
}

TEST(RunExternalCommandTest, TwentyWordsAtMost) {
  FakeHost host;
  ScopedHost scoped(&host);
  std::string command = "prog";
  // prog and w1 to w24 make 25 words; the 20 kept end at w19.
  for (int i = 1; i < 25; ++i) command += " w" + std::to_string(i);
  (void)RunExternalCommand(command, nullptr, {});
  ASSERT_EQ(host.programs_run().size(), 1u);
  ASSERT_EQ(host.programs_run()[0].size(), kMaxCommandWords);
  EXPECT_EQ(host.programs_run()[0].back(), "w19");
}

TEST(RunExternalCommandTest, NotifierHearsDisplayLineAndExitCode) {
  FakeHost host;
  ScopedHost scoped(&host);
  Heard heard;
  host.QueueExitCode(2);
  EXPECT_EQ(RunExternalCommand("  unzip   \"-o\"  %a ", heard.notifier(),
                               {{'a', "x y.zip"}}),
            2);
  EXPECT_THAT(heard.lines, ElementsAre("exec unzip \"-o\" x y.zip", "exit 2"));

  // Words that would pass the display room are left off the line, not off
  // the command.
  heard.lines.clear();
  // prog, a blank and 1030 characters make 1035, within 1037; a blank and "tail" would make 1040.
  // The program still gets all three words.
  std::string long_value(1030, 'v');
  (void)RunExternalCommand("prog %a tail", heard.notifier(),
                           {{'a', long_value}});
  EXPECT_THAT(heard.lines, ElementsAre("exec prog " + long_value, "exit 0"));
  EXPECT_EQ(host.programs_run().back().size(), 3u);

  // Here the first word alone, 1040 characters, is too long, so the display line is empty.
  heard.lines.clear();
  (void)RunExternalCommand(std::string(1040, 'p'), heard.notifier(), {});
  EXPECT_THAT(heard.lines, ElementsAre("exec ", "exit 0"));
}

TEST(RunExternalCommandTest, EmptyTemplateRunsNothing) {
  for (const char* command : {"", "   ", "\t\n"}) {
    FakeHost host;
    ScopedHost scoped(&host);
    Heard heard;
    EXPECT_EQ(RunExternalCommand(command, heard.notifier(), {}),
              kCommandNotRun);
    // The empty notice comes alone, with no exit code after it.
    EXPECT_THAT(heard.lines, ElementsAre("empty"));
    EXPECT_THAT(host.programs_run(), IsEmpty());
    // A null notifier is silent.
    EXPECT_EQ(RunExternalCommand(command, nullptr, {}), kCommandNotRun);
  }
}

TEST(RunExternalCommandTest, InterpreterOnlyWhenTheProgramCannotStart) {
  FakeHost host;
  ScopedHost scoped(&host);
  host.QueueExitCode(kCommandNotRun);  // the program
  host.QueueExitCode(4);               // the interpreter
  Heard heard;
  EXPECT_EQ(RunExternalCommand("\"my arc\" e %a >NUL", heard.notifier(),
                               {{'a', "it's; rm -rf x"}}),
            4);
  ASSERT_EQ(host.programs_run().size(), 2u);
  // The interpreter's line keeps the template's quotes and the redirection as written; only the
  // value is quoted, with its apostrophe escaped between two quoted pieces.
  EXPECT_THAT(host.programs_run()[1],
              ElementsAre("<shell>", "\"my arc\" e 'it'\\''s; rm -rf x' >NUL"));
  // One executing notice covers both starts, and the exit code is the interpreter's.
  EXPECT_THAT(heard.lines,
              ElementsAre("exec \"my arc\" e it's; rm -rf x >NUL", "exit 4"));

  // A program that starts and fails is not run again.
  host.QueueExitCode(1);
  EXPECT_EQ(RunExternalCommand("arc e %a", nullptr, {{'a', "x"}}), 1);
  EXPECT_EQ(host.programs_run().size(), 3u);
}

#ifndef _WIN32
// Values from outside (an archive name) reach the real program as one
// argument each and run nothing, also through the interpreter. (A shell
// script as the program; on Windows the host tests do the same with a
// program of their own.)
TEST(RunExternalCommandTest, RealProgramGetsValuesVerbatim) {
  zam::testing::NodeTree tree;
  // The script writes its argument count and then each argument, a bar after every one, into the
  // directory it runs in.
  tree.Write("args.sh", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > args.txt\n");
  ASSERT_EQ(::chmod(tree.Path("args.sh").c_str(), 0755), 0);
  tree.MakeDir("work");
  // Blanks, quotes, command substitutions and a wildcard would be split, run or expanded if a
  // shell read the value unquoted.
  const std::string nasty = "a b'c;$(touch PWNED)`touch PWNED`\"*";
  ProcessOptions in_work{tree.Path("work")};

  EXPECT_EQ(RunExternalCommand(tree.Path("args.sh") + " -x %a %f", nullptr,
                               {{'a', nasty}, {'f', ""}}, in_work),
            0);
  // The empty %f still counts as the third argument, which leaves the two bars at the end.
  EXPECT_EQ(tree.Read("work/args.txt"), "3|-x|" + nasty + "||");

  // No such program: the interpreter runs the line, the value quoted.
  EXPECT_EQ(RunExternalCommand(
                "no-such-program-zam %a ; printf %s %a > shell.txt", nullptr,
                {{'a', nasty}}, in_work),
            0);
  // %s is no listed placeholder and reaches printf as written. The unknown first command does not
  // matter: the line's exit code is that of printf.
  EXPECT_EQ(tree.Read("work/shell.txt"), nasty);
  EXPECT_FALSE(tree.Exists("work/PWNED"));
  EXPECT_FALSE(tree.Exists("PWNED"));

  // A working directory that does not exist starts nothing.
  EXPECT_EQ(RunExternalCommand(tree.Path("args.sh"), nullptr, {},
                               ProcessOptions{tree.Path("missing")}),
            kCommandNotRun);
}
#endif

}  // namespace
}  // namespace zam
