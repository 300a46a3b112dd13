// The files of the passthru areas that a cleaning may delete: collected
// before the outbound is scanned, kept when a flow file (or a queued
// attach) still lists them or when they are younger than their area's
// keeping time, and the rest deleted with their files.bbs entries.
//
// While a directory is collected it holds the marker "ZAM.FLG", so that a
// directory shared by several passthru areas is collected once, under the
// first of them. The markers of all passthru areas are removed when the
// collection ends; one left by an interrupted run makes the next
// collection skip that directory once.
#ifndef ZAM_OUTBOUND_PASSTHRU_SET_H_
#define ZAM_OUTBOUND_PASSTHRU_SET_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/file_area.h"
#include "core/exit_code.h"
#include "filebase/files_bbs.h"

namespace zam {

// The marker's name.
inline constexpr char kPassthruMarker[] = "ZAM.FLG";

class PassthruSet {
 public:
  PassthruSet() = default;
  PassthruSet(PassthruSet&&) = default;
  PassthruSet& operator=(PassthruSet&&) = default;

  // Collects every file (not files.bbs or any other "FILES.*", not the
  // marker) of the passthru areas of `areas`, in table order. A file whose
  // last write is less than the area's days before `now` is kept; a date
  // after `now` counts as `now`.
  //
  // A passthru directory that is also the directory of an area that is not
  // passthru, or one of `kept_dirs` (the inbound, the hold directory), holds
  // files that must stay: it is not collected, and "!%s is not only a
  // PassThru directory: not cleaned" is logged.
  //
  // Stop(kPassthruMarker) after "!Cannot create %s" when a marker cannot
  // be made (a directory that does not exist); the markers made so far are
  // removed first.
  [[nodiscard]] RunStatus Collect(const FileAreaTable& areas,
                                  const std::vector<std::string>& kept_dirs,
                                  int64_t now);

  // For a file listed in a flow file or queued for a busy destination:
  // true when `path` names a collected file (same name, same directory,
  // without regard to case; a path without a directory names one in the
  // current directory), which is then kept.
  bool MarkPending(std::string_view path);

  // Keeps every collected file: the cleaning cannot know what the outbound
  // still lists.
  void KeepAll();

  // Deletes every file not kept, logging " Deleting PassThru File", and
  // removes the entries of those deleted from their area's files.bbs (one
  // rewrite per directory). Files that cannot be deleted are logged ("!Error:
  // cannot delete"), as are deleted files without entry ("+Warning: cannot
  // delete description") and lists that cannot be rewritten ("!Error
  // deleting description"). Deletes nothing but collected files.
  void Clean(const ContinuationStyle& style);

  size_t size() const { return files_.size(); }
  // Collected files not kept (so far).
  size_t CountToDelete() const;

 private:
  struct Directory {
    std::string path;       // the area's directory as configured
    std::string full_path;  // FullPath(path)
    std::string host_path;  // the host's form, as flow files list it
  };
  struct Candidate {
    uint32_t directory = 0;  // index into directories_
    bool keep = false;
    std::string name;
  };

  bool SameDirectory(std::string_view dir, const Directory& d) const;

  std::vector<Directory> directories_;
  std::vector<Candidate> files_;  // sorted by name without regard to case
};

}  // namespace zam

#endif  // ZAM_OUTBOUND_PASSTHRU_SET_H_
