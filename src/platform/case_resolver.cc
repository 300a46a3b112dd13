#include "platform/case_resolver.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "platform/posix_error.h"

namespace zam {

namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsLetter(char c) { return IsUpper(c) || IsLower(c); }
char FoldChar(char c) { return IsUpper(c) ? c - 'A' + 'a' : c; }
char UpperChar(char c) { return IsLower(c) ? c - 'a' + 'A' : c; }

// Keeps so many directories at most; a run touches a few dozen.
constexpr size_t kMaxDirs = 512;

// Trying the case variants of a name instead of rescanning a changed
// directory: for names of at most so many letters (64 variants), in
// directories of at least so many names.
constexpr size_t kMaxProbeLetters = 6;
constexpr uint64_t kMinProbeDirSize = 256;

// A shape is kept instead of its names once so many kept names share it;
// a directory keeps at most so many shapes (each costs a miss one stat()
// at most). Below that, names are kept one by one, and a miss costs no
// stat() at all.
constexpr size_t kMinShapeNames = 32;
constexpr size_t kMaxShapes = 4;
constexpr size_t kFirstCompaction = 64;

// A stat() answers again for so long at most, and so many are kept.
constexpr int64_t kRecentMs = 10;
constexpr size_t kMaxRecent = 8;
// Names found missing kept per directory.
constexpr size_t kMaxAbsent = 8;

int64_t MonotonicMs() {
  // The coarse clock is read without a system call.
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// stat() of the directory part "" means the current directory.
const std::string& DirArg(const std::string& dir) {
  static const std::string* const dot = new std::string(".");
  return dir.empty() ? *dot : dir;
}

// "." and ".." are not names to look up; the root has no parent.
bool IsPlainName(std::string_view path, std::string_view dir,
                 std::string_view name) {
  return !name.empty() && name != "." && name != ".." && dir != path;
}

// `dir` joined with `name` as Join() does, into `out`.
void JoinInto(std::string* out, std::string_view dir, std::string_view name) {
  if (dir.empty()) {
    out->assign(name);
    return;
  }
  out->assign(dir);
  if (out->back() != '/') *out += '/';
  out->append(name);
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

void CaseResolver::Split(std::string_view path, std::string_view* dir,
                         std::string_view* name) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    *dir = {};
    *name = path;
  } else if (slash == 0) {
    *dir = path.substr(0, 1);
    *name = path.substr(1);
  } else {
    *dir = path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

const char* CaseResolver::JoinedPath(std::string_view dir,
                                     std::string_view name) {
  JoinInto(&path_, dir, name);
  return path_.c_str();
}

std::string CaseResolver::Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out = dir;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

uint64_t CaseResolver::kept_names() const {
  uint64_t n = 0;
  for (const auto& [dir, kept] : dirs_) n += kept.odd.size();
  return n;
}

CaseResolver::ShapeResult CaseResolver::ShapeOf(std::string_view name,
                                                Shape* shape) {
  size_t letters = 0;
  uint64_t mask = 0;
  bool upper = false;
  bool lower = false;
  for (char c : name) {
    if (IsLower(c)) {
      lower = true;
      if (letters < 64) mask |= uint64_t{1} << letters;
    } else if (IsUpper(c)) {
      upper = true;
    } else {
      continue;
    }
    ++letters;
  }
  if (letters == 0) return ShapeResult::kNoLetters;
  *shape = Shape();
  if (!lower) return ShapeResult::kShaped;
  if (!upper) {
    shape->kind = Shape::kLower;
    return ShapeResult::kShaped;
  }
  if (letters > 64) return ShapeResult::kUnshaped;
  shape->kind = Shape::kMixed;
  shape->letters = static_cast<uint8_t>(letters);
  shape->mask = mask;
  return ShapeResult::kShaped;
}

bool CaseResolver::Apply(const Shape& shape, std::string_view folded,
                         std::string* out) {
  out->assign(folded);
  switch (shape.kind) {
    case Shape::kLower:
      return true;
    case Shape::kUpper:
      for (char& c : *out) c = UpperChar(c);
      return true;
    case Shape::kMixed:
      break;
  }
  size_t letter = 0;
  for (char& c : *out) {
    if (!IsLetter(c)) continue;
    if (letter >= shape.letters) return false;
    if (((shape.mask >> letter) & 1) == 0) c = UpperChar(c);
    ++letter;
  }
  return letter == shape.letters;
}

bool CaseResolver::DirNames::Covers(const Shape& s) const {
  return std::find(shapes.begin(), shapes.end(), s) != shapes.end();
}

void CaseResolver::DirNames::Add(std::string_view name) {
  Shape s;
  ShapeResult r = ShapeOf(name, &s);
  if (r == ShapeResult::kNoLetters ||
      (r == ShapeResult::kShaped && Covers(s))) {
    ++total;
    return;
  }
  Variants& v = odd[FoldCase(name)];
  if (v.count > 0 && v.first == name) return;  // kept already
  ++total;
  if (v.count == 0 || name < v.first) v.first = std::string(name);
  ++v.count;
  if (odd.size() >= std::max(compact_at, kFirstCompaction)) Compact();
}

bool CaseResolver::DirNames::Remove(std::string_view name) {
  if (total > 0) --total;
  Shape s;
  ShapeResult r = ShapeOf(name, &s);
  if (r == ShapeResult::kNoLetters) return true;
  auto pos = odd.find(FoldCase(name));
  if (pos == odd.end()) return true;
  Variants& v = pos->second;
  if (v.first == name) {
    if (v.count > 1) return false;  // which variant comes next is not known
    odd.erase(pos);
    return true;
  }
  bool covered = r == ShapeResult::kShaped && Covers(s);
  // The one variant kept one by one is another: the name was not kept.
  if (v.count <= 1) return covered;
  // A name of a kept shape may or may not be counted here (it is when it
  // came before its shape was taken).
  if (covered) return false;
  --v.count;
  return true;
}

void CaseResolver::DirNames::Compact() {
  // Only names that are the one variant of their folding are given up for
  // their shape: of the others only the first is known by name.
  std::map<Shape, size_t> counts;
  for (const auto& [folded, v] : odd) {
    Shape s;
    if (v.count == 1 && ShapeOf(v.first, &s) == ShapeResult::kShaped) {
      ++counts[s];
    }
  }
  std::vector<std::pair<size_t, Shape>> common;
  for (const auto& [s, n] : counts) {
    if (n >= kMinShapeNames) common.emplace_back(n, s);
  }
  std::sort(common.begin(), common.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  bool taken = false;
  for (const auto& [n, s] : common) {
    if (shapes.size() >= kMaxShapes) break;
    shapes.push_back(s);
    taken = true;
  }
  if (taken) {
    std::erase_if(odd, [this](const auto& entry) {
      Shape s;
      return entry.second.count == 1 &&
             ShapeOf(entry.second.first, &s) == ShapeResult::kShaped &&
             Covers(s);
    });
  }
  // Doubling keeps the cost of compacting a directory full of rare shapes
  // in proportion to its names.
  compact_at = std::max(kFirstCompaction, 2 * odd.size());
}

void CaseResolver::BeginCall() {
  ++call_;
  for (RecentEntry& r : recent_) {
    if (r.live && r.call + 1 < call_) {
      r.live = false;
      --recent_live_;
    }
  }
}

void CaseResolver::ForgetRecent() {
  for (RecentEntry& r : recent_) r.live = false;
  recent_live_ = 0;
}

void CaseResolver::Remember(const std::string& path, const struct stat& st,
                            bool after_change) {
  RecentEntry* slot = nullptr;
  for (RecentEntry& r : recent_) {
    if (r.live && r.path == path) {
      slot = &r;
      break;
    }
  }
  if (slot == nullptr) {
    if (recent_live_ >= kMaxRecent) {
      for (RecentEntry& r : recent_) {
        if (r.live && (slot == nullptr || r.order < slot->order)) slot = &r;
      }
    } else {
      for (RecentEntry& r : recent_) {
        if (!r.live) {
          slot = &r;
          break;
        }
      }
      if (slot == nullptr) slot = &recent_.emplace_back();
      ++recent_live_;
    }
    slot->path.assign(path);
    slot->order = ++recent_order_;
    slot->live = true;
  }
  slot->st = st;
  slot->call = call_;
  slot->at_ms = MonotonicMs();
  slot->after_change = after_change;
}

bool CaseResolver::RecentStat(const std::string& path, struct stat* st,
                              Recent recent) {
  for (const RecentEntry& r : recent_) {
    if (!r.live || r.path != path) continue;
    const bool dir = S_ISDIR(r.st.st_mode);
    const bool fits = recent == Recent::kAny ||
                      (recent == Recent::kDirectory && dir) ||
                      (recent == Recent::kAfterChange && dir && r.after_change);
    if (fits && r.call + 1 >= call_ && MonotonicMs() - r.at_ms <= kRecentMs) {
      *st = r.st;
      return true;
    }
    break;
  }
  if (::stat(path.c_str(), st) != 0) return false;
  Remember(path, *st, /*after_change=*/false);
  return true;
}

bool CaseResolver::MaybeAbsent(std::string_view dir,
                               std::string_view name) const {
  auto it = dirs_.find(dir);
  if (it == dirs_.end()) return false;
  const std::vector<std::string>& absent = it->second.absent;
  return std::find(absent.begin(), absent.end(), name) != absent.end();
}

bool CaseResolver::KnownAbsent(std::string_view dir, std::string_view name,
                               const std::optional<Stamp>& now) const {
  auto it = dirs_.find(dir);
  return now && it != dirs_.end() && it->second.stamp == *now &&
         MaybeAbsent(dir, name);
}

std::optional<std::string> CaseResolver::Variant(
    std::string_view dir, const DirNames& kept, std::string_view name,
    bool name_missing, struct stat* st, bool* have_st, bool* unknown) {
  *have_st = false;
  *unknown = false;
  folded_.assign(name);
  for (char& c : folded_) c = FoldChar(c);
  const std::string& folded = folded_;
  std::optional<std::string> best;
  auto hit = kept.odd.find(folded);
  if (hit != kept.odd.end()) {
    const Variants& v = hit->second;
    if (v.first != name) {
      best = v.first;
    } else if (!name_missing) {
      return std::nullopt;  // the name as written exists and comes first
    } else if (v.count > 1) {
      // Kept as present, yet missing: the others are not known by name.
      *unknown = true;
      return std::nullopt;
    }
  }
  std::string candidate;
  for (const Shape& s : kept.shapes) {
    if (!Apply(s, folded, &candidate) || candidate == name) continue;
    // Only a variant before the one found matters.
    if (best && candidate >= *best) continue;
    struct stat cst;
    if (::stat(JoinedPath(dir, candidate), &cst) == 0) {
      best = candidate;
      *st = cst;
      *have_st = true;
    }
  }
  return best;
}

std::optional<std::string> CaseResolver::ProbeVariants(const std::string& dir,
                                                       std::string_view name,
                                                       struct stat* st) {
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
      c = lower ? FoldChar(c) : UpperChar(c);
    }
    if (candidate == name) continue;  // the caller tried it
    if (::stat(JoinedPath(dir, candidate), st) == 0) return candidate;
  }
  return std::nullopt;
}

CaseResolver::DirNames* CaseResolver::Rescan(
    const std::string& dir, const Stamp& stamp,
    const std::function<void(std::string_view)>* visit) {
  DIR* d = ::opendir(DirArg(dir).c_str());
  if (d == nullptr) {
    int err = errno;
    dirs_.erase(dir);
    errno = err;
    return nullptr;
  }
  DirNames fresh;
  fresh.stamp = stamp;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    fresh.Add(entry);
    if (visit != nullptr) (*visit)(entry);
  }
  ::closedir(d);
  if (dirs_.size() >= kMaxDirs && dirs_.find(dir) == dirs_.end()) {
    dirs_.clear();
  }
  return &dirs_.insert_or_assign(dir, std::move(fresh)).first->second;
}

std::optional<std::string> CaseResolver::Lookup(
    const std::string& dir, const struct stat& dir_st, std::string_view name,
    bool name_missing, struct stat* st, bool* have_st) {
  *have_st = false;
  Stamp stamp = StampOf(dir_st);
  auto it = dirs_.find(dir);
  DirNames* kept = nullptr;
  if (it != dirs_.end()) {
    if (it->second.stamp == stamp) {
      kept = &it->second;
    } else {
      // Changed by someone else. In a large directory a name with few
      // letters is cheaper to find by trying its variants than by a
      // rescan; the variants tried are counted, and once they add up to
      // the size of the directory, a rescan is due.
      DirNames& old = it->second;
      size_t letters = 0;
      for (char c : name) letters += IsLetter(c);
      if (letters <= kMaxProbeLetters && old.total >= kMinProbeDirSize &&
          old.probed + (uint64_t{1} << letters) <= old.total) {
        old.probed += uint64_t{1} << letters;
        std::optional<std::string> found = ProbeVariants(dir, name, st);
        *have_st = found.has_value();
        return found;
      }
    }
  }
  // The stamp was read before the scan, so a change made during the scan
  // shows as a changed stamp next time.
  bool scanned = kept == nullptr;
  if (scanned) {
    ++scans_;
    kept = Rescan(dir, stamp);
  }
  if (kept == nullptr) return std::nullopt;
  bool unknown = false;
  std::optional<std::string> found =
      Variant(dir, *kept, name, name_missing, st, have_st, &unknown);
  if (unknown && !scanned) {
    ++scans_;
    kept = Rescan(dir, stamp);
    if (kept == nullptr) return std::nullopt;
    found = Variant(dir, *kept, name, name_missing, st, have_st, &unknown);
  }
  if (unknown) return std::nullopt;
  return found;
}

IoError CaseResolver::FindExisting(const std::string& path, std::string* actual,
                                   struct stat* st, Recent recent) {
  if (RecentStat(path, st, recent)) {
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
    if (!RecentStat(".", &dir_st)) return IoErrorFromErrno(errno);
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
  bool have_st = false;
  const uint64_t scans_before = scans_;
  std::optional<std::string> variant =
      Lookup(actual_dir, dir_st, name, /*name_missing=*/true, st, &have_st);
  if (!variant) {
    // Missing in every case, and the directory as it was kept from before
    // the name was asked for (not rescanned now: a file made just before
    // the rescan would be in its stamp): a rename into it that follows
    // need not ask for the name again.
    auto kept = dirs_.find(actual_dir);
    if (actual_dir == dir && scans_ == scans_before && kept != dirs_.end() &&
        kept->second.stamp == StampOf(dir_st)) {
      std::vector<std::string>& absent = kept->second.absent;
      if (std::find(absent.begin(), absent.end(), name) == absent.end()) {
        if (absent.size() >= kMaxAbsent) absent.erase(absent.begin());
        absent.push_back(name);
      }
    }
    return IoError::kNotFound;
  }
  std::string candidate = Join(actual_dir, *variant);
  if (!have_st && ::stat(candidate.c_str(), st) != 0) return IoError::kNotFound;
  *actual = std::move(candidate);
  return IoError::kOk;
}

IoError CaseResolver::FindForCreate(const std::string& path,
                                    std::string* actual, std::string* dir,
                                    bool* found, std::optional<Stamp>* before) {
  *found = false;
  before->reset();
  std::string_view written_dir, name;
  Split(std::string_view(path), &written_dir, &name);
  if (!IsPlainName(path, written_dir, name)) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      return errno == ENOENT ? IoError::kInvalid : IoErrorFromErrno(errno);
    }
    *actual = path;
    dir->assign(written_dir);
    return IoError::kOk;
  }

