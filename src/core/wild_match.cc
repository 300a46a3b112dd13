/*
 * Compares strings without regard to ASCII letter case and matches names against wildcard
 * patterns. Letters are folded through ToUpperAscii, so bytes outside a-z compare as they are.
 * TagMatch chooses between whole equality and WildMatch, while FindText tries EqualsNoCase at each
 * possible start.
 */
#include "core/wild_match.h"

namespace zam {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  }
  return true;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so that bytes above 0x7F order after ASCII even where char is signed.
    unsigned char x = static_cast<unsigned char>(ToUpperAscii(a[i]));
    unsigned char y = static_cast<unsigned char>(ToUpperAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool WildMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0;
  size_t n = 0;
  while (p < pattern.size() && n < name.size()) {
    const char c = pattern[p];
    if (c == '?') {
      ++p;
      ++n;
    } else if (c == '*') {
      for (; p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?');
           ++p) {
        // A '?' in the run takes its character before the search below starts. With "*?B" against
        // "B" it takes the only "B", and the pattern's "B" is left over, so the match fails.
        if (pattern[p] == '?' && n < name.size()) ++n;
      }
      // No backtracking: the star reaches the first occurrence of the
      // character after it. Area patterns in configurations out there rely
      // on exactly this ("*.ZIP" does not take "A.B.ZIP").
      if (p == pattern.size()) {
        n = name.size();
      } else {
        // The search leaves p on this character, and the next round of the main loop compares and
        // passes it.
        const char next = ToUpperAscii(pattern[p]);
        while (n < name.size() && ToUpperAscii(name[n]) != next) ++n;
      }
    } else {
      if (ToUpperAscii(c) != ToUpperAscii(name[n])) return false;
      ++p;
      ++n;
    }
  }
  if (p < pattern.size() && pattern[p] == '.') ++p;
  while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) ++p;
  return p == pattern.size() && n == name.size();
}

bool TagMatch(std::string_view name, std::string_view pattern) {
  if (!name.empty() && name[0] == '<') return EqualsNoCase(name, pattern);
  return WildMatch(pattern, name);
}

size_t FindText(std::string_view text, std::string_view part) {
  if (part.empty() || part.size() > text.size()) return std::string_view::npos;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (EqualsNoCase(text.substr(i, part.size()), part)) return i;
  }
  return std::string_view::npos;
}

}  // namespace zam
