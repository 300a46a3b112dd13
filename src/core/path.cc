/*
 * Splits and joins path text by position alone, except where the host is asked for its separator
 * or a full path. NameStart settles where the name begins, and the extension and the two parts
 * follow from it.
 */
#include "core/path.h"

#include "core/wild_match.h"
#include "platform/host.h"

namespace zam {
namespace {

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') ||
          (path[0] >= 'a' && path[0] <= 'z'));
}

// Where the name part begins: after the last separator, else after a
// drive's ':', else 0.
size_t NameStart(std::string_view path) {
  size_t sep = path.find_last_of("\\/");
  if (sep != std::string_view::npos) return sep + 1;
  return HasDrive(path) ? 2 : 0;
}

// Position of the extension's '.', or npos.
size_t ExtensionDot(std::string_view path) {
  size_t start = NameStart(path);
  size_t dot = path.rfind('.');
  // A dot before the name belongs to a directory: "C:\X.Y\zam" has no extension. A name that
  // begins with its only dot, such as ".cfg", is all extension.
  if (dot == std::string_view::npos || dot < start)
    return std::string_view::npos;
  return dot;
}

}  // namespace

char PathSeparatorOf(std::string_view path) {
  size_t sep = path.find_last_of("\\/");
  if (sep != std::string_view::npos) return path[sep];
  // "C:" names a DOS drive; its paths go on in DOS form.
  if (HasDrive(path)) return '\\';
  return CurrentHost().Separator();
}

std::string ChangeExtension(std::string_view path, std::string_view ext) {
  size_t dot = ExtensionDot(path);
  // Without an extension `dot` is npos, so substr takes the whole path and `ext` is appended.
  std::string result(path.substr(0, dot));
  result += ext;
  return result;
}

std::string AddExtension(std::string_view path, std::string_view ext) {
  std::string result(path);
  if (!HasExtension(path)) result += ext;
  return result;
}

bool HasExtension(std::string_view path) {
  return ExtensionDot(path) != std::string_view::npos;
}

std::string_view FileNamePart(std::string_view path) {
  // A view into the caller's text, valid only as long as that text.
  return path.substr(NameStart(path));
}

std::string_view DirectoryPart(std::string_view path) {
  return path.substr(0, NameStart(path));
}

std::string StripBackslash(std::string_view path) {
  std::string result(path);
  if (result.size() <= 1 || !IsPathSeparator(result.back())) return result;
  // Cut to "C:" it would mean the drive's current directory, not its root.
  if (result.size() == 3 && HasDrive(result)) return result;
  result.pop_back();
  return result;
}

std::string AddBackslash(std::string_view path) {
  std::string result(path);
  if (!result.empty() && !IsPathSeparator(result.back())) {
    // "C:" becomes the root "C:\" here, while JoinPath leaves it as it is.
    result += PathSeparatorOf(path);
  }
  return result;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string result(dir);
  // "C:" alone is the current directory of drive C: "C:X.TIC".
  if (!result.empty() && !IsPathSeparator(result.back()) &&
      !(result.size() == 2 && HasDrive(result))) {
    result += PathSeparatorOf(dir);
  }
  result += name;
  return result;
}

std::string FullPath(std::string_view path) {
  return CurrentHost().FullPath(path);
}

bool SamePath(std::string_view a, std::string_view b) {
  auto normal = [](std::string_view p) {
    std::string full = FullPath(p);
    // "C:\A\" has five characters and loses its separator; the root "C:\" has three and keeps it.
    if (full.size() > 4 && IsPathSeparator(full.back())) full.pop_back();
    for (char& c : full) {
      if (c == '/') c = '\\';
    }
    return full;
  };
  return EqualsNoCase(normal(a), normal(b));
}

}  // namespace zam
