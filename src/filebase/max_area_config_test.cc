/*
 * Checks how MaxAreaConfig parses its statements, including what it keeps after refusing one. No
 * control file is opened, as AddArea is not called.
 */
#include "filebase/max_area_config.h"

#include <gtest/gtest.h>

namespace zam {
namespace {

TEST(MaxAreaConfigStatement, AddAndCompile) {
  MaxAreaConfig max;
  EXPECT_FALSE(max.defined());
  // The slash inside the quoted access text must not be taken for a key separator; only the level
  // word is split.
  EXPECT_EQ(max.ParseStatement("MaxAreaAdd C:\\MAX\\FILEAREA.CTL 20/ab8 "
                               "\"Normal/1\" Util.Dos"),
            StatementResult::kDone);
  // Covers a lower-case keyword and a quoted command, whose quotes and following text are dropped.
  EXPECT_EQ(max.ParseStatement("maxareacompile  \"silt max -x\" more "),
            StatementResult::kDone);
  EXPECT_TRUE(max.defined());
  EXPECT_EQ(max.control_file(), "C:\\MAX\\FILEAREA.CTL");
  EXPECT_EQ(max.Level(), 20);
  // Lower-case keys give the same bits as upper-case ones.
  EXPECT_EQ(max.Keys(), KeyBit('A') | KeyBit('B') | KeyBit('8'));
  EXPECT_EQ(max.access(), "Normal/1");
  EXPECT_EQ(max.division(), "Util.Dos");
  EXPECT_EQ(max.compile_command(), "silt max -x");
}

TEST(MaxAreaConfigStatement, WrongStatements) {
  const char* wrong[] = {
      "MaxAreaAdd",
      "MaxAreaAdd C:\\F.CTL",
      "MaxAreaAdd C:\\F.CTL 10",            // no access text
      "MaxAreaAdd C:\\F.CTL x10 Normal",    // level must start with a digit
      "MaxAreaAdd C:\\F.CTL 10/A? Normal",  // bad key
      "MaxAreaAdd \"\" 10 Normal",
  };
  for (const char* line : wrong) {
    // A fresh object for each line, since an earlier accepted statement would make any later one
    // wrong.
    MaxAreaConfig max;
    EXPECT_EQ(max.ParseStatement(line), StatementResult::kWrong) << line;
    EXPECT_FALSE(max.defined()) << line;
  }
  MaxAreaConfig max;
  EXPECT_EQ(max.ParseStatement("MaxAreaAdd C:\\F.CTL 10 Normal"),
            StatementResult::kDone);
  EXPECT_EQ(max.ParseStatement("MaxAreaAdd C:\\G.CTL 10 Normal"),
            StatementResult::kWrong);
  // The refused second statement must not overwrite the first path.
  EXPECT_EQ(max.control_file(), "C:\\F.CTL");
  EXPECT_EQ(max.ParseStatement("MaxAreaCompile"), StatementResult::kDone);
  EXPECT_EQ(max.compile_command(), "");
  // Wrong because the empty command above already counted as given.
  EXPECT_EQ(max.ParseStatement("MaxAreaCompile x"), StatementResult::kWrong);
  EXPECT_EQ(max.ParseStatement("MaxArea x"), StatementResult::kNotMine);
}

}  // namespace
}  // namespace zam
