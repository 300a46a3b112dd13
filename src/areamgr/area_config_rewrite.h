// Writing the in-memory FileAreas back into the area configuration file
// (the TicAreaCfg file, or the main configuration file): the FileArea line
// of every known area is regenerated in a column layout; every other line
// (comments, blank and unknown lines, FileArea lines without a record) is
// kept byte for byte with its own line end. The file is replaced through a
// temporary ".$$$" beside it, so a run killed at any moment leaves either
// the old file or the new one, whole.
//
// FileFix calls it after every request with commands; automatic area
// creation after adding an area (kAreaNew set, placed in the table where
// its line is to go: the line is written before the line of the next
// known area).
#ifndef ZAM_AREAMGR_AREA_CONFIG_REWRITE_H_
#define ZAM_AREAMGR_AREA_CONFIG_REWRITE_H_

#include <cstdint>
#include <string>

#include "config/config.h"

namespace zam {

// Rewrites config->file_area_file from config->file_areas. On success the
// new areas lose kAreaNew. On failure the file stays as it was, the areas
// keep their flags, and one of "!Error: Cannot open Area Cfg File %s\n",
// "!Error: Cannot open Temporary File %s\n" or "!Error: cannot edit %s !\n"
// is logged (an area of the table whose line is missing from the file is
// such a failure). A line that would be longer than the configuration
// reader keeps of a line (511 characters) is written without the column
// padding; when it is still too long the rewrite fails, with "!Error: the
// FileArea line of %s would be longer than 511 characters\n" before.
[[nodiscard]] bool RewriteAreaConfig(Config* config);

// The FileArea line of `area` without a line end:
//   FileArea <tag> <path> <direction>[ #<aka>][ -0<days>][ <link>...]
// tag and path left-justified in their column widths (quoted, the quotes
// counted in the width, when they hold a blank, a tab, a CR, a ';' or a
// double quote), links (of `links`) in stored order, each address relative
// to the one before (the first to the area's AKA, else written whole).
std::string FormatFileAreaLine(const FileAreaRec& area,
                               const FileLinkTable& links, int32_t tag_width,
                               int32_t path_width);

}  // namespace zam

#endif  // ZAM_AREAMGR_AREA_CONFIG_REWRITE_H_
