// files.bbs, the description list of a file area directory: one entry per
// file, and the only way the program reads or changes such a list.
//
// An entry line starts with the file name in the first column; behind it,
// separated by blanks: the size and date columns (only in a list with a
// date style), flags words starting with "/" ("t" and "b"), and the first
// description line. With MultiLineDesc, continuation lines follow the entry
// line (see ContinuationStyle). Every other line (empty, starting with a
// blank or tab, or starting with a lone "-") is no entry and is never
// changed.
//
// Rewrites keep every line they do not remove byte for byte, its line end
// (CR LF or LF, or none on a last line) included, and replace the list in
// one step (FileReplacer, temporary ".$$$"): another program reading the
// list sees the old or the new one, never none. Appended lines end with
// CR LF, or with LF when the list's last line ends with LF alone, so that a
// list keeps its style; a list whose last line has no line end gets one
// before the new entry (unless, in the run finishing a killed placement,
// that line is the start of the very entry: see CompleteCutEntry).
//
// Every open retries kRetriesFilesBbs times, one second apart, while
// another program holds the list.
#ifndef ZAM_FILEBASE_FILES_BBS_H_
#define ZAM_FILEBASE_FILES_BBS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filebase/files_bbs_date.h"

namespace zam {

class File;
class FileReplacer;
struct FileInfo;
class FilesBbsIndex;
class LineReader;

// The MultiLineDesc setting: how continuation lines of a description look.
// Written: `indent` blanks (at most 78), then, when `marker` is not a
// blank, the marker and one blank, then the text. Read: with a marker, a
// line whose first non-blank character is the marker (and which is
// indented, unless `indent` is 0); without one, a line indented by at least
// `indent` columns (its text starts at that column) or a line of blanks.
struct ContinuationStyle {
  int indent = -1;    // negative: descriptions are one line
  char marker = ' ';  // ' ': no marker

  bool enabled() const { return indent >= 0; }
};

// FilesBbsEntry::flags bits.
enum EntryFlags : uint16_t {
  kEntryParsed = 0x01,  // set for every entry read
  kEntryFlagT = 0x10,   // a flags word held "t"
  kEntryFlagB = 0x20,   // a flags word held "b"
};

// One entry as read.
struct FilesBbsEntry {
  std::string name;         // NextEntry only
  std::string description;  // lines joined by LF; see FilesBbsOptions
  uint16_t flags = 0;       // EntryFlags
  int64_t date = 0;         // date column (local midnight); 0: none
  int64_t size = -1;        // size column; -1 without date style
};

struct FilesBbsOptions {
  ContinuationStyle continuation;
  // kNone except in the Maximus file base build.
  DateStyle date_style = DateStyle::kNone;
  // Longest name NextEntry returns is name_size - 1 characters; 0: no
  // limit.
  size_t name_size = 0;
  // A description is returned, cut to desc_size - 1 characters, only when
  // desc_size is 3 or more.
  size_t desc_size = 0;
  // Lines are parsed up to line_size - 1 characters (they are still copied
  // whole); appended lines are cut to line_size - 2 characters.
  size_t line_size = 1024;
  // The run's index of the lists (not owned; outlives the FilesBbs), or
  // none: FindEntry then answers from it for a name the list does not
  // hold, AppendEntry keeps it current, rewrites drop the list from it.
  FilesBbsIndex* index = nullptr;
};

enum class FilesBbsStatus {
  kOk = 0,
  kNoList,  // the list does not exist (nothing was created)
  kError,   // an open failed after its retries, or a read or write failed
};

struct FindEntryResult {
  FilesBbsStatus status = FilesBbsStatus::kOk;
  bool name_found = false;
  bool replaced_found = false;  // false too when no replaced name was given
};

enum class AppendResult {
  kOk = 0,
  kCannotOpen,
  kWriteFailed,
};

// What CompleteCutEntry found at the end of the list.
enum class CutEntry {
  kNone,       // no cut copy of the entry
  kCompleted,  // a cut copy, whose rest was written behind it
};

enum class NextEntryResult {
  kEntry = 0,  // *entry holds the next entry
  kEnd,        // no more entries
  kError,      // the list is missing or cannot be read
};

class FilesBbs {
 public:
  // `path`: the list, or its directory (ending in a separator or a drive's
  // ':'), which then names "Files.Bbs" in it.
  FilesBbs(std::string_view path, const FilesBbsOptions& options);
  ~FilesBbs();
  FilesBbs(const FilesBbs&) = delete;
  FilesBbs& operator=(const FilesBbs&) = delete;

  // Looks for the entry of `name` (without regard to case). The last entry
  // of the name found fills *found (when given). With `remove` the entries
  // of `name` are deleted from the list; the entries of a non-empty
  // `replaced` (a replaced name equal to `name` counts as empty) are always
  // deleted. The list is rewritten only when an entry is deleted; an empty
  // `name` matches nothing.
  [[nodiscard]] FindEntryResult FindEntry(std::string_view name, bool remove,
                                          std::string_view replaced,
                                          FilesBbsEntry* found = nullptr);

