/*
 * Feeds argument lists to ParseCommandLine and checks the result, the stored options and the mode
 * bytes derived from them. Each case starts with fresh RunOptions, because the parser only sets
 * fields and never resets them. No case uses -l, which would open a log during parsing.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

namespace zam {
namespace {

// One row of the parser table. The last two fields count only when the result is kOk; command_args
// is the number of arguments after the command word.
struct ParseCase {
  std::vector<std::string> args;
  ParseResult result;
  CommandWord command;
  size_t command_args;
};

TEST(CommandLineTest, ParsesSwitchesThenOneCommandWord) {
  const ParseCase cases[] = {
      {{}, ParseResult::kOk, CommandWord::kNone, 0},
      {{"-t", "-p", "-k"}, ParseResult::kOk, CommandWord::kNone, 0},
      {{"hatch", "a.zip", "TAG"}, ParseResult::kOk, CommandWord::kHatch, 2},
      {{"MATCH"}, ParseResult::kOk, CommandWord::kMatch, 0},
      {{"Catch", "-t"}, ParseResult::kOk, CommandWord::kCatch, 1},
      {{"out", "x", "y"}, ParseResult::kOk, CommandWord::kOut, 2},
      {{"outview"}, ParseResult::kOk, CommandWord::kOutView, 0},
      {{"clean"}, ParseResult::kOk, CommandWord::kClean, 0},
      {{"notify", "1:2/3", "ALL"}, ParseResult::kOk, CommandWord::kNotify, 2},
      {{"-?"}, ParseResult::kUsage, CommandWord::kNone, 0},
      {{"-t", "-h", "-x"}, ParseResult::kUsage, CommandWord::kNone, 0},
      {{"-x"}, ParseResult::kInvalid, CommandWord::kNone, 0},
      {{"-"}, ParseResult::kInvalid, CommandWord::kNone, 0},
      {{"toss"}, ParseResult::kInvalid, CommandWord::kNone, 0},
      {{"-cfoo.cfg", "hatchx"}, ParseResult::kInvalid, CommandWord::kNone, 0},
  };
  for (const ParseCase& c : cases) {
    RunOptions options;
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(ParseCommandLine(c.args, &options), c.result) << label;
    // After a failed parse the options may be half filled, so only the result is compared.
    if (c.result != ParseResult::kOk) continue;
    EXPECT_EQ(options.command, c.command) << label;
    EXPECT_EQ(options.command_args.size(), c.command_args) << label;
  }
}

// A repeated switch overwrites the earlier value, so the second -c wins although its letter is in
// the other case.
TEST(CommandLineTest, SwitchValuesAndRepetition) {
  RunOptions options;
  ASSERT_EQ(
      ParseCommandLine({"-ca.cfg", "-Cb.cfg", "-d2:5020/1.3", "-K"}, &options),
      ParseResult::kOk);
  EXPECT_EQ(options.config_file, "b.cfg");
  ASSERT_TRUE(options.single_node.has_value());
  // The fields are in the order of the written address: 2:5020/1.3 becomes 2, 5020, 1, 3.
  EXPECT_EQ(*options.single_node, (FidoAddress{2, 5020, 1, 3}));
  EXPECT_TRUE(options.keep_local_files);
}

// Checks both functions on every row, so each must also give 0 for the other's commands. With -p
// the flag 4 is added: Out becomes 1 + 4 = 5 and OutView 3 + 4 = 7.
TEST(CommandLineTest, ModeBytes) {
  struct Case {
    std::vector<std::string> args;
    unsigned hatch_mode;
    unsigned outbound_flags;
  };
  const Case cases[] = {
      {{"hatch"}, 1, 0},          {{"match"}, 3, 0},
      {{"-k", "catch"}, 0x82, 0}, {{"out"}, 0, 1},
      {{"outview"}, 0, 3},        {{"-p", "out"}, 0, 5},
      {{"-p", "outview"}, 0, 7},  {{"clean"}, 0, 4},
  };
  for (const Case& c : cases) {
    RunOptions options;
    ASSERT_EQ(ParseCommandLine(c.args, &options), ParseResult::kOk);
    EXPECT_EQ(HatchModeByte(options), c.hatch_mode) << c.args.back();
    EXPECT_EQ(OutboundFlags(options), c.outbound_flags) << c.args.back();
  }
}

}  // namespace
}  // namespace zam
