/*
 * Checks the AkaTable lookups against three addresses in two zones, comparing pointers with
 * entries() to show that the table's own element comes back and not a copy.
 */
#include "core/aka_table.h"

#include <gtest/gtest.h>

namespace zam {
namespace {

class AkaTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* text : {"2:200/500", "1:1/1", "2:200/501"}) {
      FidoAddress a;
      ASSERT_GT(ParseAddress(text, &a), 0);
      akas_.Add(a);
    }
  }
  static FidoAddress Addr(const char* text) {
    FidoAddress a;
    EXPECT_GT(ParseAddress(text, &a), 0) << text;
    return a;
  }
  AkaTable akas_;
};

TEST_F(AkaTableTest, DefaultAkaIsFirstOfTheZoneElseMain) {
  EXPECT_EQ(akas_.DefaultAkaFor(Addr("2:99/9")), Addr("2:200/500"));
  EXPECT_EQ(akas_.DefaultAkaFor(Addr("1:5/5")), Addr("1:1/1"));
  // No entry is in zone 3, so the first one added is returned, although its zone differs.
  EXPECT_EQ(akas_.DefaultAkaFor(Addr("3:3/3")), Addr("2:200/500"));
  EXPECT_EQ(&akas_.Main(), &akas_.entries()[0]);
}

TEST_F(AkaTableTest, FindAkaParsesStrictly) {
  const FidoAddress* found = akas_.FindAka("2:200/501");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, &akas_.entries()[2]);
  EXPECT_EQ(akas_.FindAka(" 1:1/1.0"), &akas_.entries()[1]);
  EXPECT_EQ(akas_.FindAka("2:200/502"), nullptr);
  // A nonzero point makes this a different address from the entry 2:200/501, whereas the .0 above
  // still matched 1:1/1.
  EXPECT_EQ(akas_.FindAka("2:200/501.1"), nullptr);
  EXPECT_EQ(akas_.FindAka("200/501"), nullptr);
  EXPECT_EQ(akas_.FindAka(""), nullptr);
}

}  // namespace
}  // namespace zam
