// The Maximus file base update: at the end of a run that copied or moved
// files, every Maximus file area whose download directory changed is
// compiled again from its files.bbs (".DAT", ".DMP" and ".IDX" named after
// the area's file list), and the new entries are merged into the system's
// "MaxFiles.Idx" and "Unifiles.Idx".
//
// Every file is rewritten through a temporary and swapped in whole, so a
// caller of the BBS never meets a half-written index, and a file base that
// cannot be written stays as it was. The directories of an update are noted
// in "FileBase.Pnd" beside "MaxFiles.Idx" until it has ended well, so that
// an update killed or failed half-way (an area's ".DAT" swapped in, its
// ".IDX" or the system indexes not yet) is done again by the next one.
#ifndef ZAM_FILEBASE_MAX_FILE_BASE_H_
#define ZAM_FILEBASE_MAX_FILE_BASE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filebase/files_bbs.h"
#include "filebase/max_file_index.h"
#include "filebase/max_prm.h"

namespace zam {

// The note of an update that has not ended, beside "MaxFiles.Idx".
inline constexpr char kFileBasePending[] = "FileBase.Pnd";

// UpdateFileBase mode bits.
enum FileBaseMode : unsigned {
  // Only areas whose download directory was noted are rebuilt; the system
  // indexes keep the entries of every other area.
  kFileBaseIncremental = 0x01,
  // Areas that name no list type check their files on disk (else the list
  // is trusted).
  kFileBaseCheckByDefault = 0x08,
};

// FileBaseUpdater option bits.
enum FileBaseOptions : uint16_t {
  kUniqueDmpLine = 0x01,  // descriptions stored as one line
};

// Where the file base lives, as Max.Prm gives it.
struct FileBaseLocation {
  std::string area_data;      // the file area data
  std::string max_files_idx;  // "MaxFiles.Idx"
  std::string unifiles_idx;   // "Unifiles.Idx"
  // Relative download directories and list paths are taken from here.
  std::string system_path;
  MaxLayout layout = MaxLayout::kDos;
};
FileBaseLocation FileBaseLocationOf(const MaxPrmFile& prm);

class FileBaseUpdater {
 public:
  FileBaseUpdater(ContinuationStyle continuation, uint16_t options);

  // Notes a directory whose files changed (the copy and move of files
  // call it while an updater exists).
  void NoteChangedDirectory(std::string_view dir);
  const std::vector<std::string>& changed_directories() const {
    return changed_;
  }

  enum class Result { kOk, kFailed };
  // Compiles the areas (all of them, or with kFileBaseIncremental the
  // changed ones) and writes the system indexes. kFailed when the area data
  // is missing or bad, an area could not be written (its old files and its
  // old index entries stay), or, in the incremental mode, "MaxFiles.Idx"
  // cannot be read (then neither system index is written). An area whose
  // directories do not exist is left out without failing; one whose
  // files.bbs is missing is compiled empty.
  [[nodiscard]] Result Update(const FileBaseLocation& where, unsigned mode);

  // Areas compiled by the last Update(), by number.
  const std::vector<uint16_t>& rebuilt_areas() const { return rebuilt_; }

 private:
  struct Area;
  // Compiles one area into collected_; false when it failed.
  bool BuildArea(const FileBaseLocation& where, const Area& area);

  std::vector<std::string> changed_;
  ContinuationStyle continuation_;
  uint16_t options_;
  std::vector<MaxIndexEntry> collected_;
  std::vector<uint16_t> rebuilt_;
};

}  // namespace zam

#endif  // ZAM_FILEBASE_MAX_FILE_BASE_H_
