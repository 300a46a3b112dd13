// The Maximus file area control file ("FileArea.Ctl"), which the BBS's
// control-file compiler reads: a FileArea block for a new area goes inside
// a chosen file division, or at the end.
//
// Divisions: a line whose first word is "FileDivisionBegin" (any case)
// opens the division named by its second word; "FileDivisionEnd" closes
// the innermost open one. Nested names join with "." ("Util.Dos").
#ifndef ZAM_FILEBASE_MAX_AREA_CONTROL_H_
#define ZAM_FILEBASE_MAX_AREA_CONTROL_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace zam {

// The longest division path, and the part of a line that is read for its
// words (a longer line is still kept whole).
inline constexpr size_t kMaxDivisionPath = 99;
inline constexpr size_t kMaxControlLine = 511;

// The FileArea block of a new area, lines ending in "\n": the tag with
// every "." made "_" (cut to 99 characters), then ACS, Desc (the tag when
// `description` is empty) and Download.
std::string MakeFileAreaBlock(std::string_view tag,
                              std::string_view description,
                              std::string_view download,
                              std::string_view access);

enum class InsertAreaResult {
  kDone,
  kDivisionFound,    // done: inserted before the division's end
  kEndWithoutBegin,  // a FileDivisionEnd closes nothing (at *line)
  kBeginWithoutEnd,  // the file ends inside a division
  kBadBegin,         // a FileDivisionBegin without a name, or nested too
                     // deep (at *line)
};

// Puts `block` into the control text `text`: before the FileDivisionEnd
// that closes `division` (case-insensitive), or, when `division` is empty
// or not found, at the end. Every other line is kept as it was (a last
// line without its line end gets one); the block's line ends follow the
// text's
// (CR LF when its first line has one). On a failure *out is not set and
// *line (when given) is the 1-based line at fault.
[[nodiscard]] InsertAreaResult InsertFileAreaText(std::string_view text,
                                                  std::string_view division,
                                                  std::string_view block,
                                                  std::string* out,
                                                  int* line = nullptr);

}  // namespace zam

#endif  // ZAM_FILEBASE_MAX_AREA_CONTROL_H_
