/*
 * Lists the files in passthru directories and later deletes those that nobody needs, together with
 * their descriptions. Collect() comes first and fills two vectors, in which each candidate refers
 * to its directory by index and the candidates are sorted by name without regard to case.
 * MarkPending() relies on that order for its binary search; like KeepAll(), it only ever sets the
 * keep flag. Clean() deletes what is still unflagged and empties both vectors.
 */
#include "outbound/passthru_set.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>

#include "core/file_ops.h"
#include "core/log.h"
#include "core/path.h"
#include "core/wild_match.h"
#include "platform/host.h"

namespace zam {

namespace {

// Keeps the description list of a directory from becoming a candidate itself.
bool IsListFile(std::string_view name) {
  return WildMatch("FILES.*", name) || EqualsNoCase(name, "FILES");
}

bool MarkerPresent(const std::string& marker) {
  FileInfo info;
  return CurrentHost().Stat(marker, &info) == IoError::kOk;
}

bool CreateMarker(const std::string& marker) {
  OpenOptions options;
  options.access = Access::kWrite;
  options.disposition = Disposition::kCreateAlways;
  IoError error = IoError::kOk;
  std::unique_ptr<File> file = CurrentHost().Open(marker, options, &error);
  // A failing Close() counts as failure too, since the marker may then not have reached the disk.
  return file != nullptr && file->Close() == IoError::kOk;
}

// The same text for every spelling of one directory (as SamePath()
// compares them).
std::string DirectoryKey(std::string_view dir) {
  // For example, "c:\pass\" and "C:/PASS" both become "C:/PASS".
  std::string key = StripBackslash(FullPath(dir));
  for (char& c : key) c = c == '\\' ? '/' : ToUpperAscii(c);
  return key;
}

// Visits all passthru areas, whether they got a marker or not; a marker that is missing is simply
// passed over.
void RemoveMarkers(const FileAreaTable& areas) {
  for (size_t i = 0; i < areas.size(); ++i) {
    if ((areas[i].flags & kAreaPassthru) == 0) continue;
    (void)CurrentHost().Remove(JoinPath(areas[i].path, kPassthruMarker));
  }
}

}  // namespace

RunStatus PassthruSet::Collect(const FileAreaTable& areas,
                               const std::vector<std::string>& kept_dirs,
                               int64_t now) {
  // The set must be complete before any area is judged, because an ordinary area that shares the
  // directory may come later in the table.
  std::unordered_set<std::string> kept;
  for (const std::string& dir : kept_dirs) kept.insert(DirectoryKey(dir));
  for (size_t i = 0; i < areas.size(); ++i) {
    if ((areas[i].flags & kAreaPassthru) == 0) {
      kept.insert(DirectoryKey(areas[i].path));
    }
  }
  for (size_t i = 0; i < areas.size(); ++i) {
    const FileAreaRec& area = areas[i];
    if ((area.flags & kAreaPassthru) == 0) continue;
    if (kept.count(DirectoryKey(area.path)) != 0) {
      LogScreen("!%s is not only a PassThru directory: not cleaned\n",
                area.path.c_str());
      continue;
    }
    const std::string marker = JoinPath(area.path, kPassthruMarker);
    // Another area has already listed this directory. Skipping it keeps each file from being
    // listed twice, so the days of the first area apply.
    if (MarkerPresent(marker)) continue;

    // Widened before the multiplication so that a large day count cannot overflow.
    const int64_t keep_seconds = static_cast<int64_t>(area.days) * 86400;
    std::vector<DirEntry> entries;
    (void)CurrentHost().ListDirectory(area.path, &entries);
    // The index this directory will have if it is added below. It is added only when a file was
    // found, so no candidate can point past the end.
    const uint32_t index = static_cast<uint32_t>(directories_.size());
    bool any = false;
    for (DirEntry& entry : entries) {
      if (entry.info.is_directory || entry.info.is_device) continue;
      if (IsListFile(entry.name) || EqualsNoCase(entry.name, kPassthruMarker)) {
        continue;
      }
      // A time stamp in the future counts as now. With 2 days the limit is 172800 seconds: a file
      // of that age may go, one a second younger is kept. With 0 days no file is kept for its age.
      const int64_t written = std::min(entry.info.mtime, now);
      files_.push_back(
          {index, now - written < keep_seconds, std::move(entry.name)});
      any = true;
    }
    if (!CreateMarker(marker)) {
      LogScreen("!Cannot create %s\n", marker.c_str());
      // Undoes everything, so that a stopped run leaves neither markers nor half a list to clean.
      RemoveMarkers(areas);
      files_.clear();
      directories_.clear();
      return RunStatus::Stop(ExitCode::kPassthruMarker);
    }
    if (any) {
      directories_.push_back(
          {area.path, FullPath(area.path), CurrentHost().HostPath(area.path)});
    }
  }
  // The markers serve only to spot repeated directories during this scan.
  RemoveMarkers(areas);
  std::stable_sort(files_.begin(), files_.end(),
                   [](const Candidate& a, const Candidate& b) {
                     return CompareNoCase(a.name, b.name) < 0;
                   });
  return RunStatus::Continue();
}

bool PassthruSet::SameDirectory(std::string_view dir,
                                const Directory& d) const {
  // The caller may give the path in either form, as the program spells it or as the host does; an
  // empty host path is not compared.
  return SamePath(dir, d.full_path) ||
         (!d.host_path.empty() && SamePath(dir, d.host_path));
}

// Returns true only if the file was a candidate. One name may occur in several directories, so all
// equal names are tried until the directory fits as well.
bool PassthruSet::MarkPending(std::string_view path) {
  const std::string_view name = FileNamePart(path);
  if (name.empty()) return false;
  std::string dir(DirectoryPart(path));
  if (dir.empty()) dir = CurrentHost().CurrentDirectory();
  auto it = std::lower_bound(files_.begin(), files_.end(), name,
                             [](const Candidate& c, std::string_view n) {
                               return CompareNoCase(c.name, n) < 0;
                             });
  for (; it != files_.end() && EqualsNoCase(it->name, name); ++it) {
    if (SameDirectory(dir, directories_[it->directory])) {
      it->keep = true;
      return true;
    }
  }
  return false;
}

void PassthruSet::KeepAll() {
  for (Candidate& c : files_) c.keep = true;
}

size_t PassthruSet::CountToDelete() const {
  return static_cast<size_t>(
      std::count_if(files_.begin(), files_.end(),
                    [](const Candidate& c) { return !c.keep; }));
}

// Deletes the files first and edits the lists afterwards, so a file that could not be deleted
// keeps its description.
void PassthruSet::Clean(const ContinuationStyle& style) {
  // The deleted names of each directory, for one rewrite of its list.
  std::map<uint32_t, std::vector<const Candidate*>> deleted;
  for (const Candidate& c : files_) {
    if (c.keep) continue;
    const std::string& dir = directories_[c.directory].path;
    LogScreen(" Deleting PassThru File \"%s%s\"\n", dir.c_str(),
              c.name.c_str());
    if (!DeleteRetry(JoinPath(dir, c.name), kRetriesDefault)) {
      LogScreen("!Error: cannot delete \"%s%s\"\n", dir.c_str(),
                c.name.c_str());
      continue;
    }
    deleted[c.directory].push_back(&c);
  }
  for (const auto& [index, names] : deleted) {
    const std::string& dir = directories_[index].path;
    std::vector<std::string> want;
    want.reserve(names.size());
    for (const Candidate* c : names) want.push_back(c->name);
    std::sort(want.begin(), want.end(),
              [](const std::string& a, const std::string& b) {
                return CompareNoCase(a, b) < 0;
              });
    // Binary search needs `want` sorted by the same caseless comparison.
    auto wanted = [&want](std::string_view name) {
      return std::binary_search(want.begin(), want.end(), name,
                                [](std::string_view a, std::string_view b) {
                                  return CompareNoCase(a, b) < 0;
                                });
    };
    FilesBbsOptions options;
    options.continuation = style;
    FilesBbs list(dir, options);
    std::vector<std::string> removed;
    const FilesBbsStatus status = list.RemoveEntries(wanted, &removed);
    std::sort(removed.begin(), removed.end(),
              [](const std::string& a, const std::string& b) {
                return CompareNoCase(a, b) < 0;
              });
    // A failed rewrite is reported for each name of the directory; after a good one, only names
    // that had no entry to remove get a warning.
    for (const Candidate* c : names) {
      if (status != FilesBbsStatus::kOk) {
        LogScreen("!Error deleting description for \"%s%s\"\n", dir.c_str(),
                  c->name.c_str());
      } else if (!std::binary_search(
                     removed.begin(), removed.end(), c->name,
                     [](std::string_view a, std::string_view b) {
                       return CompareNoCase(a, b) < 0;
                     })) {
        LogScreen(
            "+Warning: cannot delete description for \"%s\" in "
            "\"%sfiles.bbs\"\n",
            c->name.c_str(), dir.c_str());
      }
    }
  }
  files_.clear();
  directories_.clear();
}

}  // namespace zam
