/*
 * Runs single statements through ParseStatement and compares the result with what the getters then
 * report. A second test feeds two statements to one object, to show that the first one wins.
 */
#include "config/desc_wrapper.h"

#include <gtest/gtest.h>

namespace zam {
namespace {

TEST(DescWrapper, Statement) {
  struct Case {
    const char* line;
    StatementResult result;
    int32_t indent;
    int32_t width;
  } cases[] = {
      {"AreaDescWrap", StatementResult::kDone, 0, 79},
      {"areadescwrap 20", StatementResult::kDone, 20, 79},
      {"AreaDescWrap 4 60", StatementResult::kDone, 4, 60},
      {"AreaDescWrap 79", StatementResult::kWrong, 0, 79},  // width = indent
      {"AreaDescWrap 10 5", StatementResult::kWrong, 0, 79},
      {"AreaDescWrap -1 40", StatementResult::kWrong, 0, 79},
      {"AreaDescWrapX 4 60", StatementResult::kNotMine, 0, 1023},
      {"FileBone x", StatementResult::kNotMine, 0, 1023},
  };
  // Each case needs a fresh wrapper, because a second AreaDescWrap on the same object is refused
  // whatever its values.
  for (const Case& c : cases) {
    DescWrapper wrapper;
    EXPECT_EQ(wrapper.ParseStatement(c.line), c.result) << c.line;
    EXPECT_EQ(wrapper.indent(), c.indent) << c.line;
    EXPECT_EQ(wrapper.width(), c.width) << c.line;
    // A refused statement still counts as defined; only a foreign keyword leaves the flag false.
    EXPECT_EQ(wrapper.defined(), c.result != StatementResult::kNotMine);
  }
}

TEST(DescWrapper, SecondStatementIsWrongAndChangesNothing) {
  DescWrapper wrapper;
  EXPECT_EQ(wrapper.ParseStatement("AreaDescWrap 2 50"),
            StatementResult::kDone);
  EXPECT_EQ(wrapper.ParseStatement("AreaDescWrap 4 60"),
            StatementResult::kWrong);
  EXPECT_EQ(wrapper.indent(), 2);
  EXPECT_EQ(wrapper.width(), 50);
}

}  // namespace
}  // namespace zam
