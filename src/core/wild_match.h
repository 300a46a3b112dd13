// Matching of file names and area tags against "?" / "*" patterns.
#ifndef ZAM_CORE_WILD_MATCH_H_
#define ZAM_CORE_WILD_MATCH_H_

#include <cstddef>
#include <string_view>

namespace zam {

// Case-insensitive match without backtracking: '*' extends only to the
// first occurrence of the pattern character after it; at the end one '.'
// and any '*' and '?' of the pattern are skipped. So "*.*" matches names
// with and without extension and "*.ZIP" does not match "A.B.ZIP".
bool WildMatch(std::string_view pattern, std::string_view name);
// A name beginning with '<' ("<THRU>") is compared whole without regard to
// case; any other name goes through WildMatch.
bool TagMatch(std::string_view name, std::string_view pattern);
// Position of the first case-insensitive occurrence of `part` in `text`;
// npos when absent or when `part` is empty.
size_t FindText(std::string_view text, std::string_view part);

// Case-insensitive equality and ordering (ASCII letters only; DOS names).
bool EqualsNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::string_view a, std::string_view b);
inline char ToUpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace zam

#endif  // ZAM_CORE_WILD_MATCH_H_