  // The name as written wins over its variants, but is stat()ed only when
  // a variant turns up: creation mostly meets names that exist in no case.
  auto settle = [&](const std::optional<std::string>& variant,
                    bool name_missing) {
    struct stat st;
    if (variant && (name_missing || ::stat(JoinedPath(*dir, name), &st) != 0)) {
      JoinInto(actual, *dir, *variant);
      *found = true;
    } else {
      JoinInto(actual, *dir, name);
    }
  };

  auto it = dirs_.find(written_dir);
  if (it != dirs_.end()) {
    // A directory whose names are kept answers with one stat() of it.
    struct stat dir_st;
    if (RecentStat(DirArg(it->first), &dir_st) &&
        StampOf(dir_st) == it->second.stamp) {
      bool have_st = false;
      bool unknown = false;
      struct stat st;
      std::optional<std::string> variant =
          Variant(written_dir, it->second, name, /*name_missing=*/false, &st,
                  &have_st, &unknown);
      if (!unknown) {
        dir->assign(written_dir);
        *before = it->second.stamp;
        settle(variant, /*name_missing=*/false);
        return IoError::kOk;
      }
    }
  }

  struct stat dir_st;
  dir->clear();
  if (written_dir.empty()) {
    if (!RecentStat(".", &dir_st)) return IoErrorFromErrno(errno);
  } else {
    IoError e = FindExisting(std::string(written_dir), dir, &dir_st);
    if (e != IoError::kOk) return e;
  }
  if (!S_ISDIR(dir_st.st_mode)) return IoError::kNotFound;
  bool name_missing = false;
  if (*dir != written_dir) {
    std::string candidate = Join(*dir, name);
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0) {
      *actual = std::move(candidate);
      *found = true;
      return IoError::kOk;
    }
    name_missing = true;
  }
  bool have_st = false;
  struct stat st;
  std::optional<std::string> variant =
      Lookup(*dir, dir_st, name, name_missing, &st, &have_st);
  settle(variant, name_missing);
  auto kept = dirs_.find(*dir);
  if (kept != dirs_.end() && kept->second.stamp == StampOf(dir_st)) {
    *before = kept->second.stamp;
  }
  return IoError::kOk;
}

