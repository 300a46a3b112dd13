// Program-path text shared by the hosts: no file system access.
#ifndef ZAM_PLATFORM_PATH_TEXT_H_
#define ZAM_PLATFORM_PATH_TEXT_H_

#include <string>
#include <string_view>

namespace zam {

// "X:" at the start of `path`, either case.
bool HasDriveLetter(std::string_view path);

// The absolute, normalised form of `path` as Host::FullPath() gives it:
// "." and ".." applied, a relative path joined to `cwd` (an absolute path
// itself), a path rooted without a drive ("\TMP") put on the drive of
// `cwd` when it has one. Every separator becomes the one `path` uses last,
// `host_separator` when it has none. A trailing separator stays.
std::string NormalFullPath(std::string_view path, std::string_view cwd,
                           char host_separator);

}  // namespace zam

#endif  // ZAM_PLATFORM_PATH_TEXT_H_
