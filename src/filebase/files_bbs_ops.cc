/*
 * Keeps an area's files and its files.bbs list in step: looks up a description, drops entries of
 * replaced or deleted files, and writes the entry of a newly placed one. List work goes through
 * FilesBbs, with the line style and an optional shared index handed over by OptionsFor, while
 * files are deleted directly. Where both are touched, the file goes first and the list second, so
 * a list error leaves the file already gone. In a placement, ReplaceOldEntries has to run before
 * the new file is in the area, since it deletes the replaced name even when that equals the new
 * one.
 */
#include "filebase/files_bbs_ops.h"

#include <algorithm>

#include "core/file_ops.h"
#include "core/log.h"
#include "core/path.h"
#include "core/wild_match.h"
#include "tic/tic_file_name.h"

namespace zam {

namespace {

constexpr size_t kReadDescriptionSize = 1024;

// A desc_size of 0 is used by the callers here that do not read a description back; only
// ReadDescription passes a size.
FilesBbsOptions OptionsFor(const ContinuationStyle& style, size_t desc_size = 0,
                           FilesBbsIndex* index = nullptr) {
  FilesBbsOptions options;
  options.continuation = style;
  options.desc_size = desc_size;
  options.index = index;
  return options;
}

bool DeleteAreaFile(const std::string& path) {
  return DeleteRetry(path, kRetriesDefault);
}

// The text of a stored TIC line behind its keyword and one blank.
std::string_view TextAfterKeyword(std::string_view line) {
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  const size_t blank = line.find(' ');
  return blank == std::string_view::npos ? std::string_view()
                                         : line.substr(blank + 1);
}

// The description of a placed file's entry, built from its TIC.
std::string TicDescription(const TicFile& tic, const ContinuationStyle& style) {
  const TicLineBuffer* source = &tic.desc_lines;
  char join = ' ';
  if (style.enabled()) {
    join = '\n';
    if (tic.ldesc_lines.size() > tic.desc_lines.size()) {
      source = &tic.ldesc_lines;
    }
  }
  std::string text;
  // Each line costs its length plus one for the join character, the last line included although
  // its join is dropped at the end. With a room of 4095, a line of 4094 characters fits and one of
  // 4095 does not.
  size_t room = kDescriptionWorkSize - 1;
  ForEachTicLine(source->text(), [&](std::string_view line) {
    const std::string_view part = TextAfterKeyword(line);
    // An empty line still adds its join character, which keeps blank lines of the text as empty
    // lines or extra blanks.
    if (part.empty()) {
      if (room > 0) {
        text.push_back(join);
        --room;
      }
    } else if (part.size() + 1 <= room) {
      // A line too long for the room left is dropped; a later, shorter one
      // may still fit.
      text.append(part);
      text.push_back(join);
      room -= part.size() + 1;
    }
  });
  // Takes off only the join after the last line; "Desc a" followed by a bare "Desc" gives "a" and
  // one blank.
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace

std::string ReadDescription(std::string_view file_path,
                            const ContinuationStyle& style) {
  FilesBbs list(DirectoryPart(file_path),
                OptionsFor(style, kReadDescriptionSize));
  FilesBbsEntry entry;
  const FindEntryResult found =
      list.FindEntry(FileNamePart(file_path), false, {}, &entry);
  if (found.status != FilesBbsStatus::kOk || !found.name_found) {
    return kDescriptionMissing;
  }
  // A multi-line description holds line feeds between its lines; they become blanks here so that
  // the caller gets a single line.
  std::replace(entry.description.begin(), entry.description.end(), '\n', ' ');
  return entry.description;
}

void ReplaceOldEntries(std::string_view area_dir, std::string_view replaced,
                       std::string_view new_name,
                       const ContinuationStyle& style, FilesBbsIndex* index) {
  const std::string dir(area_dir);
  if (!replaced.empty()) {
    const FileNameFault fault = CheckTicFileName(replaced);
    if (fault != FileNameFault::kNone) {
      // The name comes from another system; it must not reach a path.
      const std::string name(replaced);
      LogScreen("!Replaces %s ignored: name %s\n", name.c_str(),
                FileNameFaultText(fault));
      // Clearing the name skips both the deletion and the search for its entry, while the entry of
      // new_name is still removed below.
      replaced = std::string_view();
    }
  }
  if (!replaced.empty()) {
    const std::string path = JoinPath(area_dir, replaced);
    if (DeleteAreaFile(path)) {
      LogScreen("#Deleted %s\n", path.c_str());
    } else {
      // A failed delete does not end the work: the stale entry is removed from the list all the
      // same.
      LogScreen("#Cannot find %s\n", path.c_str());
    }
  }
  FilesBbs list(area_dir, OptionsFor(style, 0, index));
  const FindEntryResult result = list.FindEntry(new_name, true, replaced);
  // An area without a list has no entries to remove, so this is no error and nothing is logged.
  if (result.status == FilesBbsStatus::kNoList) return;
  if (result.status != FilesBbsStatus::kOk) {
    LogScreen("!Cannot update %sfiles.bbs\n", dir.c_str());
    return;
  }
  // FindEntry ignores a replaced name equal to the new one.
  if (!replaced.empty() && !EqualsNoCase(replaced, new_name)) {
    const std::string name(replaced);
    if (result.replaced_found) {
      LogScreen("#%s removed from %sfiles.bbs\n", name.c_str(), dir.c_str());
    } else {
      LogScreen("#%s not found in %sfiles.bbs\n", name.c_str(), dir.c_str());
    }
  }
  if (result.name_found) {
    const std::string name(new_name);
    LogScreen("#%s removed from %sfiles.bbs\n", name.c_str(), dir.c_str());
  }
}

bool AppendTicDescription(std::string_view area_dir, std::string_view file_name,
                          std::string_view desc_start, const TicFile& tic,
                          const ContinuationStyle& style,
                          FilesBbsIndex* index) {
  FilesBbs list(area_dir, OptionsFor(style, 0, index));
  return list.AppendEntry(file_name, TicDescription(tic, style), 0,
                          desc_start) == AppendResult::kOk;
}

FinishEntryResult FinishTicDescription(std::string_view area_dir,
                                       std::string_view file_name,
                                       std::string_view desc_start,
                                       const TicFile& tic,
                                       const ContinuationStyle& style,
                                       bool entry_found, FilesBbsIndex* index) {
  FilesBbs list(area_dir, OptionsFor(style, 0, index));
  CutEntry cut = CutEntry::kNone;
  // The negated entry_found tells CompleteCutEntry whether it may append: with an entry already
  // listed, a full append would make a duplicate.
  if (list.CompleteCutEntry(file_name, TicDescription(tic, style), 0,
                            desc_start, !entry_found,
                            &cut) != AppendResult::kOk) {
    return FinishEntryResult::kFailed;
  }
  if (cut == CutEntry::kCompleted) return FinishEntryResult::kCompleted;
  // The write succeeded without completing a cut entry, so entry_found alone tells whether the
  // list was left alone or got a new entry.
  return entry_found ? FinishEntryResult::kLeft : FinishEntryResult::kAppended;
}

DeleteEntryResult DeleteFileAndEntry(std::string_view area_dir,
                                     std::string_view file_name,
                                     const ContinuationStyle& style) {
  // Stopping here keeps the entry of a file that is still in the area.
  if (!DeleteAreaFile(JoinPath(area_dir, file_name))) {
    return DeleteEntryResult::kCannotDelete;
  }
  FilesBbs list(area_dir, OptionsFor(style));
  const FindEntryResult result = list.FindEntry(file_name, true, {});
  // A missing list counts as a failure here, unlike in ReplaceOldEntries, so the caller learns
  // that no entry was removed.
  if (result.status != FilesBbsStatus::kOk) {
    return DeleteEntryResult::kListFailed;
  }
  return result.name_found ? DeleteEntryResult::kDone
                           : DeleteEntryResult::kNoEntry;
}

}  // namespace zam
