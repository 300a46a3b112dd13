// The files.bbs operations the rest of the program calls: each builds its
// own FilesBbs on an area directory for one job. The MultiLineDesc setting
// comes in as a ContinuationStyle.
#ifndef ZAM_FILEBASE_FILES_BBS_OPS_H_
#define ZAM_FILEBASE_FILES_BBS_OPS_H_

#include <string>
#include <string_view>

#include "filebase/files_bbs.h"
#include "tic/tic_file.h"

namespace zam {

// The text hatching uses for a file without entry.
inline constexpr char kDescriptionMissing[] = "(Description Missing)";

// The description of `file_path`'s entry in the files.bbs of its directory,
// continuation lines joined with blanks, at most 1023 characters;
// kDescriptionMissing when the list or the entry is missing or cannot be
// read.
std::string ReadDescription(std::string_view file_path,
                            const ContinuationStyle& style);

// When a file is placed into an area: deletes the replaced file
// (`area_dir` + `replaced`), logging "#Deleted %s" or "#Cannot find %s",
// and removes the entries of `replaced` and of `new_name` from the area's
// list, logging "#%s removed from %sfiles.bbs", "#%s not found in
// %sfiles.bbs" or "!Cannot update %sfiles.bbs". Either name may be empty.
// A replaced name that is not a bare file name (CheckTicFileName) is
// ignored with "!Replaces %s ignored: name %s". Failures are only logged.
// `index`: the run's index of the lists, or none (see FilesBbsOptions).
void ReplaceOldEntries(std::string_view area_dir, std::string_view replaced,
                       std::string_view new_name,
                       const ContinuationStyle& style,
                       FilesBbsIndex* index = nullptr);

// Appends the entry of a placed file to the area's list, its description
// built from the TIC: without MultiLineDesc the "Desc" lines joined with
// blanks; with it the "Ldesc" lines when longer than the "Desc" lines (else
// the "Desc" lines) joined with LF, so they become continuation lines. Each
// line loses its keyword and one blank; at most kDescriptionWorkSize - 1
// characters (a line that does not fit is left out). False when the list
// cannot be opened or written; the caller logs "!Error appending
// description".
[[nodiscard]] bool AppendTicDescription(std::string_view area_dir,
                                        std::string_view file_name,
                                        std::string_view desc_start,
                                        const TicFile& tic,
                                        const ContinuationStyle& style,
                                        FilesBbsIndex* index = nullptr);

enum class FinishEntryResult {
  kLeft,       // the list holds the entry already; nothing written
  kAppended,   // the entry was appended
  kCompleted,  // a copy of it cut short at the list's end was completed
  kFailed,     // the list could not be opened or written
};

// The entry step of a placement a killed run left (the file is in the
// area, its TIC still in the inbound): the entry AppendTicDescription
// would append, written by FilesBbs::CompleteCutEntry, so that a copy of
// it the killed run's write left cut short at the list's end is completed
// rather than left as a stray line. `entry_found`: the list holds an entry
// of the name; it is then only completed when cut short. The caller logs
// "!Error appending description" for kFailed.
[[nodiscard]] FinishEntryResult FinishTicDescription(
    std::string_view area_dir, std::string_view file_name,
    std::string_view desc_start, const TicFile& tic,
    const ContinuationStyle& style, bool entry_found,
    FilesBbsIndex* index = nullptr);

enum class DeleteEntryResult {
  kDone = 0,          // file deleted and entry removed
  kCannotDelete = 1,  // the file could not be deleted; nothing else done
  kNoEntry = 2,       // file deleted, the list has no entry of it
  kListFailed = -1,   // file deleted, the list is missing or not rewritten
};

// Deletes `area_dir` + `file_name` and then its entry in the area's list.
[[nodiscard]] DeleteEntryResult DeleteFileAndEntry(
    std::string_view area_dir, std::string_view file_name,
    const ContinuationStyle& style);

}  // namespace zam

#endif  // ZAM_FILEBASE_FILES_BBS_OPS_H_
