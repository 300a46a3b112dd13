/*
 * Checks the list dates against a fake host, so that the results do not depend on the machine's
 * time zone. Parsing is driven by a table of words with the expected day or a refusal. Formatting
 * is checked against literal strings and then fed back through the parser, and the mapping from
 * style numbers has a test without the fixture.
 */
#include "filebase/files_bbs_date.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/host.h"
#include "platform/testing/fake_host.h"

namespace zam {
namespace {

class FilesBbsDateTest : public ::testing::Test {
 protected:
  // Local midnight of the day, as the host counts it.
  int64_t Day(int year, int month, int day) {
    // Only the date is set; the time of day keeps CivilTime's defaults, as it does in
    // ParseListDate, so both reach the same moment.
    CivilTime c;
    c.year = year;
    c.month = month;
    c.day = day;
    return host_.FromLocalTime(c);
  }

  // Declared before scoped_, which takes its address: members are built in this order and
  // destroyed in reverse, so the host outlives its scope.
  FakeHost host_;
  ScopedHost scoped_{&host_};
};

struct ParseCase {
  DateStyle style;
  const char* word;
  int year;  // 0: not a date
  int month;
  int day;
};

TEST_F(FilesBbsDateTest, ParsesEachStyle) {
  // Local time one hour ahead of UTC: dates are local midnights.
  host_.SetUtcOffset(3600);
  // The rows pair up around the limits: 79 and 80 fall on either side of the century change, and
  // 29 February passes for 96 and 00 but not for 97. "15-03-96" fails month first and passes day
  // first, which shows that the style alone decides the order.
  const ParseCase cases[] = {
      {DateStyle::kMonthDayYear, "03-15-96", 1996, 3, 15},
      {DateStyle::kMonthDayYear, "03/15/96", 1996, 3, 15},
      {DateStyle::kMonthDayYear, "03.15-96", 1996, 3, 15},
      {DateStyle::kMonthDayYear, "12-31-79", 2079, 12, 31},
      {DateStyle::kMonthDayYear, "01-01-80", 1980, 1, 1},
      {DateStyle::kMonthDayYear, "01-01-00", 2000, 1, 1},
      {DateStyle::kMonthDayYear, "02-29-96", 1996, 2, 29},
      {DateStyle::kMonthDayYear, "02-29-00", 2000, 2, 29},
      {DateStyle::kMonthDayYear, "02-29-97", 0, 0, 0},
      {DateStyle::kMonthDayYear, "02-30-96", 0, 0, 0},
      {DateStyle::kMonthDayYear, "04-31-96", 0, 0, 0},
      {DateStyle::kMonthDayYear, "13-01-96", 0, 0, 0},
      {DateStyle::kMonthDayYear, "00-01-96", 0, 0, 0},
      {DateStyle::kMonthDayYear, "01-00-96", 0, 0, 0},
      {DateStyle::kMonthDayYear, "15-03-96", 0, 0, 0},
      {DateStyle::kMonthDayYear, "3-15-96", 0, 0, 0},
      {DateStyle::kMonthDayYear, "03-15-1996", 0, 0, 0},
      {DateStyle::kMonthDayYear, "03_15_96", 0, 0, 0},
      {DateStyle::kMonthDayYear, "0a-15-96", 0, 0, 0},
      {DateStyle::kMonthDayYear, "960315", 0, 0, 0},
      {DateStyle::kDayMonthYear, "15-03-96", 1996, 3, 15},
      {DateStyle::kDayMonthYear, "03-15-96", 0, 0, 0},
      {DateStyle::kYearMonthDay, "96-03-15", 1996, 3, 15},
      {DateStyle::kYearMonthDay, "26/01/31", 2026, 1, 31},
      {DateStyle::kYearMonthDayPacked, "960315", 1996, 3, 15},
      {DateStyle::kYearMonthDayPacked, "96-03-15", 0, 0, 0},
      {DateStyle::kYearMonthDayPacked, "9603155", 0, 0, 0},
      {DateStyle::kYearMonthDayPacked, "961315", 0, 0, 0},
      {DateStyle::kNone, "03-15-96", 0, 0, 0},
  };
  for (const ParseCase& c : cases) {
    // A value that no row expects, so that a refused word can be shown to leave the output
    // untouched.
    int64_t t = -5;
    const bool ok = ParseListDate(c.style, c.word, &t);
    EXPECT_EQ(ok, c.year != 0) << c.word;
    if (c.year != 0) {
      EXPECT_EQ(t, Day(c.year, c.month, c.day)) << c.word;
    } else {
      EXPECT_EQ(t, -5) << c.word;
    }
  }
}

TEST_F(FilesBbsDateTest, FormatsAndParsesBack) {
  // One in the afternoon, so that the way back has a time of day to lose.
  const int64_t t = Day(2003, 7, 9) + 13 * 3600;
  EXPECT_EQ(FormatListDate(DateStyle::kMonthDayYear, t), "07-09-03");
  EXPECT_EQ(FormatListDate(DateStyle::kDayMonthYear, t), "09-07-03");
  EXPECT_EQ(FormatListDate(DateStyle::kYearMonthDay, t), "03-07-09");
  EXPECT_EQ(FormatListDate(DateStyle::kYearMonthDayPacked, t), "030709");
  EXPECT_EQ(FormatListDate(DateStyle::kMonthDayYear, 0), "(nodate)");
  EXPECT_EQ(FormatListDate(DateStyle::kNone, t), "");
  for (int code = 0; code <= 3; ++code) {
    const DateStyle style = DateStyleFromCode(code);
    int64_t back = 0;
    ASSERT_TRUE(ParseListDate(style, FormatListDate(style, t), &back));
    // The columns carry no time of day, so parsing gives the day's midnight and not t.
    EXPECT_EQ(back, Day(2003, 7, 9));
  }
}

TEST(DateStyleFromCodeTest, UnknownCodesTakeTheDefault) {
  EXPECT_EQ(DateStyleFromCode(-1), DateStyle::kNone);
  EXPECT_EQ(DateStyleFromCode(2), DateStyle::kYearMonthDay);
  EXPECT_EQ(DateStyleFromCode(3), DateStyle::kYearMonthDayPacked);
  EXPECT_EQ(DateStyleFromCode(4), kDefaultDateStyle);
  // A negative number other than -1 also takes the default, not kNone.
  EXPECT_EQ(DateStyleFromCode(-7), kDefaultDateStyle);
}

}  // namespace
}  // namespace zam
