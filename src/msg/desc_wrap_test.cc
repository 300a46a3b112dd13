#include "msg/desc_wrap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zam {
namespace {

using ::testing::ElementsAreArray;

DescWrapper Wrapper(const char* statement) {
  DescWrapper w;
  if (statement != nullptr) {
    EXPECT_EQ(w.ParseStatement(statement), StatementResult::kDone);
  }
  return w;
}

std::vector<std::string> Lines(const DescWrapper& w, std::string_view text) {
  std::vector<std::string> lines;
  EXPECT_TRUE(WrapDescription(w, text, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  }));
  return lines;
}

TEST(DescWrapTest, BreaksAtBlanksLineFeedsOrHard) {
  const struct {
    const char* statement;  // null: no AreaDescWrap statement
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"AreaDescWrap 0 1", "a b", {"a", "b"}},
      {"AreaDescWrap 0 10", "one two three four", {"one two", "three four"}},
      // Every line after the first is indented; the room shrinks by it.
      {"AreaDescWrap 4 12",
       "alpha beta gamma delta",
       {"alpha beta", "    gamma", "    delta"}},
      // The line ends before the run of blanks; one blank is skipped.
      {"AreaDescWrap 0 6", "abcd   efgh", {"abcd", "  efgh"}},
      // No blank to break at: cut at the width.
      {"AreaDescWrap 0 4", "abcdefghij", {"abcd", "efgh", "ij"}},
      // Only blanks before the break position: cut at the width.
      {"AreaDescWrap 0 4", "  abcdef", {"  ab", "cdef"}},
      {"AreaDescWrap 0 20",
       "first\nsecond\n\nfourth",
       {"first", "second", "", "fourth"}},
      {"AreaDescWrap 0 20", "ends with feed\n", {"ends with feed"}},
      {"AreaDescWrap 0 20", "", {}},
      // Without the statement only line feeds and 1023 characters break.
      {nullptr,
       std::string(1030, 'x'),
       {std::string(1023, 'x'), std::string(7, 'x')}},
      {nullptr,
       "a long line with many words that stays whole\nnext",
       {"a long line with many words that stays whole", "next"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT(Lines(Wrapper(c.statement), c.text), ElementsAreArray(c.lines));
  }
}

TEST(DescWrapTest, CallbackStopsTheWrap) {
  DescWrapper w = Wrapper("AreaDescWrap 0 1");
  int calls = 0;
  EXPECT_FALSE(WrapDescription(w, "a b c",
                               [&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace zam
