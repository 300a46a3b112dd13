#include "platform/case_resolver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/posix_error.h"

namespace zam {

namespace {

char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Keeps so many directories at most; a run touches a few dozen.
constexpr size_t kMaxDirs = 512;

// Trying the case variants of a name instead of rescanning a changed
// directory: for names of at most so many letters (64 variants), in
// directories of at least so many names.
constexpr size_t kMaxProbeLetters = 6;
constexpr uint64_t kMinProbeDirSize = 256;

// stat() of the directory part "" means the current directory.
const char* DirArg(const std::string& dir) {
  return dir.empty() ? "." : dir.c_str();
}

}  // namespace

std::string FoldCase(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = FoldChar(c);
  return out;
}

CaseResolver::Stamp CaseResolver::StampOf(const struct stat& st) {
  Stamp s;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.mtime_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  s.ctime_ns = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  s.size = st.st_size;
  return s;
}

void CaseResolver::Split(const std::string& path, std::string* dir,
                         std::string* name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir->clear();
    *name = path;
  } else if (slash == 0) {
    dir->assign(1, '/');
    name->assign(path, 1);
  } else {
    *dir = path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

std::string CaseResolver::Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out = dir;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

namespace {

// "." and ".." are not names to look up; the root has no parent.
bool IsPlainName(const std::string& path, const std::string& dir,
                 const std::string& name) {
  return !name.empty() && name != "." && name != ".." && dir != path;
}

}  // namespace

CaseResolver::Known CaseResolver::FromKept(const std::string& dir,
                                           std::string_view name,
                                           std::string* stored) {
  auto it = dirs_.find(dir);
  if (it == dirs_.end()) return Known::kUnknown;
  struct stat st;
  if (::stat(DirArg(dir), &st) != 0 || !(StampOf(st) == it->second.stamp)) {
    return Known::kUnknown;
  }
  auto hit = it->second.names.find(FoldCase(name));
  if (hit == it->second.names.end()) return Known::kAbsent;
  // With several variants the name as written may be one of them too, and
  // an exact hit comes first.
  if (hit->second.first != name && hit->second.count > 1) {
    return Known::kUnknown;
  }
  *stored = hit->second.first;
  return Known::kPresent;
}

IoError CaseResolver::FindExisting(const std::string& path, std::string* actual,
                                   struct stat* st) {
  if (::stat(path.c_str(), st) == 0) {
    *actual = path;
    return IoError::kOk;
  }
  if (errno != ENOENT && errno != ENOTDIR) return IoErrorFromErrno(errno);
  std::string dir, name;
  Split(path, &dir, &name);
  if (!IsPlainName(path, dir, name)) return IoError::kNotFound;
  std::string actual_dir;
  struct stat dir_st;
  if (dir.empty()) {
    if (::stat(".", &dir_st) != 0) return IoErrorFromErrno(errno);
  } else {
    IoError e = FindExisting(dir, &actual_dir, &dir_st);
    if (e != IoError::kOk) return e;
  }
  if (!S_ISDIR(dir_st.st_mode)) return IoError::kNotFound;
  if (actual_dir != dir) {
    // The directory was found under another case: the name may exist as
    // written inside it.
    std::string candidate = Join(actual_dir, name);
    if (::stat(candidate.c_str(), st) == 0) {
      *actual = std::move(candidate);
      return IoError::kOk;
    }
  }
  std::optional<std::string> variant = Lookup(actual_dir, dir_st, name);
  if (!variant) return IoError::kNotFound;
  std::string candidate = Join(actual_dir, *variant);
  if (::stat(candidate.c_str(), st) != 0) return IoError::kNotFound;
  *actual = std::move(candidate);
  return IoError::kOk;
}

IoError CaseResolver::FindForCreate(const std::string& path,
                                    std::string* actual, std::string* dir,
                                    bool* exists) {
  std::string written_dir, name;
  Split(path, &written_dir, &name);
  if (IsPlainName(path, written_dir, name)) {
    // Creation mostly meets names that do not exist yet: a directory whose
    // names are kept answers with one stat() of the directory.
    std::string stored;
    Known known = FromKept(written_dir, name, &stored);
    if (known != Known::kUnknown) {
      *exists = known == Known::kPresent;
      *actual = *exists ? Join(written_dir, stored) : path;
      *dir = written_dir;
      return IoError::kOk;
    }
  }
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    *actual = path;
    *dir = written_dir;
    *exists = true;
    return IoError::kOk;
  }
  if (errno != ENOENT) return IoErrorFromErrno(errno);
  if (name.empty() || name == "." || name == "..") return IoError::kInvalid;

  struct stat dir_st;
  dir->clear();
  if (written_dir.empty()) {
    if (::stat(".", &dir_st) != 0) return IoErrorFromErrno(errno);
  } else {
    IoError e = FindExisting(written_dir, dir, &dir_st);
    if (e != IoError::kOk) return e;
  }
  if (!S_ISDIR(dir_st.st_mode)) return IoError::kNotFound;
  if (*dir != written_dir) {
    std::string candidate = Join(*dir, name);
    if (::stat(candidate.c_str(), &st) == 0) {
      *actual = std::move(candidate);
      *exists = true;
      return IoError::kOk;
    }
  }
  std::optional<std::string> variant = Lookup(*dir, dir_st, name);
  *exists = variant.has_value();
  *actual = Join(*dir, variant ? *variant : name);
  return IoError::kOk;
}

void CaseResolver::DirNames::Add(std::string_view name) {
  Variants& v = names[FoldCase(name)];
  if (v.count == 0 || name < v.first) v.first = std::string(name);
  ++v.count;
  ++total;
}

bool CaseResolver::DirNames::Remove(std::string_view name) {
  auto pos = names.find(FoldCase(name));
  if (pos == names.end()) return true;
  --total;
  Variants& v = pos->second;
  if (v.count <= 1) {
    names.erase(pos);
    return true;
  }
  --v.count;
  // Which variant comes next is known only to a rescan.
  return v.first != name;
}

std::optional<std::string> CaseResolver::ProbeVariants(const std::string& dir,
                                                       std::string_view name) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsLetter(name[i])) letters.push_back(i);
  }
  // Counting with the first letter as the highest bit, upper case (the
  // lower byte) as 0, visits the variants in byte order.
  std::string candidate(name);
  size_t k = letters.size();
  for (uint64_t mask = 0; mask < (uint64_t{1} << k); ++mask) {
    for (size_t j = 0; j < k; ++j) {
      char& c = candidate[letters[j]];
      bool lower = (mask >> (k - 1 - j)) & 1;
      char folded = FoldChar(c);
      c = lower ? folded : static_cast<char>(folded - 'a' + 'A');
    }
    if (candidate == name) continue;  // the caller tried it
    struct stat st;
    if (::stat(Join(dir, candidate).c_str(), &st) == 0) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> CaseResolver::Lookup(const std::string& dir,
                                                const struct stat& st,
                                                std::string_view name) {
  Stamp stamp = StampOf(st);
  auto it = dirs_.find(dir);
  if (it != dirs_.end() && !(it->second.stamp == stamp)) {
    // Changed by someone else. In a large directory a name with few
    // letters is cheaper to find by trying its variants than by a rescan;
    // the variants tried are counted, and once they add up to the size of
    // the directory, a rescan is due.
    DirNames& kept = it->second;
    size_t letters = 0;
    for (char c : name) letters += IsLetter(c);
    if (letters <= kMaxProbeLetters && kept.total >= kMinProbeDirSize &&
        kept.probed + (uint64_t{1} << letters) <= kept.total) {
      kept.probed += uint64_t{1} << letters;
      return ProbeVariants(dir, name);
    }
  }
  if (it == dirs_.end() || !(it->second.stamp == stamp)) {
    // The stamp is read before the scan, so a change made during the scan
    // shows as a changed stamp next time.
    DIR* d = ::opendir(DirArg(dir));
    if (d == nullptr) return std::nullopt;
    ++scans_;
    DirNames fresh;
    fresh.stamp = stamp;
    while (struct dirent* e = ::readdir(d)) {
      std::string_view entry = e->d_name;
      if (entry == "." || entry == "..") continue;
      fresh.Add(entry);
    }
    ::closedir(d);
    if (dirs_.size() >= kMaxDirs && it == dirs_.end()) dirs_.clear();
    it = dirs_.insert_or_assign(dir, std::move(fresh)).first;
  }
  auto hit = it->second.names.find(FoldCase(name));
  if (hit == it->second.names.end()) return std::nullopt;
  return hit->second.first;
}

std::optional<CaseResolver::Stamp> CaseResolver::BeforeChange(
    const std::string& dir) {
  auto it = dirs_.find(dir);
  if (it == dirs_.end()) return std::nullopt;
  struct stat st;
  // Names that are out of date stay so: the next lookup finds them
  // changed.
  if (::stat(DirArg(dir), &st) != 0 || !(StampOf(st) == it->second.stamp)) {
    return std::nullopt;
  }
  return it->second.stamp;
}

void CaseResolver::AfterChange(const std::string& dir,
                               const std::optional<Stamp>& before,
                               std::string_view added,
                               std::string_view removed) {
  if (!before) return;
  auto it = dirs_.find(dir);
  if (it == dirs_.end()) return;
  struct stat st;
  if (!(it->second.stamp == *before) || ::stat(DirArg(dir), &st) != 0) {
    dirs_.erase(it);
    return;
  }
  DirNames& kept = it->second;
  if (!removed.empty() && !kept.Remove(removed)) {
    dirs_.erase(it);
    return;
  }
  if (!added.empty()) kept.Add(added);
  kept.stamp = StampOf(st);
}

void CaseResolver::Remember(const std::string& dir, const Stamp& stamp,
                            const std::vector<std::string>& names) {
  if (dirs_.size() >= kMaxDirs && dirs_.find(dir) == dirs_.end()) {
    dirs_.clear();
  }
  DirNames fresh;
  fresh.stamp = stamp;
  for (const std::string& n : names) fresh.Add(n);
  dirs_.insert_or_assign(dir, std::move(fresh));
}

}  // namespace zam
