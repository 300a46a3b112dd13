/*
 * Scans one token in a single pass, flipping a quoted state at each double quote that is not part
 * of a doubled one inside quotes.
 */
#include "core/quoted_token.h"

namespace zam {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string TakeQuotedToken(std::string_view* pos, bool* blanks_inside) {
  std::string_view p = *pos;
  size_t i = 0;
  while (i < p.size() && IsBlank(p[i])) ++i;
  std::string token;
  bool quoted = false;
  bool blanks = false;
  for (; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '"') {
      // `"a""b c"d` gives `a"b cd`: the pair adds one quote, and quoting may start or stop within
      // a token.
      if (quoted && i + 1 < p.size() && p[i + 1] == '"') {
        token += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
      continue;
    }
    if (quoted) {
      if (IsBlank(c)) blanks = true;
    } else if (IsBlank(c) || c == '\n' || c == '\r') {
      break;
    }
    token += c;
  }
  pos->remove_prefix(i);
  if (blanks_inside != nullptr) *blanks_inside = blanks;
  return token;
}

}  // namespace zam