std::optional<CaseResolver::Stamp> CaseResolver::BeforeChange(
    std::string_view dir) {
  auto it = dirs_.find(dir);
  if (it == dirs_.end()) return std::nullopt;
  struct stat st;
  // Names that are out of date stay so: the next lookup finds them
  // changed.
  if (!RecentStat(DirArg(it->first), &st) ||
      !(StampOf(st) == it->second.stamp)) {
    return std::nullopt;
  }
  return it->second.stamp;
}

void CaseResolver::AfterChange(std::string_view dir,
                               const std::optional<Stamp>& before,
                               std::string_view added,
                               std::string_view removed) {
  if (!before) return;
  auto it = dirs_.find(dir);
  if (it == dirs_.end()) return;
  struct stat st;
  if (!(it->second.stamp == *before) ||
      ::stat(DirArg(it->first).c_str(), &st) != 0) {
    dirs_.erase(it);
    return;
  }
  Remember(DirArg(it->first), st, /*after_change=*/true);
  DirNames& kept = it->second;
  if (!removed.empty() && !kept.Remove(removed)) {
    dirs_.erase(it);
    return;
  }
  if (!added.empty()) {
    kept.Add(added);
    std::erase_if(kept.absent,
                  [added](const std::string& a) { return a == added; });
  }
  kept.stamp = StampOf(st);
}

bool CaseResolver::List(const std::string& dir, const Stamp& stamp,
                        const std::function<void(std::string_view)>& visit) {
  return Rescan(dir, stamp, &visit) != nullptr;
}

}  // namespace zam
