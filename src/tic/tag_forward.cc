/*
 * Carries a file into further areas by the configured forwarding rules, in two steps. TagForward
 * appends a record for each matching rule, then either places the copy at once or queues it in
 * *pending. FinishTagForward later works off that queue from the path where the file was placed,
 * and SameDirectoryTagForwards rebuilds the queue when only this second step is left. Queue
 * entries point at records inside ctx.new_files, so that list must outlive the queue and keep its
 * elements in place while more are appended.
 */
#include "tic/tag_forward.h"

#include <string>

#include "core/log.h"
#include "core/wild_match.h"
#include "tic/log_text.h"
#include "tic/place_in_area.h"

namespace zam {
namespace {

// The first mask of `rule` matching `file_name`; masks are kept in the
// reverse order of the statement.
bool RuleMatches(const TagFwdRec& rule, std::string_view file_name) {
  // The result depends only on whether some mask matches; a rule with no masks matches nothing.
  for (auto it = rule.file_masks.rbegin(); it != rule.file_masks.rend(); ++it) {
    if (WildMatch(*it, file_name)) return true;
  }
  return false;
}

}  // namespace

TagForwardResult TagForward(TossContext& ctx, TicFile* tic,
                            const NewFileRec& rec, std::string_view file_path,
                            std::string_view source_dir,
                            std::vector<PendingTagForward>* pending,
                            TicStatus* failed_status) {
  for (const TagFwdRec& rule : ctx.config.tag_fwds) {
    if (!EqualsNoCase(rule.source_tag, rec.area_tag)) continue;
    if (!RuleMatches(rule, rec.file_name)) continue;
    // Only the log gets this text; the lookup and the record use the tag itself.
    const std::string shown_tag = LogText(rule.destination_tag);
    LogScreen(":Forwarding to Area %s\n", shown_tag.c_str());
    NewFileRec& copy = ctx.new_files.emplace_back(rec);
    copy.area_tag = rule.destination_tag;
    copy.status = TicStatus::kAccepted;
    // Drops the flags that came with rec, so a passthru source does not mark a copy bound for an
    // ordinary area.
    copy.flags = 0;
    const FileAreaRec* area =
        ctx.config.file_areas.FindArea(rule.destination_tag);
    if (area == nullptr) {
      copy.status = TicStatus::kMissingForwardArea;
      LogScreen("!Error: %s %s\n", TicStatusText(copy.status),
                shown_tag.c_str());
      LogScreen(":End of Forward\n");
      continue;
    }
    if ((area->flags & kAreaPassthru) != 0) copy.flags |= kNewFilePassthru;
    if (!source_dir.empty() && EqualsNoCase(area->path, source_dir)) {
      // The file arrives in this directory with its own area.
      pending->push_back(PendingTagForward{area, &copy});
      LogScreen(":End of Forward\n");
      continue;
    }
    const uint8_t mode = source_dir.empty() ? kPlaceStay : kPlaceCopy;
    switch (PlaceInArea(ctx, *area, tic, &copy, file_path, mode)) {
      case PlaceResult::kPlaced:
        break;
      // Later rules are not tried after a failure, and the records appended so far stay in the
      // list.
      case PlaceResult::kFailed:
        *failed_status = copy.status;
        return TagForwardResult::kFailed;
      case PlaceResult::kNoOutbound:
        return TagForwardResult::kNoOutbound;
    }
    LogScreen(":End of Forward\n");
  }
  return TagForwardResult::kDone;
}

void SameDirectoryTagForwards(TossContext& ctx, const NewFileRec& rec,
                              std::string_view dir,
                              std::vector<PendingTagForward>* pending) {
  for (const TagFwdRec& rule : ctx.config.tag_fwds) {
    if (!EqualsNoCase(rule.source_tag, rec.area_tag)) continue;
    if (!RuleMatches(rule, rec.file_name)) continue;
    const FileAreaRec* area =
        ctx.config.file_areas.FindArea(rule.destination_tag);
    // Tested before a record is appended, so a rule skipped here, undefined destination included,
    // leaves neither record nor log line.
    if (area == nullptr || !EqualsNoCase(area->path, dir)) continue;
    LogScreen(":Forwarding to Area %s\n",
              LogText(rule.destination_tag).c_str());
    NewFileRec& copy = ctx.new_files.emplace_back(rec);
    copy.area_tag = rule.destination_tag;
    copy.status = TicStatus::kAccepted;
    copy.flags = (area->flags & kAreaPassthru) != 0 ? kNewFilePassthru : 0;
    pending->push_back(PendingTagForward{area, &copy});
    LogScreen(":End of Forward\n");
  }
}

TagForwardResult FinishTagForward(
    TossContext& ctx, TicFile* tic, std::string_view placed_path,
    const std::vector<PendingTagForward>& pending) {
  for (const PendingTagForward& p : pending) {
    switch (
        PlaceInArea(ctx, *p.area, tic, p.rec, placed_path, kPlaceForwardOnly)) {
      case PlaceResult::kPlaced:
      case PlaceResult::kFailed:  // logged by the forwarding; file stays
        break;
      // Ends the loop at once, leaving the remaining queued copies unforwarded.
      case PlaceResult::kNoOutbound:
        return TagForwardResult::kNoOutbound;
    }
  }
  return TagForwardResult::kDone;
}

}  // namespace zam
