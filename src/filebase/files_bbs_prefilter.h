// A quick look through a files.bbs for the lines that can be entries of
// given names, so that the common lookup of a name the list does not hold
// (every file new to an area) costs about one plain read of the list
// instead of a parse of every line.
#ifndef ZAM_FILEBASE_FILES_BBS_PREFILTER_H_
#define ZAM_FILEBASE_FILES_BBS_PREFILTER_H_

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "platform/host.h"

namespace zam {

enum class PrefilterResult {
  kNoEntry,    // no line can be an entry of the names
  kMaybe,      // some line might be; parse the list
  kReadError,  // the list could not be read
};

// Reads `file` from its current position to the end, `block_size` bytes
// at a time, and looks at the start of every line: kMaybe when one starts
// with one of `names` (without regard to case) followed by a blank, a tab,
// a CR, the line end or the end of the file, or when the name reaches the
// `line_size` - 1 characters of a line that are parsed. Empty names match
// nothing. It only ever answers kMaybe more often than the parse finds an
// entry (continuation lines, for one, are not told apart), never less.
[[nodiscard]] PrefilterResult ListMayHoldEntry(
    File* file, std::initializer_list<std::string_view> names, size_t line_size,
    size_t block_size = 65536);

}  // namespace zam

#endif  // ZAM_FILEBASE_FILES_BBS_PREFILTER_H_
