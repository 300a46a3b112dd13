// Tag forwarding ("TagFwd"): a received or hatched file whose name matches
// a rule of its area is also placed into the rule's destination area and
// forwarded to that area's links, before its own area is served.
#ifndef ZAM_TIC_TAG_FORWARD_H_
#define ZAM_TIC_TAG_FORWARD_H_

#include <string_view>
#include <vector>

#include "config/file_area.h"
#include "tic/new_file_rec.h"
#include "tic/tic_file.h"
#include "tic/tic_status.h"
#include "tic/toss_context.h"

namespace zam {

enum class TagForwardResult {
  kDone = 0,    // every matching rule was served (or none matched)
  kFailed = 1,  // a placement into a destination area failed: the caller
                // refuses the TIC with *failed_status (the copy's status);
                // the file's own area is not served
  kNoOutbound,  // no OutBound configured: the run ends with exit 6
};

// A destination area that lies in the directory the file is about to be
// placed in: the file needs no copy there, only forwarding, which waits
// until the file has arrived (so that no flow-file line names a file that
// is not there yet). `rec` points into the run's list.
struct PendingTagForward {
  const FileAreaRec* area;
  NewFileRec* rec;
};

// Applies the TagFwd rules whose source tag is `rec`'s area (in
// configuration order, tags without regard to case) to the file at
// `file_path`; `source_dir` is the directory the file is about to be placed
// in, empty when it stays where it is (hatching in place). For each rule
// the first of its masks that matches the file name counts:
// ":Forwarding to Area %s", a copy of `rec` appended to ctx.new_files
// (status accepted, flags only kNewFilePassthru of the destination), then
//  - an undefined destination: the copy gets kMissingForwardArea, logged
//    "!Error: Missing Forward Area %s"; the rule is skipped;
//  - `source_dir` empty: forwarded from `file_path` (kPlaceStay);
//  - the destination's directory equals `source_dir` (without regard to
//    case): added to *pending, to be served by FinishTagForward once the
//    file is in that directory;
//  - otherwise copied into the destination (kPlaceCopy, the TIC's
//    Replaces honoured there as well).
// and ":End of Forward". `tic`'s Seenby lines grow with each forwarding.
[[nodiscard]] TagForwardResult TagForward(
    TossContext& ctx, TicFile* tic, const NewFileRec& rec,
    std::string_view file_path, std::string_view source_dir,
    std::vector<PendingTagForward>* pending, TicStatus* failed_status);

// For a file found placed in `dir` by a run killed before its entry: the
// rules that TagForward would have added to *pending (with their log lines
// and copy records), and only those. The copies into other directories
// were made before the file was placed, each with its own entry.
void SameDirectoryTagForwards(TossContext& ctx, const NewFileRec& rec,
                              std::string_view dir,
                              std::vector<PendingTagForward>* pending);

// Forwards the pending copies of TagForward (kPlaceForwardOnly) after the
// file has been placed at `placed_path`, before the file's own entry (the
// caller places it with kPlaceEntryLater), so that a run killed meanwhile
// leaves the entry missing and the next run serves them
// (SameDirectoryTagForwards). A failure leaves the copy's
// record with its status and is logged; the file stays placed and the
// other copies are still served. kNoOutbound as for TagForward.
[[nodiscard]] TagForwardResult FinishTagForward(
    TossContext& ctx, TicFile* tic, std::string_view placed_path,
    const std::vector<PendingTagForward>& pending);

}  // namespace zam

#endif  // ZAM_TIC_TAG_FORWARD_H_
