#include "core/file_ops.h"

#include <utility>

#include "core/log.h"
#include "core/path.h"
#include "core/wild_match.h"

namespace zam {
namespace {

constexpr size_t kCopyBlock = 32768;

ChangedDirectoryObserver& Observer() {
  static ChangedDirectoryObserver* observer = new ChangedDirectoryObserver();
  return *observer;
}

bool IsDriveRoot(std::string_view path) {
  return path.size() == 3 && path[1] == ':' && IsPathSeparator(path[2]);
}

// DOS wildcard match for directory listings: '*' any run, '?' one
// character, both with backtracking; a pattern ending in ".*" also takes
// names without extension ("*.*" takes everything).
bool GlobMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t star_p = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' ||
         (pattern[p] != '*' &&
          ToUpperAscii(pattern[p]) == ToUpperAscii(name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star_p = p++;
      star_n = n;
    } else if (star_p != std::string_view::npos) {
      p = star_p + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool DosMatch(std::string_view pattern, std::string_view name) {
  if (GlobMatch(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return GlobMatch(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

std::unique_ptr<File> OpenPlain(std::string_view path, Access access,
                                Disposition disposition, Share share) {
  OpenOptions options;
  options.access = access;
  options.disposition = disposition;
  options.share = share;
  IoError error = IoError::kOk;
  return CurrentHost().Open(path, options, &error);
}

// Sets the time stamp of `path` to now through a handle opened for reading
// and writing without sharing.
bool TouchNow(std::string_view path) {
  std::unique_ptr<File> f = OpenPlain(
      path, Access::kReadWrite, Disposition::kOpenExisting, Share::kDenyAll);
  if (!f) return false;
  bool ok = f->SetModTime(CurrentHost().Now()) == IoError::kOk;
  return f->Close() == IoError::kOk && ok;
}

bool SourceExists(std::string_view source) {
  FileInfo info;
  return CurrentHost().Stat(source, &info) == IoError::kOk &&
         !info.is_directory;
}

// Copies the bytes of `source` to `destination` (created or emptied). The
// destination keeps the source's time stamp when `touch` is 0. A partly
// written destination is removed.
CopyResult CopyBytes(std::string_view source, std::string_view destination,
                     uint8_t touch) {
  Host& host = CurrentHost();
  std::unique_ptr<File> in = OpenPlain(
      source, Access::kRead, Disposition::kOpenExisting, Share::kDenyWrite);
  if (!in) return CopyResult::kError;
  std::unique_ptr<File> out =
      OpenPlain(destination, Access::kWrite, Disposition::kCreateAlways,
                Share::kDenyWrite);
  if (!out) return CopyResult::kError;

  int64_t mtime = 0;
  bool keep_time = false;
  if (touch == 0) {
    FileInfo info;
    keep_time = host.Stat(source, &info) == IoError::kOk;
    mtime = info.mtime;
  }

  auto fail = [&]() {
    out.reset();
    in.reset();
    (void)host.Remove(destination);
    return CopyResult::kError;
  };

  std::string block(kCopyBlock, '\0');
  for (;;) {
    size_t got = 0;
    if (in->Read(block.data(), block.size(), &got) != IoError::kOk) {
      return fail();
    }
    if (got == 0) break;
    if (out->Write(block.data(), got) != IoError::kOk) return fail();
  }
  if (keep_time) (void)out->SetModTime(mtime);
  (void)in->Close();
  // A failed close may have lost buffered data: the copy is not whole.
  if (out->Close() != IoError::kOk) return fail();
  return CopyResult::kDone;
}

// Copies to a temporary beside `destination` and renames it into place, so
// that the name never holds part of a file (a kill or a full disk during
// the copy leaves the temporary, and a file already there stays until the
// copy is whole). The temporary's ".$$$" is refused as a received name.
CopyResult CopyIntoPlace(std::string_view source, std::string_view destination,
                         uint8_t touch) {
  Host& host = CurrentHost();
  const std::string temp = std::string(destination) + ".$$$";
  const CopyResult r = CopyBytes(source, temp, touch);
  if (r != CopyResult::kDone) {
    (void)host.Remove(temp);
    return r;
  }
  if (host.Rename(temp, destination, /*replace=*/true) != IoError::kOk) {
    (void)host.Remove(temp);
    return CopyResult::kError;
  }
  return CopyResult::kDone;
}

}  // namespace

std::unique_ptr<File> OpenSharedRetry(std::string_view path,
                                      const OpenOptions& options, int retries,
                                      IoError* error) {
  Host& host = CurrentHost();
  IoError e = IoError::kOk;
  for (int tries = 0;; ++tries) {
    std::unique_ptr<File> file = host.Open(path, options, &e);
    if (file) {
      if (error) *error = IoError::kOk;
      return file;
    }
    if (e != IoError::kSharingViolation || tries >= retries) break;
    host.SleepSeconds(1);
  }
  if (error) *error = e;
  return nullptr;
}

IoError ReadAt(File* file, uint64_t offset, size_t n, std::string* out) {
  out->resize(n);
  IoError e = file->Seek(offset);
  if (e != IoError::kOk) {
    out->clear();
    return e;
  }
  size_t have = 0;
  while (have < n) {
    size_t got = 0;
    e = file->Read(out->data() + have, n - have, &got);
    if (e != IoError::kOk) {
      out->clear();
      return e;
    }
    if (got == 0) break;
    have += got;
  }
  out->resize(have);
  return IoError::kOk;
}

IoError WriteAt(File* file, uint64_t offset, std::string_view data) {
  IoError e = file->Seek(offset);
  if (e != IoError::kOk) return e;
  return file->Write(data.data(), data.size());
}

bool DeleteRetry(std::string_view path, int retries) {
  Host& host = CurrentHost();
  for (int tries = 0;; ++tries) {
    IoError e = host.Remove(path);
    if (e == IoError::kOk) return true;
    // A file that is not there will not appear by waiting.
    if (e == IoError::kNotFound || tries >= retries) return false;
    host.SleepSeconds(1);
  }
}

int FileStatus(std::string_view path, FileStatusInfo* info) {
  if (path.empty()) return 0;
  bool dir_only = false;
  std::string name(path);
  if (IsPathSeparator(name.back()) && !IsDriveRoot(name) && name.size() > 1) {
    dir_only = true;
    name.pop_back();
  }
  FileInfo fi;
  if (CurrentHost().Stat(name, &fi) != IoError::kOk) return 0;
  if (dir_only && !fi.is_directory) return 0;
  if (info) {
    info->size = static_cast<uint32_t>(fi.size);
    info->mtime = static_cast<uint32_t>(fi.mtime);
  }
  if (fi.is_device) return kStatusDevice;
  int bits = kStatusExists;
  if (fi.is_directory) bits |= kStatusDirectory;
  if (fi.writable) bits |= kStatusWritable;
  return bits;
}

uint64_t FileSize(std::string_view path) {
  FileInfo info;
  if (CurrentHost().Stat(path, &info) != IoError::kOk) return 0;
  return info.size;
}

bool DirExists(std::string_view path) {
  if (path.empty()) return false;
  std::string name = StripBackslash(path);
  FileInfo info;
  return CurrentHost().Stat(name, &info) == IoError::kOk && info.is_directory;
}

MakeDirResult MakeDirPath(std::string_view path) {
  Host& host = CurrentHost();
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':') {
    start = 2;
  } else if (path.size() >= 2 && IsPathSeparator(path[0]) &&
             IsPathSeparator(path[1])) {
    // "\\server\share" cannot be created; its directories can.
    start = path.find_first_of("\\/", 2);
    if (start != std::string_view::npos) {
      start = path.find_first_of("\\/", start + 1);
    }
    if (start == std::string_view::npos) return MakeDirResult::kAllExisted;
  }
  // Mostly called for directories that exist (an area's, for every TIC):
  // one status call then instead of one per component.
  if (DirExists(path)) return MakeDirResult::kAllExisted;
  bool created = false;
  // Each partial path ends before a separator (or at the end of the text);
  // a leading separator makes the root its first partial path.
  for (size_t i = start; i <= path.size(); ++i) {
    bool at_end = i == path.size();
    if (!at_end && !IsPathSeparator(path[i])) continue;
    size_t len = i;
    if (i == start) {
      if (at_end) break;
      len = i + 1;  // the root
    } else if (IsPathSeparator(path[i - 1])) {
      continue;  // an empty component, or the root already handled
    }
    std::string_view partial = path.substr(0, len);
    if (DirExists(partial)) continue;
    IoError e = host.MakeDirectory(partial);
    if (e != IoError::kOk && !(e == IoError::kExists && DirExists(partial))) {
      return MakeDirResult::kFailed;
    }
    created = true;
  }
  return created ? MakeDirResult::kCreated : MakeDirResult::kAllExisted;
}

std::vector<DirEntry> FindFiles(std::string_view dir, std::string_view pattern,
                                bool include_directories) {
  std::vector<DirEntry> result;
  // Only the matching names are asked about: an inbound holds a file for
  // every TIC.
  if (CurrentHost().ListMatching(
          dir, [&](std::string_view name) { return DosMatch(pattern, name); },
          &result) != IoError::kOk) {
    result.clear();
    return result;
  }
  if (!include_directories) {
    std::erase_if(result,
                  [](const DirEntry& e) { return e.info.is_directory; });
  }
  return result;
}

int64_t DosToTime(uint16_t dos_date, uint16_t dos_time) {
  CivilTime c;
  c.year = 1980 + (dos_date >> 9);
  c.month = (dos_date >> 5) & 0x0F;
  c.day = dos_date & 0x1F;
  c.hour = dos_time >> 11;
  c.minute = (dos_time >> 5) & 0x3F;
  c.second = (dos_time & 0x1F) * 2;
  if (c.month < 1) c.month = 1;
  if (c.day < 1) c.day = 1;
  return CurrentHost().FromLocalTime(c);
}

void TimeToDos(int64_t t, uint16_t* dos_date, uint16_t* dos_time) {
  CivilTime c = CurrentHost().LocalTime(t);
  // The DOS form spans 1980 to 2107; times outside are held at its ends.
  if (c.year < 1980) {
    c = CivilTime();
    c.year = 1980;
  } else if (c.year > 2107) {
    c.year = 2107;
    c.month = 12;
    c.day = 31;
    c.hour = 23;
    c.minute = 59;
    c.second = 58;
  }
  *dos_date =
      static_cast<uint16_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
  *dos_time =
      static_cast<uint16_t>((c.hour << 11) | (c.minute << 5) | (c.second / 2));
}

CopyResult CopyFile(std::string_view source, std::string_view destination,
                    uint8_t touch) {
  if (!SourceExists(source)) return CopyResult::kError;
  if (SamePath(source, destination)) {
    if (touch & kTouchWrite) (void)TouchNow(source);
    return CopyResult::kSameFile;
  }
  return CopyIntoPlace(source, destination, touch);
}

CopyResult MoveFile(std::string_view source, std::string_view destination,
                    uint8_t touch) {
  if (!SourceExists(source)) return CopyResult::kError;
  if (SamePath(source, destination)) {
    if (touch != 0) (void)TouchNow(source);
    return CopyResult::kSameFile;
  }
  Host& host = CurrentHost();
  // One-step replace: an existing destination is never gone before the
  // moved file is in its place.
  if (host.Rename(source, destination, /*replace=*/true) == IoError::kOk) {
    if (touch != 0 && !TouchNow(destination)) return CopyResult::kTouchFailed;
    return CopyResult::kDone;
  }
  // The rename failed, typically across drives: copy, then remove the
  // source.
  CopyResult r = CopyIntoPlace(source, destination, touch);
  if (r != CopyResult::kDone) return r;
  if (host.Remove(source) != IoError::kOk) {
    return CopyResult::kDeleteSourceFailed;
  }
  return CopyResult::kDone;
}

void SetChangedDirectoryObserver(ChangedDirectoryObserver observer) {
  Observer() = std::move(observer);
}

bool CopyOrMoveFile(std::string_view source, std::string_view dest_dir,
                    bool move, uint8_t touch) {
  std::string destination = JoinPath(dest_dir, FileNamePart(source));
  if (Observer()) {
    Observer()(dest_dir);
    if (move) {
      std::string_view source_dir = DirectoryPart(source);
      if (!source_dir.empty()) {
        Observer()(source_dir);
      } else {
        std::string full = FullPath(source);
        Observer()(DirectoryPart(full));
      }
    }
  }
  std::string src(source);
  LogScreen("+%s %s to %s\n", move ? "Moving" : "Copying", src.c_str(),
            destination.c_str());
  CopyResult r = move ? MoveFile(source, destination, touch)
                      : CopyFile(source, destination, touch);
  std::string dir(dest_dir);
  switch (r) {
    case CopyResult::kDone:
      return true;
    case CopyResult::kTouchFailed:
      LogScreen("!Warning: can't touch destination !\n");
      return true;
    case CopyResult::kDeleteSourceFailed:
      LogScreen("!Warning: can't delete source !\n");
      return true;
    case CopyResult::kSameFile:
      LogScreen(":%s already in %s !\n", src.c_str(), dir.c_str());
      return true;
    case CopyResult::kError:
      break;
  }
  LogScreen("!Error in the copy process !\n");
  return false;
}

}  // namespace zam
