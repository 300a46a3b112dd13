#include "filebase/max_file_base.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "core/file_ops.h"
#include "core/file_replacer.h"
#include "core/log.h"
#include "core/path.h"
#include "core/wild_match.h"
#include "filebase/max_area_data.h"
#include "filebase/max_file_record.h"
#include "platform/host.h"

namespace zam {

namespace {

constexpr size_t kNameSize = 260;
constexpr size_t kDescSize = 2048;
constexpr size_t kLineSize = 1024;
constexpr size_t kMaxDirectory = 259;

// The list name an area without one uses. The Unix port names its files in
// lower case; DOS does not care.
const char* DefaultListName(MaxLayout layout) {
  return layout == MaxLayout::kUnix ? "files.bbs" : "FILES.BBS";
}

// The area file `ext` (".DAT") beside `list_path`, in lower case when the
// list's name on disk is, as the BBS on a case-sensitive system looks for
// it.
std::string AreaFile(std::string_view list_path, std::string_view ext) {
  const std::string on_disk = CurrentHost().HostPath(list_path);
  const std::string_view name = FileNamePart(on_disk);
  const bool lower = std::none_of(name.begin(), name.end(),
                                  [](char c) { return c >= 'A' && c <= 'Z'; });
  std::string e(ext);
  if (lower) {
    for (char& c : e) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return std::string(DirectoryPart(list_path)) + ChangeExtension(name, e);
}

bool IsAbsolute(std::string_view path) {
  return (!path.empty() && IsPathSeparator(path[0])) ||
         (path.size() >= 2 && path[1] == ':');
}

// Maximus takes relative paths from its system directory.
std::string Resolve(std::string_view system_path, std::string_view path) {
  if (IsAbsolute(path) || system_path.empty()) return std::string(path);
  return JoinPath(system_path, path);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToUpperAscii(c);
  return out;
}

[[nodiscard]] std::optional<std::string> ReadWhole(std::string_view path,
                                                   int retries) {
  OpenOptions options;
  options.share = Share::kDenyWrite;
  std::unique_ptr<File> file = OpenSharedRetry(path, options, retries);
  if (!file) return std::nullopt;
  uint64_t size = 0;
  std::string data;
  if (file->Size(&size) != IoError::kOk ||
      ReadAt(file.get(), 0, static_cast<size_t>(size), &data) != IoError::kOk ||
      data.size() != size) {
    return std::nullopt;
  }
  return data;
}

// A file written to a temporary that is swapped in by Commit().
class PendingFile {
 public:
  PendingFile(std::string_view target, std::string_view temp_extension)
      : replacer_(target, temp_extension) {}

  [[nodiscard]] bool Write(std::string_view data) {
    File* file = replacer_.Begin();
    return file != nullptr &&
           file->Write(data.data(), data.size()) == IoError::kOk;
  }
  // Retries the swap while another program holds the target.
  [[nodiscard]] bool Commit() {
    IoError e = replacer_.Commit();
    for (int retry = 0;
         retry < kRetriesDefault &&
         (e == IoError::kSharingViolation || e == IoError::kAccessDenied);
         ++retry) {
      CurrentHost().SleepSeconds(1);
      e = replacer_.Commit();
    }
    return e == IoError::kOk;
  }

 private:
  FileReplacer replacer_;
};

// Writes all files or none of them when a temporary cannot be written.
[[nodiscard]] bool WriteFiles(
    const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<std::unique_ptr<PendingFile>> pending;
  for (const auto& [path, data] : files) {
    // Each file of a set has its own temporary name: ".DAT" -> ".DA$".
    const std::string_view name = FileNamePart(path);
    const size_t dot = name.rfind('.');
    std::string temp_ext = ".$$$";
    if (dot != std::string_view::npos && dot + 3 <= name.size()) {
      temp_ext.assign(name.substr(dot, 3));
      temp_ext.push_back('$');
    }
    pending.push_back(std::make_unique<PendingFile>(path, temp_ext));
    if (!pending.back()->Write(data)) return false;
  }
  bool ok = true;
  for (auto& p : pending) ok = p->Commit() && ok;
  return ok;
}

// The directories of an update that has not ended yet, one a line, beside
// "MaxFiles.Idx". Written before the first area file is swapped and removed
// when the update has ended well: an update killed or failed half-way is
// done again by the next one, which would otherwise rebuild none of its
// areas (their directories are not noted again until new files arrive).
std::string PendingPath(const FileBaseLocation& where) {
  return std::string(DirectoryPart(where.max_files_idx)) + kFileBasePending;
}

void ReadPending(const std::string& path, std::vector<std::string>* dirs) {
  std::optional<std::string> text = ReadWhole(path, kRetriesDefault);
  if (!text) return;
  std::string_view rest(*text);
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) dirs->emplace_back(line);
  }
}

[[nodiscard]] bool WritePending(const std::string& path,
                                const std::vector<std::string>& dirs) {
  std::string text;
  for (const std::string& dir : dirs) text += dir + "\r\n";
  PendingFile file(path, ".PN$");
  return file.Write(text) && file.Commit();
}

// A download directory listing, searched without regard to case.
class DirectoryListing {
 public:
  explicit DirectoryListing(std::string_view dir) {
    std::vector<DirEntry> entries;
    if (CurrentHost().ListDirectory(dir, &entries) != IoError::kOk) return;
    for (DirEntry& e : entries) {
      if (e.info.is_directory) continue;
      files_.emplace_back(Upper(e.name), e.info);
    }
    std::sort(files_.begin(), files_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  const FileInfo* Find(std::string_view name) const {
    const std::string key = Upper(name);
    auto it = std::lower_bound(
        files_.begin(), files_.end(), key,
        [](const auto& a, const std::string& k) { return a.first < k; });
    return it != files_.end() && it->first == key ? &it->second : nullptr;
  }

 private:
  std::vector<std::pair<std::string, FileInfo>> files_;
};

}  // namespace

struct FileBaseUpdater::Area {
  const MaxAreaRecord* record;
  std::string download;   // resolved
  std::string list_path;  // resolved
  uint16_t list_type;     // kAreaCheckFiles, kAreaTrustList or kAreaDateList
  bool write_files;
};

FileBaseLocation FileBaseLocationOf(const MaxPrmFile& prm) {
  FileBaseLocation where;
  where.area_data = prm.file_area_path();
  where.max_files_idx = prm.MaxFilesIdxPath();
  where.unifiles_idx = prm.UnifilesIdxPath();
  where.system_path = prm.system_path();
  where.layout = prm.layout();
  return where;
}

FileBaseUpdater::FileBaseUpdater(ContinuationStyle continuation,
                                 uint16_t options)
    : continuation_(continuation), options_(options) {}

void FileBaseUpdater::NoteChangedDirectory(std::string_view dir) {
  changed_.emplace_back(dir);
}

FileBaseUpdater::Result FileBaseUpdater::Update(const FileBaseLocation& where,
                                                unsigned mode) {
  collected_.clear();
  rebuilt_.clear();
  const bool incremental = (mode & kFileBaseIncremental) != 0;
  const std::string pending = PendingPath(where);
  std::vector<std::string> changed = changed_;
  if (incremental) {
    ReadPending(pending, &changed);
    // Without the note a kill would go unnoticed; the update itself can
    // still be made.
    if (!changed.empty()) (void)WritePending(pending, changed);
  }
  std::optional<std::string> data =
      ReadWhole(where.area_data, kRetriesMaxAreaData);
  if (!data) return Result::kFailed;
  std::vector<MaxAreaRecord> records;
  if (ParseMaxAreaData(*data, where.layout, &records) !=
      MaxAreaDataResult::kOk) {
    return Result::kFailed;
  }
  bool failed = false;
  for (const MaxAreaRecord& record : records) {
    if (!record.is_area() || (record.flags & kAreaNoIndex) != 0) continue;
    Area area{&record, Resolve(where.system_path, record.download), "", 0,
              false};
    if (incremental && std::none_of(changed.begin(), changed.end(),
                                    [&](const std::string& dir) {
                                      return SamePath(dir, area.download);
                                    })) {
      continue;
    }
    if (record.flags & kAreaCheckFiles) {
      area.list_type = kAreaCheckFiles;
    } else if (record.flags & kAreaTrustList) {
      area.list_type = kAreaTrustList;
    } else if (record.flags & kAreaDateList) {
      area.list_type = kAreaDateList;
    } else {
      area.list_type =
          (mode & kFileBaseCheckByDefault) ? kAreaCheckFiles : kAreaTrustList;
    }
    if (area.list_type == kAreaCheckFiles && !DirExists(area.download)) {
      continue;
    }
    area.list_path =
        record.file_list.empty()
            ? JoinPath(area.download, DefaultListName(where.layout))
            : Resolve(where.system_path, record.file_list);
    std::string list_dir(DirectoryPart(area.list_path));
    if (list_dir.empty()) list_dir = ".";
    const int dir_status = FileStatus(list_dir);
    if ((dir_status & kStatusDirectory) == 0) continue;
    area.write_files =
        (dir_status & kStatusWritable) != 0 &&
        !((record.flags & kAreaSlow) && record.file_list.empty());
    if (!BuildArea(where, area)) failed = true;
  }

  std::vector<MaxIndexEntry> all;
  if (incremental) {
    std::optional<std::string> old =
        ReadWhole(where.max_files_idx, kRetriesDefault);
    if (!old) return Result::kFailed;
    std::vector<bool> rebuilt(0x10000, false);
    for (uint16_t n : rebuilt_) rebuilt[n] = true;
    for (const MaxIndexEntry& e : DecodeIndex(*old)) {
      if (!rebuilt[e.area]) all.push_back(e);
    }
  }
  std::vector<MaxIndexEntry> added = collected_;
  SortIndex(&added);
  // The old index is sorted already (unless another program wrote it out
  // of order): a merge instead of a sort of everything.
  if (std::is_sorted(all.begin(), all.end(), IndexLess)) {
    std::vector<MaxIndexEntry> merged;
    merged.reserve(all.size() + added.size());
    std::merge(all.begin(), all.end(), added.begin(), added.end(),
               std::back_inserter(merged), IndexLess);
    all = std::move(merged);
  } else {
    all.insert(all.end(), added.begin(), added.end());
    SortIndex(&all);
  }
  if (!WriteFiles({{where.max_files_idx, EncodeIndex(all)},
                   {where.unifiles_idx, EncodeIndex(UniqueNames(all))}})) {
    failed = true;
  }
  if (failed) return Result::kFailed;
  (void)CurrentHost().Remove(pending);
  // Left by a run killed while it wrote the note.
  (void)CurrentHost().Remove(ChangeExtension(pending, ".PN$"));
  return Result::kOk;
}

bool FileBaseUpdater::BuildArea(const FileBaseLocation& where,
                                const Area& area) {
  const MaxAreaRecord& record = *area.record;
  const size_t first = collected_.size();
  FilesBbsOptions options;
  options.continuation = continuation_;
  options.date_style = area.list_type == kAreaDateList
                           ? DateStyleFromCode(record.date_style)
                           : DateStyle::kNone;
  options.name_size = kNameSize;
  options.desc_size = kDescSize;
  options.line_size = kLineSize;

  std::string records;
  MaxDumpWriter dump;
  if (FileStatus(area.list_path) & kStatusExists) {
    FilesBbs list(area.list_path, options);
    std::unique_ptr<DirectoryListing> listing;
    if (area.list_type == kAreaCheckFiles) {
      listing = std::make_unique<DirectoryListing>(area.download);
    }
    uint16_t number = 0;
    FilesBbsEntry entry;
    for (NextEntryResult r = list.NextEntry(&entry, true);;
         r = list.NextEntry(&entry)) {
      if (r == NextEntryResult::kEnd) break;
      if (r == NextEntryResult::kError) {
        // Half a list would drop the other entries from the BBS: keep the
        // area's old files and old index entries.
        collected_.resize(first);
        return false;
      }
      const size_t split = entry.name.find_last_of("\\/:");
      const std::string dir =
          split == std::string::npos ? "" : entry.name.substr(0, split + 1);
      const std::string name = split == std::string::npos
                                   ? entry.name
                                   : entry.name.substr(split + 1);
      if (dir.size() > kMaxDirectory) continue;
      // "-------- DOS utilities ----": a heading, which the BBS shows as
      // text; as a record it would be a missing file of that name.
      if (entry.name[0] == '-') continue;

      MaxFileRecord rec;
      rec.name = name;
      rec.flags = static_cast<uint16_t>(
          kFileEntry | (entry.flags & (kFileFreeTime | kFileFreeBytes)));
      // A free area makes every file in it free, as the BBS's own compiler
      // marks them.
      if (record.flags & kAreaFreeTime) rec.flags |= kFileFreeTime;
      if (record.flags & kAreaFreeBytes) rec.flags |= kFileFreeBytes;
      int64_t time = 0;
      if (area.list_type == kAreaCheckFiles) {
        FileInfo info;
        bool found = false;
        if (!dir.empty()) {
          found = CurrentHost().Stat(Resolve(where.system_path, dir) + name,
                                     &info) == IoError::kOk &&
                  !info.is_directory;
        } else if (const FileInfo* f = listing->Find(name)) {
          info = *f;
          found = true;
        }
        if (found) {
          rec.size = static_cast<uint32_t>(info.size);
          time = info.mtime;
        } else {
          rec.flags |= kFileMissing;
        }
      } else if (area.list_type == kAreaDateList) {
        rec.size = entry.size < 0 ? 0 : static_cast<uint32_t>(entry.size);
        time = entry.date;
      }
      // No creation time is known here: both stamps are the last write.
      rec.modified = rec.uploaded = MaxStampOf(time);
      if (area.write_files) {
        std::string description = entry.description;
        if (options_ & kUniqueDmpLine) {
          std::replace(description.begin(), description.end(), '\n', ' ');
        }
        rec.description_offset = dump.Add(description);
        if (!dir.empty()) rec.path_offset = dump.Add(dir);
        rec.access_offset = dump.Add(record.access);
        records += EncodeMaxFileRecord(rec, where.layout);
      }
      collected_.push_back(MaxIndexEntry::Make(name, record.number, number));
      ++number;
    }
  }
  rebuilt_.push_back(record.number);
  if (!area.write_files) return true;

  std::vector<MaxIndexEntry> index(collected_.begin() + first,
                                   collected_.end());
  SortIndex(&index);
  // The texts go in first: a run that only added entries at the end of
  // the list leaves the texts of the old records where they were, so the
  // BBS finds them also between the swaps.
  if (!WriteFiles({{AreaFile(area.list_path, ".DMP"), dump.data()},
                   {AreaFile(area.list_path, ".DAT"), records},
                   {AreaFile(area.list_path, ".IDX"), EncodeIndex(index)}})) {
    collected_.resize(first);
    rebuilt_.pop_back();
    return false;
  }
  LogOnly(":Compiled file area %s: %llu files\n", record.name.c_str(),
          static_cast<unsigned long long>(collected_.size() - first));
  return true;
}

}  // namespace zam
