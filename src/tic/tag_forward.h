// Tag forwarding ("TagFwd"): a received file whose name matches a rule is
// also placed into the rule's destination area, before its own area.
#ifndef ZAM_TIC_TAG_FORWARD_H_
#define ZAM_TIC_TAG_FORWARD_H_

#include <string_view>

#include "tic/new_file_rec.h"
#include "tic/tic_file.h"
#include "tic/toss_context.h"

namespace zam {

enum class TagForwardResult {
  kDone = 0,    // every matching rule was served (or none matched)
  kFailed = 1,  // a placement into a destination area failed: the caller
                // refuses the TIC; the copy's record carries the status
  kNoOutbound,  // no OutBound configured: the run ends with exit 6
};

// Applies the TagFwd rules of `rec`'s area to the file at `file_path`;
// `source_dir` is the directory the file is about to be placed in (empty
// when it stays where it is). Each copy gets its own record appended to
// ctx.new_files.
//
// Not built yet: no rule places anything.
[[nodiscard]] TagForwardResult TagForward(TossContext& ctx, TicFile* tic,
                                          const NewFileRec& rec,
                                          std::string_view file_path,
                                          std::string_view source_dir);

}  // namespace zam

#endif  // ZAM_TIC_TAG_FORWARD_H_
