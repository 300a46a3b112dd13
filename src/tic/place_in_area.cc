#include "tic/place_in_area.h"

#include <string>

#include "core/file_ops.h"
#include "core/log.h"
#include "core/path.h"
#include "core/wild_match.h"
#include "filebase/files_bbs_ops.h"
#include "tic/forward.h"
#include "tic/log_text.h"
#include "tic/tic_file_name.h"

namespace zam {

namespace {

bool MatchesAny(const std::vector<std::string>& masks, std::string_view tag) {
  for (const std::string& mask : masks) {
    if (WildMatch(mask, tag)) return true;
  }
  return false;
}

// The name the placed file replaces, or "" when there is none to act on.
std::string ReplacedName(const Config& config, const TicFile& tic,
                         const NewFileRec& rec, uint8_t mode) {
  if ((mode & kPlaceIgnoreReplaces) != 0) return {};
  std::string r = tic.replaces;
  if (r.empty() || EqualsNoCase(r, rec.file_name)) return {};
  const std::string shown = LogText(r);
  // The name comes from another system: it must never reach a path.
  if (const FileNameFault fault = CheckTicFileName(r);
      fault != FileNameFault::kNone) {
    LogScreen("!Replaces %s ignored: name %s\n", shown.c_str(),
              FileNameFaultText(fault));
    return {};
  }
  if (MatchesAny(config.no_replace, rec.area_tag)) {
    LogScreen("#Replaces %s, Ignored\n", shown.c_str());
    return {};
  }
  LogScreen("#Replaces %s\n", shown.c_str());
  return r;
}

}  // namespace

std::string_view DescStartFor(const Config& config, std::string_view tag) {
  for (const DescStartRec& d : config.desc_starts) {
    if (MatchesAny(d.masks, tag)) return d.text;
  }
  return {};
}

PlaceResult PlaceInArea(TossContext& ctx, const FileAreaRec& area, TicFile* tic,
                        NewFileRec* rec, std::string_view file_path,
                        uint8_t mode) {
  const uint8_t where = mode & kPlaceModeMask;

  // Forwarding comes first: a run killed after it still has the file where
  // it was, and the next run places it (sending it once more at worst).
  switch (ForwardToLinks(ctx, where == kPlaceStay ? file_path : "", area, tic,
                         *rec)) {
    case ForwardResult::kDone:
      break;
    case ForwardResult::kFailed:
      rec->status = TicStatus::kForwardProblem;
      return PlaceResult::kFailed;
    case ForwardResult::kNoOutbound:
      rec->status = TicStatus::kForwardProblem;
      return PlaceResult::kNoOutbound;
  }
  if (where == kPlaceForwardOnly) return PlaceResult::kPlaced;

  const std::string replaced = ReplacedName(ctx.config, *tic, *rec, mode);
  const std::string own = where == kPlaceStay ? std::string() : rec->file_name;
  if (replaced.empty() && own.empty()) return PlaceResult::kPlaced;

  if (MakeDirPath(area.path) == MakeDirResult::kFailed) {
    rec->status = TicStatus::kCannotOpenDirectory;
    LogScreen("#Error: %s %s\n", TicStatusText(rec->status), area.path.c_str());
    return PlaceResult::kFailed;
  }
  const ContinuationStyle style = ctx.continuation();
  ReplaceOldEntries(area.path, replaced, own, style);
  if (where == kPlaceStay) return PlaceResult::kPlaced;

  const bool move = where == kPlaceMove;
  if (!CopyOrMoveFile(file_path, area.path, move, ctx.config.touch)) {
    rec->status = move ? TicStatus::kCannotMove : TicStatus::kCannotCopy;
    return PlaceResult::kFailed;
  }
  if (!AppendTicDescription(area.path, own, DescStartFor(ctx.config, area.tag),
                            *tic, style)) {
    LogScreen("!Error appending description\n");
  }
  return PlaceResult::kPlaced;
}

}  // namespace zam
