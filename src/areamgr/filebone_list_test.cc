#include "areamgr/filebone_list.h"

#include <gtest/gtest.h>

#include <string>

namespace zam {
namespace {

TEST(FileBoneListStatement, FullAndMinimalStatements) {
  FileBoneList list;
  EXPECT_EQ(list.ParseStatement("FileBone C:\\BONE\\FILEBONE.NA \"Zam Sysop\" "
                                "FileFix 2:5020/2 100/AB1 FB_"),
            StatementResult::kDone);
  EXPECT_EQ(list.ParseStatement("filebone C:\\BONE\\OTHER.NA Sysop Raid "
                                "1:1/1@fidonet 0"),
            StatementResult::kDone);
  ASSERT_EQ(list.sources().size(), 2u);
  const FileBoneSource& first = list.sources()[0];
  EXPECT_EQ(first.list_file, "C:\\BONE\\FILEBONE.NA");
  EXPECT_EQ(first.from_name, "Zam Sysop");
  EXPECT_EQ(first.to_name, "FileFix");
  EXPECT_EQ(first.address, (FidoAddress{2, 5020, 2, 0}));
  EXPECT_EQ(first.level, 100);
  EXPECT_EQ(first.keys, KeyBit('A') | KeyBit('B') | KeyBit('1'));
  EXPECT_EQ(first.prefix, "FB_");
  EXPECT_EQ(first.number, 0);
  EXPECT_EQ(list.sources()[1].prefix, "");
  EXPECT_EQ(list.sources()[1].number, 1);
}

TEST(FileBoneListStatement, WrongStatementsAddNothing) {
  const char* wrong[] = {
      "FileBone",
      "FileBone C:\\B.NA",
      "FileBone C:\\B.NA From To 2:5020/2",
      "FileBone C:\\B.NA From To 2:5020 10",
      "FileBone C:\\B.NA From To 2:5020/2 high",
  };
  FileBoneList list;
  for (const char* line : wrong) {
    EXPECT_EQ(list.ParseStatement(line), StatementResult::kWrong) << line;
  }
  EXPECT_EQ(list.ParseStatement("FileBones x"), StatementResult::kNotMine);
  EXPECT_TRUE(list.sources().empty());
}

TEST(FileBoneListStatement, LongNamesAreCut) {
  FileBoneList list;
  std::string name(50, 'n');
  ASSERT_EQ(list.ParseStatement("FileBone L " + name + " " + name +
                                " 2:5020/2 1 " + name),
            StatementResult::kDone);
  EXPECT_EQ(list.sources()[0].from_name.size(), 35u);
  EXPECT_EQ(list.sources()[0].to_name.size(), 35u);
  EXPECT_EQ(list.sources()[0].prefix.size(), 19u);
}

}  // namespace
}  // namespace zam
