// The date column of a files.bbs that carries size and date columns (only
// the Maximus file base build reads such lists): the layouts, their
// parsing and formatting.
#ifndef ZAM_FILEBASE_FILES_BBS_DATE_H_
#define ZAM_FILEBASE_FILES_BBS_DATE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace zam {

enum class DateStyle : int16_t {
  kNone = -1,               // the list has no size and date columns
  kMonthDayYear = 0,        // "%m-%d-%y"
  kDayMonthYear = 1,        // "%d-%m-%y"
  kYearMonthDay = 2,        // "%y-%m-%d"
  kYearMonthDayPacked = 3,  // "%y%m%d"
};

// The style an unknown style number stands for.
inline constexpr DateStyle kDefaultDateStyle = DateStyle::kMonthDayYear;

// The style for a configured number: -1 none, 0 to 3 themselves, any other
// number kDefaultDateStyle.
DateStyle DateStyleFromCode(int code);

// `time` (seconds since 1970) as its local date in the style's layout;
// "(nodate)" for a time of 0; "" for kNone.
std::string FormatListDate(DateStyle style, int64_t time);

// Parses `word` as a date of `style`: for the three separated styles
// exactly eight characters, two digits each, separated by any of ".-/";
// for the packed style six digits. Month 1 to 12, a day the month has (29
// February when the two-digit year divides by 4); years 80 to 99 are
// 1980-1999, 00 to 79 are 2000-2079. On success sets *time to local
// midnight of that day and returns true; false (nothing set) otherwise and
// always for kNone.
[[nodiscard]] bool ParseListDate(DateStyle style, std::string_view word,
                                 int64_t* time);

}  // namespace zam

#endif  // ZAM_FILEBASE_FILES_BBS_DATE_H_
