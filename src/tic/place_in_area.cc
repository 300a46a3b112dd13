#include "tic/place_in_area.h"

#include <string>
#include <vector>

#include "core/crc32.h"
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

// Whether `area`'s directory holds `rec`'s file with the CRC its TIC
// states.
bool AreaHoldsTicFile(const FileAreaRec& area, const TicFile& tic,
                      const NewFileRec& rec) {
  if (!tic.crc_present) return false;
  const std::string path = JoinPath(area.path, rec.file_name);
  FileInfo info;
  if (CurrentHost().Stat(path, &info) != IoError::kOk || info.is_directory) {
    return false;
  }
  uint32_t crc = 0;
  return FileCrc32(path, &crc) && crc == tic.crc;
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
  // The file already where the flow lines will name it.
  if (where == kPlaceForwardOnly) {
    switch (ForwardToLinks(ctx, "", area, tic, *rec)) {
      case ForwardResult::kDone:
        return PlaceResult::kPlaced;
      case ForwardResult::kFailed:
        rec->status = TicStatus::kForwardProblem;
        return PlaceResult::kFailed;
      case ForwardResult::kNoOutbound:
        rec->status = TicStatus::kForwardProblem;
        return PlaceResult::kNoOutbound;
    }
  }

  const std::string replaced = ReplacedName(ctx.config, *tic, *rec, mode);
  const std::string own = where == kPlaceStay ? std::string() : rec->file_name;
  const bool touches_area = !replaced.empty() || !own.empty();
  if (touches_area && MakeDirPath(area.path) == MakeDirResult::kFailed) {
    rec->status = TicStatus::kCannotOpenDirectory;
    LogScreen("#Error: %s %s\n", TicStatusText(rec->status), area.path.c_str());
    return PlaceResult::kFailed;
  }

  // Every TIC is written before the file is placed, and no line names the
  // file before it is whole in its place: a failure up to the placing
  // attaches nothing to anybody and leaves the old file where it was.
  std::vector<PreparedSend> prepared;
  switch (PrepareForward(ctx, area, tic, *rec, &prepared)) {
    case ForwardResult::kDone:
      break;
    case ForwardResult::kFailed:
      rec->status = TicStatus::kForwardProblem;
      return PlaceResult::kFailed;
    case ForwardResult::kNoOutbound:
      rec->status = TicStatus::kForwardProblem;
      return PlaceResult::kNoOutbound;
  }
  const std::string sent = where == kPlaceStay
                               ? std::string(file_path)
                               : JoinPath(area.path, rec->file_name);
  std::string sent_host_path;
  // A run killed after copying this very file here may have been killed
  // inside the write of its entry.
  const bool copied_before = where == kPlaceCopy &&
                             (mode & kPlaceEntryLater) == 0 &&
                             AreaHoldsTicFile(area, *tic, *rec);
  if (where != kPlaceStay) {
    const bool move = where == kPlaceMove;
    if (!CopyOrMoveFile(file_path, area.path, move, ctx.config.touch)) {
      DropPrepared(prepared);
      rec->status = move ? TicStatus::kCannotMove : TicStatus::kCannotCopy;
      return PlaceResult::kFailed;
    }
    // Asked at once, while the host still knows the directory it has just
    // changed; the old entries that go next are other names.
    if (!prepared.empty()) sent_host_path = CurrentHost().HostPath(sent);
  }
  // The replaced file goes only now that the new one is in place.
  const ContinuationStyle style = ctx.continuation();
  if (touches_area) {
    ReplaceOldEntries(area.path, replaced, own, style, ctx.files_bbs_index);
  }

  // The file is placed: a link that cannot be served now is logged and the
  // others still get it; nothing is undone and nothing sent twice.
  if (AttachAll(ctx, sent, prepared, sent_host_path) ==
      ForwardResult::kNoOutbound) {
    return PlaceResult::kNoOutbound;
  }
  // The entry comes last: a run killed before it leaves the file in the
  // area without its entry, and the next run, finding it so, forwards it
  // and adds the entry (FinishPlacedTic).
  if (where != kPlaceStay && (mode & kPlaceEntryLater) == 0) {
    if (copied_before) {
      FinishPlacedEntry(ctx, area, *tic, *rec, /*entry_found=*/false);
    } else {
      AppendPlacedEntry(ctx, area, *tic, *rec);
    }
  }
  return PlaceResult::kPlaced;
}

void AppendPlacedEntry(TossContext& ctx, const FileAreaRec& area,
                       const TicFile& tic, const NewFileRec& rec) {
  if (!AppendTicDescription(area.path, rec.file_name,
                            DescStartFor(ctx.config, area.tag), tic,
                            ctx.continuation(), ctx.files_bbs_index)) {
    LogScreen("!Error appending description\n");
  }
}

void FinishPlacedEntry(TossContext& ctx, const FileAreaRec& area,
                       const TicFile& tic, const NewFileRec& rec,
                       bool entry_found) {
  switch (FinishTicDescription(
      area.path, rec.file_name, DescStartFor(ctx.config, area.tag), tic,
      ctx.continuation(), entry_found, ctx.files_bbs_index)) {
    case FinishEntryResult::kFailed:
      LogScreen("!Error appending description\n");
      break;
    case FinishEntryResult::kCompleted:
      LogScreen("+Entry of %s cut short in %sfiles.bbs: completed\n",
                LogText(rec.file_name).c_str(), area.path.c_str());
      break;
    case FinishEntryResult::kLeft:
    case FinishEntryResult::kAppended:
      break;
  }
}

}  // namespace zam
