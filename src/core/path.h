// Path text utilities. Program paths may use '\' or '/' (both split); where
// a separator is added, the one the path already uses is taken (its last
// one), else the host's.
#ifndef ZAM_CORE_PATH_H_
#define ZAM_CORE_PATH_H_

#include <string>
#include <string_view>

namespace zam {

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The separator `path` uses (its last one), else the host's.
char PathSeparatorOf(std::string_view path);

// `path` with its extension (from the last '.' after the last separator)
// replaced by `ext` (given with its dot, ".BSY"), or `ext` appended when
// there is none.
std::string ChangeExtension(std::string_view path, std::string_view ext);
// `path` with `ext` appended when it has no extension.
std::string AddExtension(std::string_view path, std::string_view ext);
// True when the name part of `path` has an extension.
bool HasExtension(std::string_view path);

// The part after the last separator (or after a drive's ':').
std::string_view FileNamePart(std::string_view path);
// The directory part, with its trailing separator ("" when none).
std::string_view DirectoryPart(std::string_view path);

// Removes one trailing separator unless the path is a drive root ("C:\")
// or one character long.
std::string StripBackslash(std::string_view path);
// Appends a separator when the path does not end in one (empty stays
// empty).
std::string AddBackslash(std::string_view path);
// `dir` + separator when needed + `name`.
std::string JoinPath(std::string_view dir, std::string_view name);

// The absolute, normalised form of `path` (through the host).
std::string FullPath(std::string_view path);
// True when the full paths are equal without regard to case, after
// removing one trailing separator from each (when longer than four
// characters) and treating '\' and '/' alike.
bool SamePath(std::string_view a, std::string_view b);

}  // namespace zam

#endif  // ZAM_CORE_PATH_H_
