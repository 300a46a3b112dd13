// Text from another system (names and tags of a TIC) as it may appear in a
// log line: a control character in it could otherwise end the line and
// forge the next one.
#ifndef ZAM_TIC_LOG_TEXT_H_
#define ZAM_TIC_LOG_TEXT_H_

#include <string>
#include <string_view>

namespace zam {

// `text` with every character below 0x20 and 0x7F replaced by '?'.
std::string LogText(std::string_view text);

}  // namespace zam

#endif  // ZAM_TIC_LOG_TEXT_H_
