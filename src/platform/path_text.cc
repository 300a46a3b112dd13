/*
 * Builds an absolute path by text work alone: it takes the separator from the path, splits off a
 * drive or double-separator prefix, resolves the remaining parts on a stack and joins them again,
 * sending a relative path through once more after prepending `cwd`.
 */
#include "platform/path_text.h"

#include <vector>

namespace zam {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') ||
          (path[0] >= 'a' && path[0] <= 'z'));
}

std::string NormalFullPath(std::string_view path, std::string_view cwd,
                           char host_separator) {
  char sep = host_separator;
  for (char c : path) {
    if (IsSeparator(c)) sep = c;
  }
  std::string prefix;  // drive or leading double separator
  std::string_view rest = path;
  if (HasDriveLetter(rest)) {
    // A drive makes the path absolute whatever `cwd` is, so "C:FIDO" with '\\' as separator
    // becomes "C:\\FIDO".
    prefix = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
    prefix = std::string(2, sep);
    rest.remove_prefix(2);
  } else if (rest.empty() || !IsSeparator(rest[0])) {
    std::string joined(cwd);
    joined += sep;
    joined.append(rest);
    if (sep != '/') {
      for (char& c : joined) {
        if (c == '/') c = sep;
      }
    }
    // `cwd` is absolute, so this does not come back here.
    return NormalFullPath(joined, {}, sep);
  } else if (HasDriveLetter(cwd)) {
    prefix = std::string(cwd.substr(0, 2));
  }
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    std::string_view part = rest.substr(i, j - i);
    if (part == "..") {
      // At the root there is nothing to pop and ".." is dropped: "/../A" gives "/A".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  // With no part left, the root's separator already ends the result: "/A/../" gives "/", not "//".
  bool trailing = !rest.empty() && IsSeparator(rest.back()) && !parts.empty();
  std::string out = prefix;
  if (prefix.size() != 2 || !IsSeparator(prefix[0])) out += sep;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += sep;
    out.append(parts[k]);
  }
  if (trailing) out += sep;
  return out;
}

}  // namespace zam
