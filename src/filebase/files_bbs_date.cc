/*
 * Maps configured numbers to date layouts, and converts between times and date words through the
 * current host's local time. FormatListDate and ParseListDate each hold their own switch over the
 * field orders, so a new layout needs a case in both as well as a wider code range. Parsing goes
 * in stages: check the word's shape, assign the fields by style, check the calendar, then convert.
 */
#include "filebase/files_bbs_date.h"

#include "core/log.h"
#include "platform/host.h"

namespace zam {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads two characters with no bounds check, so callers test the word's size first.
bool TwoDigits(std::string_view text, size_t at, int* value) {
  if (!IsDigit(text[at]) || !IsDigit(text[at + 1])) return false;
  *value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return true;
}

bool IsSeparator(char c) { return c == '.' || c == '-' || c == '/'; }

int DaysInMonth(int month, int two_digit_year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  // From 1980 to 2079 divisibility by 4 is the whole leap year rule, since 2000 is a leap year
  // too.
  if (month == 2 && two_digit_year % 4 == 0) return 29;
  return kDays[month - 1];
}

}  // namespace

DateStyle DateStyleFromCode(int code) {
  if (code == -1) return DateStyle::kNone;
  if (code >= 0 && code <= 3) return static_cast<DateStyle>(code);
  return kDefaultDateStyle;
}

std::string FormatListDate(DateStyle style, int64_t time) {
  if (style == DateStyle::kNone) return {};
  if (time == 0) return "(nodate)";
  const CivilTime c = CurrentHost().LocalTime(time);
  const int y = c.year % 100;
  switch (style) {
    case DateStyle::kMonthDayYear:
      return StringPrintf("%02d-%02d-%02d", c.month, c.day, y);
    case DateStyle::kDayMonthYear:
      return StringPrintf("%02d-%02d-%02d", c.day, c.month, y);
    case DateStyle::kYearMonthDay:
      return StringPrintf("%02d-%02d-%02d", y, c.month, c.day);
    case DateStyle::kYearMonthDayPacked:
      return StringPrintf("%02d%02d%02d", y, c.month, c.day);
    case DateStyle::kNone:
      break;
  }
  return {};
}

bool ParseListDate(DateStyle style, std::string_view word, int64_t* time) {
  int first = 0, second = 0, third = 0;
  if (style == DateStyle::kYearMonthDayPacked) {
    if (word.size() != 6 || !TwoDigits(word, 0, &first) ||
        !TwoDigits(word, 2, &second) || !TwoDigits(word, 4, &third)) {
      return false;
    }
  } else if (style != DateStyle::kNone) {
    // The size test comes first so that the fixed positions after it exist. "(nodate)" also has
    // eight characters, but fails here because its third is 'o'.
    if (word.size() != 8 || !IsSeparator(word[2]) || !IsSeparator(word[5]) ||
        !TwoDigits(word, 0, &first) || !TwoDigits(word, 3, &second) ||
        !TwoDigits(word, 6, &third)) {
      return false;
    }
  } else {
    return false;
  }
  int year = 0, month = 0, day = 0;
  switch (style) {
    case DateStyle::kMonthDayYear:
      month = first, day = second, year = third;
      break;
    case DateStyle::kDayMonthYear:
      day = first, month = second, year = third;
      break;
    case DateStyle::kYearMonthDay:
    case DateStyle::kYearMonthDayPacked:
      year = first, month = second, day = third;
      break;
    case DateStyle::kNone:
      return false;
  }
  // The month is tested before DaysInMonth uses it as an index, so 13 or 00 stops here.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(month, year)) {
    return false;
  }
  CivilTime c;
  c.year = year >= 80 ? 1900 + year : 2000 + year;
  c.month = month;
  c.day = day;
  *time = CurrentHost().FromLocalTime(c);
  return true;
}

}  // namespace zam
