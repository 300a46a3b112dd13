// PlaceInArea: the only way a file enters a file area. Inbound processing,
// tag forwarding and hatching call it.
#ifndef ZAM_TIC_PLACE_IN_AREA_H_
#define ZAM_TIC_PLACE_IN_AREA_H_

#include <cstdint>
#include <string_view>

#include "config/file_area.h"
#include "tic/new_file_rec.h"
#include "tic/tic_file.h"
#include "tic/toss_context.h"

namespace zam {

// The mode byte: the low two bits say where the file goes, bit 0x80 that
// the TIC's "Replaces" is ignored.
inline constexpr uint8_t kPlaceForwardOnly = 0;  // already in the area's dir
inline constexpr uint8_t kPlaceStay = 1;  // stays, attached from its path
inline constexpr uint8_t kPlaceCopy = 2;  // copied into the area
inline constexpr uint8_t kPlaceMove = 3;  // moved into the area
inline constexpr uint8_t kPlaceModeMask = 0x03;
// With kPlaceCopy or kPlaceMove: step 8 is left to the caller, which
// serves what must come before the entry and then calls AppendPlacedEntry.
inline constexpr uint8_t kPlaceEntryLater = 0x40;
inline constexpr uint8_t kPlaceIgnoreReplaces = 0x80;

enum class PlaceResult {
  kPlaced = 0,
  kFailed = 1,  // rec->status says why (forward problem, cannot move, ...)
  kNoOutbound,  // no OutBound configured: the run ends with exit 6
};

// Places the file at `file_path` (described by `tic` and `rec`) into
// `area`. The order makes sure that no flow-file line ever names a path
// that does not hold the whole file, that a failure attaches the file to
// nobody and leaves a file it would replace where it was, and that a run
// killed at any step leaves the file at `file_path` or in the area:
//  1. kPlaceForwardOnly (the file is in the area's directory already):
//     forwards it (ForwardToLinks) and ends;
//  2. the replaced name: the TIC's "Replaces" unless ignored by the mode,
//     equal to the file's own name, not a bare file name (logged
//     "!Replaces %s ignored: name %s"), or in an area matching a
//     "NoReplace" mask (logged "#Replaces %s, Ignored"); else logged
//     "#Replaces %s";
//  3. makes the area's directory when missing and needed (status
//     kCannotOpenDirectory on failure);
//  4. writes the TICs of every recipient (PrepareForward; status
//     kForwardProblem on failure);
//  5. kPlaceCopy and kPlaceMove: copies or moves the file into the area
//     (a copy through a temporary renamed over the name, with the Touch
//     setting; status kCannotCopy or kCannotMove on failure, and the TICs
//     of step 4 are removed again);
//  6. deletes the replaced file and drops the entries of the replaced file
//     and of the file itself from files.bbs (ReplaceOldEntries);
//  7. attaches the file (in the area, or at `file_path` for kPlaceStay)
//     with its TIC to every recipient (AttachAll: one that cannot be
//     served is logged, the others still are, and the file stays placed);
//  8. kPlaceCopy and kPlaceMove: appends its files.bbs entry, with the
//     area's DescStart text ("!Error appending description" when that
//     fails), unless kPlaceEntryLater leaves that to the caller. Coming
//     last, a missing entry tells the next run that the links may not
//     have the file yet. A copy that finds the area holding the file
//     already with the TIC's CRC (a run killed after copying it, whose
//     entry may be cut short) writes the entry as FinishPlacedEntry does.
// `tic`'s Seenby lines grow by the recipients (see PrepareForward).
[[nodiscard]] PlaceResult PlaceInArea(TossContext& ctx, const FileAreaRec& area,
                                      TicFile* tic, NewFileRec* rec,
                                      std::string_view file_path, uint8_t mode);

// Step 8 of PlaceInArea for a placement made with kPlaceEntryLater:
// appends the files.bbs entry of `rec`'s file in `area` ("!Error appending
// description" when that fails).
void AppendPlacedEntry(TossContext& ctx, const FileAreaRec& area,
                       const TicFile& tic, const NewFileRec& rec);

// Step 8 for a file a killed run left placed, whose entry that run may
// have been writing when killed: the entry is written by
// FinishTicDescription, which completes a copy of it cut short at the end
// of the list ("+Entry of %s cut short in %sfiles.bbs: completed") rather
// than leaving it as a stray line. `entry_found`: the list holds an entry
// of the file already, which is then only completed when cut short.
void FinishPlacedEntry(TossContext& ctx, const FileAreaRec& area,
                       const TicFile& tic, const NewFileRec& rec,
                       bool entry_found);

// The text of the first DescStart statement with a mask matching `tag`;
// empty when none does.
std::string_view DescStartFor(const Config& config, std::string_view tag);

}  // namespace zam

#endif  // ZAM_TIC_PLACE_IN_AREA_H_