  // Appends the entry of `name`: the name padded with blanks to 13
  // columns (at least one blank), the size ("%7lu ") and date columns when
  // the list has a date style, a flags word for kEntryFlagT/kEntryFlagB,
  // `desc_start` unchanged, and the first line of `description`; its
  // further lines (after each LF) become continuation lines, or are joined
  // with blanks when MultiLineDesc is off. Control characters other than
  // LF become blanks. Creates the list when it is missing.
  [[nodiscard]] AppendResult AppendEntry(std::string_view name,
                                         std::string_view description,
                                         uint16_t flags,
                                         std::string_view desc_start,
                                         int64_t date = 0, uint32_t size = 0);

  // AppendEntry for the run that finishes a placement a killed run left:
  // that run may have been killed inside its write of this very entry, so
  // that the list ends with the entry's first bytes. When the list ends
  // with a non-empty proper start of the entry AppendEntry would write now
  // (line ends included), and that start begins a line, only the rest of
  // the entry is written behind it (*cut kCompleted): the cut copy becomes
  // the entry instead of staying as a stray line, and no byte of the list
  // changes. Otherwise, with `append` the entry is appended as AppendEntry
  // does; without (the list holds an entry of the name already) the list
  // is left as it is, and a missing one is not created. Results as for
  // AppendEntry; kOk also when nothing needed writing.
  //
  // Not for a first placement: an unterminated last line that merely
  // starts like the entry is the sysop's own.
  [[nodiscard]] AppendResult CompleteCutEntry(std::string_view name,
                                              std::string_view description,
                                              uint16_t flags,
                                              std::string_view desc_start,
                                              bool append, CutEntry* cut);

  // Deletes, in one rewrite of the list, the entries (with their
  // continuation lines) of every name `selected` accepts; the names of the
  // entries deleted go to *removed (when given), as the list wrote them.
  // The list is rewritten only when an entry is deleted. kNoList when the
  // list does not exist.
  [[nodiscard]] FilesBbsStatus RemoveEntries(
      const std::function<bool(std::string_view name)>& selected,
      std::vector<std::string>* removed = nullptr);

  // The next entry from the top of the list (at the first call or with
  // `restart`), skipping lines that are no entries. A name may be quoted
  // ("a b.zip"). Never changes the list.
  [[nodiscard]] NextEntryResult NextEntry(FilesBbsEntry* entry,
                                          bool restart = false);

  const std::string& path() const { return path_; }

 private:
  // One physical line: its text and its line end ("", "\n" or "\r\n").
  struct Line {
    std::string text;
    std::string_view end;
  };
  class Output;

  // What the list open as `file` is now (for the index).
  bool ListInfo(File* file, FileInfo* info) const;
  FilesBbsStatus OpenReader();
  void CloseReader();
  bool ReadLine(Line* line);
  // The entry fields of the text behind the name. `first_line` and its
  // continuation lines go to `out` when given.
  void ParseEntry(const Line& first_line, std::string_view rest,
                  FilesBbsEntry* entry, Output* out);
  bool Continuation(std::string_view line, std::string_view* text) const;
  // One pass of FindEntry; false on a read or write error.
  bool Scan(std::string_view name, bool remove, std::string_view replaced,
            FilesBbsEntry* found, Output* out, FindEntryResult* result);
  // Takes the list's lock (held in *lock from the read to the rename, so
  // that an entry another program appends meanwhile is not lost) and
  // starts the temporary of `replacer` in *temp, retrying while shared.
  // kNoList when there is no list.
  FilesBbsStatus BeginRewrite(std::unique_ptr<File>* lock,
                              FileReplacer* replacer, File** temp);
  FilesBbsStatus WriteWithout(std::string_view name, bool remove,
                              std::string_view replaced, FilesBbsEntry* found,
                              FindEntryResult* result);
  std::string_view ParseView(const std::string& text) const;
  // The lines of an entry as AppendEntry lays them out, each ending in
  // `eol`.
  std::string EntryLines(std::string_view name, std::string_view description,
                         uint16_t flags, std::string_view desc_start,
                         int64_t date, uint32_t size,
                         std::string_view eol) const;
  enum class CutCopyRule { kAppend, kCompleteElseAppend, kCompleteOnly };
  AppendResult WriteEntry(std::string_view name, std::string_view description,
                          uint16_t flags, std::string_view desc_start,
                          int64_t date, uint32_t size, CutCopyRule rule,
                          CutEntry* cut);

  std::string path_;
  FilesBbsOptions options_;
  std::unique_ptr<LineReader> reader_;
  // The line that ended a multi-line entry, read again by the next step.
  std::optional<Line> pushed_back_;
};

}  // namespace zam

#endif  // ZAM_FILEBASE_FILES_BBS_H_
