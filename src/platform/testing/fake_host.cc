/*
 * An in-memory host for tests: a file tree with sharing holds, region locks, limited disk space
 * and planned failures, plus a clock, a console, an environment and program runs that are logged
 * and answered from a script. A path is parsed into a root and parts, then folded into a key of
 * nodes_, so names match without regard to case while their spelling is kept for output. Open
 * hands out a FakeFile that shares its Node with the map, so the tree and the handles see one
 * content. Changes through host and file calls draw on common budgets of steps and free space;
 * setup helpers such as WriteFile bypass them.
 */
#include "platform/testing/fake_host.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace zam {

namespace {

// Folds ASCII letters only, so the result does not depend on the locale; other bytes pass through
// unchanged.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Fold(c);
  return out;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' &&
         ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// DOS wildcards without regard to case.
bool Glob(std::string_view pat, std::string_view s) {
  // On a mismatch the latest '*' takes one more character and matching restarts just after it.
  // With "*.c" on "a.b.c" the first '.' fits but 'c' fails against 'b', so the star grows until it
  // covers "a.b" and the rest fits. Separators are ordinary characters here, so '*' runs across
  // directories.
  size_t p = 0, i = 0, star = std::string_view::npos, mark = 0;
  while (i < s.size()) {
    if (p < pat.size() && (pat[p] == '?' || Fold(pat[p]) == Fold(s[i]))) {
      ++p;
      ++i;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = i;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  // Leftover stars can match nothing, anything else cannot: "a*" fits "a", "a?" does not.
  return p == pat.size();
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Counts years from March, so the leap day is the last day of the year and one formula gives the
  // month starts. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe 135080; 4 *
  // 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years, so yoe stays within 0
  // to 399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  // Undoes DaysFromCivil: day 0 gives doe 135080, yoe 369, doy 306 and mp 10, hence 1 January. The
  // year then gains one, as January and February belong to the March year before.
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365, which keeps yoe at 399 on the last day of an
  // era (doe 146096).
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// Rounds towards minus infinity where '/' rounds towards zero: -1 by 86400 is -1, not 0, which
// puts a time before 1970 on the right day.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// One counter serves all hosts in the process, starting at 1, so nodes of two hosts do not share
// an inode.
uint64_t NextNodeId() {
  static uint64_t last = 0;
  return ++last;
}

}  // namespace

// Shared between nodes_ and the handles open on it. Removing or replacing the path drops the map's
// reference, and an open handle goes on with the old content until it is closed.
struct FakeHost::Node {
  uint64_t id = NextNodeId();  // the inode: a rename keeps it
  bool is_dir = false;
  bool is_device = false;
  bool read_only = false;
  std::string name;     // last component as stored
  // Rename swaps a prefix of this string, so the display of a node below a directory has to begin
  // with that directory's display.
  std::string display;  // full path as stored
  std::string data;
  int64_t mtime = 0;
  // Not owning: a FakeFile enters itself in its constructor and leaves in Detach, so no entry
  // outlives its handle.
  std::vector<FakeFile*> opens;
};

// One open handle. Its sharing hold and region locks live here; the node
// lists the handles open on it.
class FakeHost::FakeFile : public File {
 public:
  // kShared admits other kShared holders, kExclusive no other holder. Readers that ask for no hold
  // are kept out by deny_all_ alone.
  enum class Hold { kNone, kShared, kExclusive };

  FakeFile(FakeHost* host, std::shared_ptr<Node> node,
           const OpenOptions& options)
      : host_(host),
        node_(std::move(node)),
        readable_(options.access != Access::kWrite),
        writable_(options.access != Access::kRead),
        append_(options.append) {
    switch (options.share) {
      case Share::kDenyNone:
        break;
      case Share::kDenyWrite:
        // A writer that denies other writers must be the sole holder, while readers that deny
        // writers can share.
        hold_ = writable_ ? Hold::kExclusive : Hold::kShared;
        break;
      case Share::kDenyAll:
        hold_ = Hold::kExclusive;
        deny_all_ = true;
        break;
    }
    node_->opens.push_back(this);
  }
  ~FakeFile() override { Detach(); }

  // Whether this handle keeps out an open with `access` and `share`.
  bool Blocks(Access access, Share share) const {
    // A kDenyWrite reader holds kShared: a second such reader gets in, a writer or a kDenyAll open
    // does not. A kDenyNone handle holds nothing and so blocks no later open.
    bool writer = access != Access::kRead;
    switch (share) {
      case Share::kDenyNone:
        return writer ? hold_ != Hold::kNone : deny_all_;
      case Share::kDenyWrite:
        return writer ? hold_ != Hold::kNone : hold_ == Hold::kExclusive;
      case Share::kDenyAll:
        return hold_ != Hold::kNone;
    }
    // Reached by a share value outside the enumerators, which counts as blocked.
    return true;
  }

  IoError Info(FileInfo* info) override {
    // node_ is null once the handle is closed; the operations below test for that before they
    // touch the node.
    if (!node_) return IoError::kInvalid;
    *info = FileInfo();
    info->is_device = node_->is_device;
    info->writable = !node_->read_only;
    info->size = node_->data.size();
    info->mtime = node_->mtime;
    info->attributes = kAttrArchive;
    // Stat and ListDirectory report the same device number, so the inode alone tells files apart.
    info->device = 1;
    info->inode = node_->id;
    return IoError::kOk;
  }

  IoError Read(void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (!node_) return IoError::kInvalid;
    if (!readable_) return IoError::kAccessDenied;
    const std::string& data = node_->data;
    // At or past the end nothing is copied and the result is still kOk; *got == 0 is how a caller
    // sees the end.
    if (pos_ < data.size()) {
      *got = static_cast<size_t>(std::min<uint64_t>(n, data.size() - pos_));
      std::copy_n(data.data() + pos_, *got, static_cast<char*>(buf));
      pos_ += *got;
    }
    return IoError::kOk;
  }

  IoError Write(const void* buf, size_t n, size_t* put) override {
    if (put != nullptr) *put = 0;
    if (!node_) return IoError::kInvalid;
    if (!writable_) return IoError::kAccessDenied;
    if (node_->is_device) {
      if (put != nullptr) *put = n;
      return IoError::kOk;
    }
    std::string& data = node_->data;
    // Set again for each write, because another handle may have changed the size since.
    if (append_) pos_ = data.size();
    // Two ways to run into the kill. Without kill_cuts_writes_ a write costs one step and is
    // refused whole when none is left; with it the budget counts bytes. Empty writes cost nothing
    // either way.
    if (host_->steps_until_kill_ && n > 0 && !host_->kill_cuts_writes_) {
      if (!host_->Step()) return IoError::kIo;
    } else if (host_->steps_until_kill_ && n > 0) {
      uint64_t& left = *host_->steps_until_kill_;
      if (left == 0) return IoError::kIo;
      if (n > left) {
        // Stores the part before the kill; the caller hears of nothing.
        const uint64_t start = pos_;
        const size_t kept = static_cast<size_t>(left);
        // With 3 left and 10 bytes to write at 0, the inner call stores 3 and uses up the budget,
        // yet *put and pos_ both become 10. The next write that is not empty fails with kIo.
        if (Write(buf, kept, nullptr) != IoError::kOk) return IoError::kIo;
        left = 0;
        pos_ = start + n;
        if (put != nullptr) *put = n;
        return IoError::kOk;
      }
      left -= n;
    }
    uint64_t end = pos_ + n;
    // Only bytes past the present end need space; overwriting is free.
    uint64_t growth = end > data.size() ? end - data.size() : 0;
    uint64_t granted = growth;
    bool full = !host_->Consume(growth, &granted);
    size_t fit = n;
    if (full) {
      // The space granted beyond the end goes first to the gap of a write
      // that starts past the end, then to the data.
      uint64_t gap = pos_ > data.size() ? pos_ - data.size() : 0;
      // For 10 bytes at offset 15 of a 10-byte file with 8 free: growth is 15, granted 8 and gap
      // 5, so 3 bytes fit and the file ends at 18.
      uint64_t overlap = pos_ < data.size() ? data.size() - pos_ : 0;
      uint64_t beyond = granted > gap ? granted - gap : 0;
      fit = static_cast<size_t>(std::min<uint64_t>(n, overlap + beyond));
      if (fit == 0) {
        // No data will be stored, so space granted towards a gap goes back.
        host_->Release(granted);
        node_->mtime = host_->now_;
        return IoError::kNoSpace;
      }
    }
    // Overwriting in the middle must not shorten the file, hence the test. resize fills a gap with
    // zero bytes.
    if (pos_ + fit > data.size()) data.resize(pos_ + fit);
    std::copy_n(static_cast<const char*>(buf), fit, data.data() + pos_);
    pos_ += fit;
    node_->mtime = host_->now_;
    if (put != nullptr) *put = fit;
    // A short write reports kNoSpace and still sets *put, so the caller learns from there how much
    // was stored.
    return full ? IoError::kNoSpace : IoError::kOk;
  }

  IoError WriteAt(uint64_t offset, const void* buf, size_t n,
                  size_t* put) override {
    if (put != nullptr) *put = 0;
    if (!node_) return IoError::kInvalid;
    // Write would move an appending handle to the end and ignore the offset, so the call is
    // refused instead.
    if (append_) return IoError::kInvalid;
    // Shares the position with Read and Write: a later sequential call goes on behind these bytes.
    pos_ = offset;
    return Write(buf, n, put);
  }
  IoError Seek(uint64_t offset) override {
    if (!node_) return IoError::kInvalid;
    // An offset past the end is accepted; the file grows when something is written there.
    pos_ = offset;
    return IoError::kOk;
  }
  IoError SeekToEnd() override {
    if (!node_) return IoError::kInvalid;
    pos_ = node_->data.size();
    return IoError::kOk;
  }
  IoError Tell(uint64_t* offset) override {
    if (!node_) return IoError::kInvalid;
    *offset = pos_;
    return IoError::kOk;
  }
  IoError Size(uint64_t* size) override {
    if (!node_) return IoError::kInvalid;
    *size = node_->data.size();
    return IoError::kOk;
  }
  IoError Truncate(uint64_t size) override {
    if (!node_) return IoError::kInvalid;
    if (!writable_) return IoError::kAccessDenied;
    if (node_->is_device) return IoError::kOk;
    if (!host_->Step()) return IoError::kIo;
    std::string& data = node_->data;
    if (size > data.size()) {
      uint64_t granted;
      if (!host_->Consume(size - data.size(), &granted)) {
        // Unlike in Write, growth is all or nothing: a partial grant goes back and the size stays.
        host_->Release(granted);
        return IoError::kNoSpace;
      }
    } else {
      host_->Release(data.size() - size);
    }
    // Added bytes are zero. pos_ is left alone, so after shrinking it may lie past the end.
    data.resize(size);
    node_->mtime = host_->now_;
    return IoError::kOk;
  }
  IoError Sync() override { return node_ ? IoError::kOk : IoError::kInvalid; }
  IoError SetModTime(int64_t mtime) override {
    if (!node_) return IoError::kInvalid;
    if (!host_->Step()) return IoError::kIo;
    node_->mtime = mtime;
    return IoError::kOk;
  }

  // Locks are advisory: Read and Write do not look at regions_. A handle's own regions are skipped
  // too, so it may lock the same range twice.
  IoError LockRegion(uint64_t offset, uint64_t len) override {
    if (!node_) return IoError::kInvalid;
    if (!writable_) return IoError::kAccessDenied;
    if (len == 0) return IoError::kOk;
    // Keeps offset + len from wrapping round, which would put the end before the start.
    if (len > std::numeric_limits<uint64_t>::max() - offset) {
      return IoError::kInvalid;
    }
    uint64_t end = offset + len;
    for (const FakeFile* other : node_->opens) {
      if (other == this) continue;
      for (const auto& [s, e] : other->regions_) {
        // Ranges are half-open: against [0, 10) a lock at 10 passes, since 10 < 10 is false, and
        // one at 9 is refused.
        if (s < end && offset < e) return IoError::kSharingViolation;
      }
    }
    regions_.emplace_back(offset, end);
    return IoError::kOk;
  }

  IoError UnlockRegion(uint64_t offset, uint64_t len) override {
    if (!node_) return IoError::kInvalid;
    if (!writable_) return IoError::kAccessDenied;
    if (len == 0) return IoError::kOk;
    if (len > std::numeric_limits<uint64_t>::max() - offset) {
      return IoError::kInvalid;
    }
    uint64_t end = offset + len;
    std::vector<std::pair<uint64_t, uint64_t>> kept;
    for (const auto& [s, e] : regions_) {
      if (e <= offset || end <= s) {
        kept.emplace_back(s, e);
        continue;
      }
      // Up to two pieces of a region survive: unlocking 20 bytes at 40 from [0, 100) leaves [0,
      // 40) and [60, 100). Unlocking a range that was not locked changes nothing and is no error.
      if (s < offset) kept.emplace_back(s, offset);
      if (end < e) kept.emplace_back(end, e);
    }
    regions_ = std::move(kept);
    return IoError::kOk;
  }

  IoError Close() override {
    Detach();
    return IoError::kOk;
  }

 private:
  void Detach() {
    // Runs from Close and again from the destructor; this test makes the second run do nothing.
    // node_ is dropped last, as opens belongs to the node and this may be the final reference.
    if (!node_) return;
    auto& opens = node_->opens;
    opens.erase(std::remove(opens.begin(), opens.end(), this), opens.end());
    node_.reset();
  }

  // Not owned. Write, Truncate and SetModTime go through it for steps, space or the clock, so the
  // host must still exist when they run.
  FakeHost* host_;
  std::shared_ptr<Node> node_;
  bool readable_;
  bool writable_;
  bool append_;
  Hold hold_ = Hold::kNone;
  bool deny_all_ = false;
  uint64_t pos_ = 0;
  std::vector<std::pair<uint64_t, uint64_t>> regions_;  // [start, end)
};

FakeHost::FakeHost() = default;
FakeHost::~FakeHost() = default;

// --- Paths. ---

std::optional<FakeHost::Parsed> FakeHost::Parse(std::string_view path) const {
  if (path.empty()) return std::nullopt;
  // The root is a drive in upper case, or empty for the drive-less tree; the parts come out
  // without ".", ".." or empty names. With C:\work current, "..\a\.\b" gives root "C:" and parts a
  // and b.
  Parsed p;
  std::string_view rest = path;
  if (HasDrive(rest)) {
    p.root = {static_cast<char>(rest[0] >= 'a' ? rest[0] - 'a' + 'A' : rest[0]),
              ':'};
    // Drives have no current directory of their own, so "C:x" means C:\x.
    rest.remove_prefix(2);
  } else if (rest[0] == '\\') {
    // Rooted on the current drive.
    p.root = HasDrive(cwd_) ? cwd_.substr(0, 2) : "";
  } else if (rest[0] == '/') {
    p.root.clear();
  } else {
    // Starts from the parts of the current directory. A cwd_ set by SetCurrentDirectory is rooted,
    // so the inner call ends in one of the branches above.
    std::optional<Parsed> base = Parse(cwd_);
    if (!base) return std::nullopt;
    p = *base;
  }
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) ++j;
    std::string_view part = rest.substr(i, j - i);
    if (part == "..") {
      // ".." at a root stays at the root.
      if (!p.parts.empty()) p.parts.pop_back();
    } else if (!part.empty() && part != ".") {
      p.parts.emplace_back(part);
    }
    i = j + 1;
  }
  p.trailing_separator = IsSep(rest.empty() ? '\0' : rest.back());
  return p;
}

std::string FakeHost::KeyOf(const Parsed& p) {
  // "C:\Work\A.TXT" becomes "c:\work\a.txt" and "/tmp/x" becomes "\tmp\x", so drive-less and drive
  // paths cannot collide. A root's key ends in '\', other keys do not.
  std::string key = Folded(p.root);
  key += '\\';
  for (size_t i = 0; i < p.parts.size(); ++i) {
    if (i > 0) key += '\\';
    key += Folded(p.parts[i]);
  }
  return key;
}

std::string FakeHost::KeyOfParent(const Parsed& p) {
  Parsed parent = p;
  if (!parent.parts.empty()) parent.parts.pop_back();
  return KeyOf(parent);
}

std::string FakeHost::Written(const Parsed& p) const {
  // Gives the resolved path in the caller's letter case, without a trailing separator. The call
  // log and the failure patterns use this form.
  char sep = p.root.empty() ? '/' : '\\';
  std::string out = p.root;
  out += sep;
  for (size_t i = 0; i < p.parts.size(); ++i) {
    if (i > 0) out += sep;
    out += p.parts[i];
  }
  return out;
}

std::string FakeHost::DisplayOf(const Parsed& p) const {
  Parsed shown = p;
  Parsed prefix;
  prefix.root = p.root;
  for (size_t i = 0; i < p.parts.size(); ++i) {
    prefix.parts.push_back(p.parts[i]);
    auto it = nodes_.find(KeyOf(prefix));
    // From the first missing part on, the caller's spelling stays. With C:\Work in the tree,
    // "c:\WORK\New.txt" shows as C:\Work\New.txt.
    if (it == nodes_.end()) break;
    shown.parts[i] = it->second->name;
  }
  return Written(shown);
}

std::shared_ptr<FakeHost::Node> FakeHost::Find(const Parsed& p) const {
  auto it = nodes_.find(KeyOf(p));
  return it == nodes_.end() ? nullptr : it->second;
}

bool FakeHost::ParentIsDirectory(const Parsed& p) const {
  // Roots have no node, so a lookup would fail for them; their children are allowed on any drive.
  if (p.parts.size() <= 1) return true;  // a drive root
  auto it = nodes_.find(KeyOfParent(p));
  return it != nodes_.end() && it->second->is_dir;
}

std::shared_ptr<FakeHost::Node> FakeHost::FindByPath(
    std::string_view path) const {
  std::optional<Parsed> p = Parse(path);
  return p ? Find(*p) : nullptr;
}

std::string FakeHost::FullPath(std::string_view path) {
  std::optional<Parsed> p = Parse(path);
  if (!p) return std::string(path);
  std::string out = Written(*p);
  // A drive path takes the separator it uses itself (its last one), else
  // '\'; the drive-less tree is POSIX form and keeps '/', which alone
  // tells it from a path rooted on the current drive.
  char sep = p->root.empty() ? '/' : '\\';
  if (!p->root.empty()) {
    for (char c : path) {
      if (IsSep(c)) sep = c;
    }
  }
  // "C:/a\b/c" comes back as "C:/a/b/c", the last separator being '/'.
  std::replace_if(out.begin(), out.end(), IsSep, sep);
  // A root already ends in its separator; adding one there would double it.
  if (p->trailing_separator && !p->parts.empty()) out += sep;
  return out;
}

std::string FakeHost::HostPath(std::string_view path) {
  std::optional<Parsed> p = Parse(path);
  return p ? DisplayOf(*p) : std::string();
}

void FakeHost::SetCurrentDirectory(std::string_view dir) {
  std::optional<Parsed> p = Parse(dir);
  // The directory need not exist. Storing the rooted form matters, as Parse resolves relative
  // paths against it.
  if (p) cwd_ = Written(*p);
}

// --- Setup helpers. ---

void FakeHost::MakeDirs(std::string_view path) {
  std::optional<Parsed> p = Parse(path);
  if (!p) return;
  Parsed prefix;
  prefix.root = p->root;
  for (const std::string& part : p->parts) {
    prefix.parts.push_back(part);
    std::string key = KeyOf(prefix);
    if (nodes_.count(key) != 0) continue;
    auto node = std::make_shared<Node>();
    node->is_dir = true;
    node->name = part;
    // Working from the root down lets DisplayOf find the spelling of the directories already there
    // or just made.
    node->display = DisplayOf(prefix);
    node->mtime = now_;
    nodes_[key] = std::move(node);
  }
}

void FakeHost::WriteFile(std::string_view path, std::string_view bytes) {
  std::optional<Parsed> p = Parse(path);
  if (!p || p->parts.empty()) return;
  Parsed parent = *p;
  parent.parts.pop_back();
  MakeDirs(Written(parent));
  std::string key = KeyOf(*p);
  auto it = nodes_.find(key);
  if (it == nodes_.end()) {
    auto node = std::make_shared<Node>();
    node->name = p->parts.back();
    node->display = DisplayOf(*p);
    it = nodes_.emplace(key, std::move(node)).first;
  }
  // Replaces the bytes inside an existing node, so its id and open handles stay and those handles
  // read the new content.
  it->second->data = std::string(bytes);
  it->second->mtime = now_;
}

std::optional<std::string> FakeHost::ReadFile(std::string_view path) const {
  std::shared_ptr<Node> node = FindByPath(path);
  if (!node || node->is_dir) return std::nullopt;
  return node->data;
}

bool FakeHost::Exists(std::string_view path) const {
  std::optional<Parsed> p = Parse(path);
  return p && (p->parts.empty() || Find(*p) != nullptr);
}

void FakeHost::SetMtime(std::string_view path, int64_t mtime) {
  if (std::shared_ptr<Node> node = FindByPath(path)) node->mtime = mtime;
}

void FakeHost::SetReadOnly(std::string_view path, bool read_only) {
  if (std::shared_ptr<Node> node = FindByPath(path)) {
    node->read_only = read_only;
  }
}

std::vector<std::string> FakeHost::ListAll() const {
  std::vector<std::string> out;
  for (const auto& [key, node] : nodes_) {
    std::string shown = node->display;
    if (node->is_dir)
      shown += node->display.find('\\') != std::string::npos ? '\\' : '/';
    out.push_back(std::move(shown));
  }
  // nodes_ is in order of folded keys; this gives byte order of the stored spelling, with upper
  // case before lower.
  std::sort(out.begin(), out.end());
  return out;
}

int FakeHost::OpenHandles(std::string_view path) const {
  std::shared_ptr<Node> node = FindByPath(path);
  // Counts handles on the node that has the path now; those still open on a removed or replaced
  // file do not show.
  return node ? static_cast<int>(node->opens.size()) : 0;
}

// --- Failures. ---

void FakeHost::FailOpen(std::string_view path_or_pattern, IoError error,
                        int count) {
  // A positive count fails that many matching opens, a negative one fails them without limit, and
  // 0 does not fire. FailRename and FailRemove work alike.
  open_failures_.push_back({std::string(path_or_pattern), error, count});
}

void FakeHost::FailRename(std::string_view path_or_pattern, IoError error,
                          int count) {
  rename_failures_.push_back({std::string(path_or_pattern), error, count});
}

void FakeHost::FailRemove(std::string_view path_or_pattern, IoError error,
                          int count) {
  remove_failures_.push_back({std::string(path_or_pattern), error, count});
}

IoError FakeHost::TakeFailure(std::vector<Failure>* list,
                              const std::vector<std::string>& paths) {
  for (auto it = list->begin(); it != list->end(); ++it) {
    // A pattern with a separator or a drive is held against the whole path, another against the
    // last name alone: "*.tmp" hits C:\w\A.TMP in whatever directory.
    bool whole = std::any_of(it->pattern.begin(), it->pattern.end(), IsSep) ||
                 HasDrive(it->pattern);
    std::string pattern = it->pattern;
    if (whole) {
      // Resolved at each call, so a relative pattern follows the directory current at that moment.
      std::optional<Parsed> p = Parse(pattern);
      if (!p) continue;
      pattern = Written(*p);
    }
    bool hit = false;
    for (const std::string& path : paths) {
      std::string_view subject = path;
      if (!whole) {
        size_t sep = subject.find_last_of("\\/");
        if (sep != std::string_view::npos) subject.remove_prefix(sep + 1);
      }
      if (Glob(pattern, subject)) hit = true;
    }
    // The first entry that matches and has a count left decides; later ones are not charged.
    if (!hit || it->count == 0) continue;
    // Copied before the erase, which ends the entry and its iterator; the return right after keeps
    // the loop from using it.
    IoError e = it->error;
    if (it->count > 0 && --it->count == 0) list->erase(it);
    return e;
  }
  return IoError::kOk;
}

void FakeHost::SetDiskSpace(uint64_t bytes) { free_space_ = bytes; }

// Counts down the changes allowed before the simulated kill. Without a budget there is no limit;
// at 0 each further call fails.
bool FakeHost::Step() {
  if (!steps_until_kill_) return true;
  if (*steps_until_kill_ == 0) return false;
  --*steps_until_kill_;
  return true;
}

bool FakeHost::Consume(uint64_t bytes, uint64_t* granted) {
  // May take part of what was asked and return false. The caller must then use that part or give
  // it back with Release.
  if (!free_space_) {
    *granted = bytes;
    return true;
  }
  *granted = std::min(bytes, *free_space_);
  *free_space_ -= *granted;
  return *granted == bytes;
}

void FakeHost::Release(uint64_t bytes) {
  if (free_space_) *free_space_ += bytes;
}

// --- Files and directories. ---

std::unique_ptr<File> FakeHost::Open(std::string_view path,
                                     const OpenOptions& options,
                                     IoError* error) {
  IoError ignored;
  if (error == nullptr) error = &ignored;
  std::optional<Parsed> p = Parse(path);
  // Logged before anything can fail, so refused opens appear too.
  Record("Open " + (p ? Written(*p) : std::string(path)));
  if (!p) {
    *error = IoError::kInvalid;
    return nullptr;
  }
  std::string written = Written(*p);
  // Planned failures come before the tree is looked at, so they hit missing files as well.
  if ((*error = TakeFailure(&open_failures_, {written})) != IoError::kOk) {
    return nullptr;
  }
  if (p->parts.empty() || p->trailing_separator) {
    *error = IoError::kAccessDenied;
    return nullptr;
  }
  bool writer = options.access != Access::kRead;
  // The node is fresh and stays out of nodes_: NUL opens in a directory that does not exist too,
  // whatever the disposition, and two handles on it cannot conflict.
  if (Folded(p->parts.back()) == "nul") {
    auto device = std::make_shared<Node>();
    device->is_device = true;
    device->name = p->parts.back();
    *error = IoError::kOk;
    return std::make_unique<FakeFile>(this, std::move(device), options);
  }

  std::shared_ptr<Node> node = Find(*p);
  bool existed = node != nullptr;
  if (node && node->is_dir) {
    *error = IoError::kAccessDenied;
    return nullptr;
  }
  if (!node) {
    if (options.disposition == Disposition::kOpenExisting ||
        !ParentIsDirectory(*p)) {
      *error = IoError::kNotFound;
      return nullptr;
    }
  } else {
    if (options.disposition == Disposition::kCreateNew) {
      *error = IoError::kExists;
      return nullptr;
    }
    if (node->read_only && writer) {
      *error = IoError::kAccessDenied;
      return nullptr;
    }
    for (const FakeFile* other : node->opens) {
      if (other->Blocks(options.access, options.share)) {
        *error = IoError::kSharingViolation;
        return nullptr;
      }
    }
  }
  // Opening an empty file with kCreateAlways changes nothing and costs no step; with read access
  // that disposition leaves the content alone.
  const bool truncates = existed && writer &&
                         options.disposition == Disposition::kCreateAlways &&
                         !node->data.empty();
  // Comes after the refusals, so a refused open leaves the budget as it was, and before the node
  // is made, so a kill leaves no new file behind.
  if ((!node || truncates) && !Step()) {
    *error = IoError::kIo;
    return nullptr;
  }
  if (!node) {
    node = std::make_shared<Node>();
    node->name = p->parts.back();
    node->display = DisplayOf(*p);
    node->mtime = now_;
    nodes_[KeyOf(*p)] = node;
  }
  auto file = std::make_unique<FakeFile>(this, node, options);
  // Truncation comes after the sharing check, so a refused open leaves the
  // content as it was.
  if (truncates) {
    Release(node->data.size());
    node->data.clear();
    node->mtime = now_;
  }
  *error = IoError::kOk;
  return file;
}

void FakeHost::ForgetNode(const std::string& key) {
  auto it = nodes_.find(key);
  if (it == nodes_.end()) return;
  // The space comes back at once, even while handles are still open on the node.
  Release(it->second->data.size());
  nodes_.erase(it);
}

IoError FakeHost::Rename(std::string_view from, std::string_view to,
                         bool replace) {
  std::optional<Parsed> src = Parse(from);
  std::optional<Parsed> dst = Parse(to);
  Record("Rename " + (src ? Written(*src) : std::string(from)) + " " +
         (dst ? Written(*dst) : std::string(to)));
  if (!src || !dst) return IoError::kInvalid;
  IoError e = TakeFailure(&rename_failures_, {Written(*src), Written(*dst)});
  if (e != IoError::kOk) return e;
  // Spent before the checks below, unlike in Open: a rename that ends in kNotFound or kExists has
  // used a step.
  if (!Step()) return IoError::kIo;
  if (src->parts.empty() || dst->parts.empty()) return IoError::kAccessDenied;
  std::shared_ptr<Node> node = Find(*src);
  if (!node) return IoError::kNotFound;
  if (!ParentIsDirectory(*dst)) return IoError::kNotFound;

  std::string src_key = KeyOf(*src);
  std::string dst_key = KeyOf(*dst);
  // The added '\' tells C:\a\b, which lies inside C:\a, from the sibling C:\ab.
  if (dst_key.size() > src_key.size() &&
      dst_key.compare(0, src_key.size() + 1, src_key + "\\") == 0) {
    return IoError::kInvalid;  // a directory into itself
  }
  std::string new_display;
  std::shared_ptr<Node> target = Find(*dst);
  if (target == node) {
    // Only the letter case changes.
    Parsed parent = *dst;
    // Allowed without replace too. The parent keeps its stored spelling and the last name is taken
    // as typed; a root parent already ends in its separator.
    parent.parts.pop_back();
    new_display = DisplayOf(parent);
    if (!parent.parts.empty()) new_display += parent.root.empty() ? '/' : '\\';
    new_display += dst->parts.back();
  } else if (target) {
    if (!replace) return IoError::kExists;
    if (target->is_dir || node->is_dir) return IoError::kAccessDenied;
    new_display = target->display;  // the variant that exists is replaced
    // Must precede the move: afterwards dst_key would name the moved node, and that one would be
    // dropped.
    ForgetNode(dst_key);
  } else {
    new_display = DisplayOf(*dst);
  }

  // Move the node and, for a directory, everything below it.
  std::string old_display = node->display;
  // Keys below a directory begin with its key, so the whole subtree is keyed anew: for C:\a to
  // C:\b, c:\a\x.txt becomes c:\b\x.txt.
  std::vector<std::pair<std::string, std::shared_ptr<Node>>> moved;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (it->first == src_key ||
        it->first.compare(0, src_key.size() + 1, src_key + "\\") == 0) {
      moved.emplace_back(dst_key + it->first.substr(src_key.size()),
                         it->second);
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [key, moved_node] : moved) {
    // old_display is a copy because node->display itself changes in this loop, and the nodes below
    // still need the old length to cut at.
    moved_node->display =
        new_display + moved_node->display.substr(old_display.size());
    // Names below the renamed node stay; only their paths change.
    if (moved_node == node) {
      size_t sep = new_display.find_last_of("\\/");
      node->name = new_display.substr(sep + 1);
    }
    nodes_[key] = std::move(moved_node);
  }
  return IoError::kOk;
}

IoError FakeHost::Remove(std::string_view path) {
  std::optional<Parsed> p = Parse(path);
  Record("Remove " + (p ? Written(*p) : std::string(path)));
  if (!p) return IoError::kInvalid;
  IoError e = TakeFailure(&remove_failures_, {Written(*p)});
  if (e != IoError::kOk) return e;
  if (!Step()) return IoError::kIo;
  if (p->parts.empty()) return IoError::kAccessDenied;
  std::shared_ptr<Node> node = Find(*p);
  if (!node) return IoError::kNotFound;
  if (node->is_dir) return IoError::kAccessDenied;
  // A read-only or open file is removed all the same; handles on it keep their node.
  ForgetNode(KeyOf(*p));
  return IoError::kOk;
}

IoError FakeHost::Stat(std::string_view path, FileInfo* info) {
  std::optional<Parsed> p = Parse(path);
  Record("Stat " + (p ? Written(*p) : std::string(path)));
  if (!p) return IoError::kInvalid;
  *info = FileInfo();
  if (p->parts.empty()) {
    info->is_directory = true;
    info->writable = true;
    info->attributes = kAttrDirectory;
    return IoError::kOk;
  }
  if (Folded(p->parts.back()) == "nul" && !p->trailing_separator) {
    info->is_device = true;
    info->writable = true;
    return IoError::kOk;
  }
  std::shared_ptr<Node> node = Find(*p);
  // With a trailing separator the path may name a directory but not a file.
  if (!node || (p->trailing_separator && !node->is_dir)) {
    return IoError::kNotFound;
  }
  info->is_directory = node->is_dir;
  info->writable = !node->read_only;
  info->size = node->is_dir ? 0 : node->data.size();
  info->mtime = node->mtime;
  info->attributes = node->is_dir ? kAttrDirectory : kAttrArchive;
  if (node->read_only) info->attributes |= kAttrReadOnly;
  info->device = 1;
  info->inode = node->id;
  return IoError::kOk;
}

IoError FakeHost::SetModTime(std::string_view path, int64_t mtime) {
  std::optional<Parsed> p = Parse(path);
  Record("SetModTime " + (p ? Written(*p) : std::string(path)));
  if (!p) return IoError::kInvalid;
  if (!Step()) return IoError::kIo;
  std::shared_ptr<Node> node = Find(*p);
  if (!node) return IoError::kNotFound;
  node->mtime = mtime;
  return IoError::kOk;
}

IoError FakeHost::MakeDirectory(std::string_view path) {
  std::optional<Parsed> p = Parse(path);
  Record("MakeDirectory " + (p ? Written(*p) : std::string(path)));
  if (!p) return IoError::kInvalid;
  if (!Step()) return IoError::kIo;
  // "NUL" names the null device in every directory, as on the real host:
  // no directory can take that name.
  if (p->parts.empty() || Find(*p) || Folded(p->parts.back()) == "nul") {
    return IoError::kExists;
  }
  // Makes one level only; MakeDirs is the helper that adds missing parents.
  if (!ParentIsDirectory(*p)) return IoError::kNotFound;
  auto node = std::make_shared<Node>();
  node->is_dir = true;
  node->name = p->parts.back();
  node->display = DisplayOf(*p);
  node->mtime = now_;
  nodes_[KeyOf(*p)] = std::move(node);
  return IoError::kOk;
}

IoError FakeHost::RemoveDirectory(std::string_view path) {
  std::optional<Parsed> p = Parse(path);
  Record("RemoveDirectory " + (p ? Written(*p) : std::string(path)));
  if (!p) return IoError::kInvalid;
  if (!Step()) return IoError::kIo;
  if (p->parts.empty()) return IoError::kAccessDenied;
  std::string key = KeyOf(*p);
  auto it = nodes_.find(key);
  // A file of this name is answered like a missing one.
  if (it == nodes_.end() || !it->second->is_dir) return IoError::kNotFound;
  auto next = std::next(it);
  if (next != nodes_.end() &&
      next->first.compare(0, key.size() + 1, key + "\\") == 0) {
    return IoError::kIo;  // not empty
  }
  // Nothing to release: making a directory takes no disk space.
  nodes_.erase(it);
  return IoError::kOk;
}

IoError FakeHost::ListDirectory(std::string_view dir,
                                std::vector<DirEntry>* out) {
  out->clear();
  std::optional<Parsed> p = Parse(dir);
  Record("ListDirectory " + (p ? Written(*p) : std::string(dir)));
  if (!p) return IoError::kInvalid;
  std::string key = KeyOf(*p);
  // A root's key already ends in '\' and has no node to check. For the others the added '\' keeps
  // the directory itself and a sibling such as C:\ab out of a listing of C:\a.
  if (!p->parts.empty()) {
    auto it = nodes_.find(key);
    if (it == nodes_.end() || !it->second->is_dir) return IoError::kNotFound;
    key += '\\';
  }
  // Keys with a common prefix lie together in the ordered map, so the loop can stop at the first
  // one without it.
  for (auto it = nodes_.lower_bound(key);
       it != nodes_.end() && it->first.compare(0, key.size(), key) == 0; ++it) {
    // A further '\' marks something deeper: for "c:\w\" the key c:\w\a.txt is listed and c:\w\d\x
    // is skipped.
    if (it->first.find('\\', key.size()) != std::string::npos) continue;
    const Node& node = *it->second;
    DirEntry entry;
    entry.name = node.name;
    entry.info.is_directory = node.is_dir;
    entry.info.writable = !node.read_only;
    entry.info.size = node.is_dir ? 0 : node.data.size();
    entry.info.mtime = node.mtime;
    entry.info.attributes = node.is_dir ? kAttrDirectory : kAttrArchive;
    if (node.read_only) entry.info.attributes |= kAttrReadOnly;
    entry.info.device = 1;
    entry.info.inode = node.id;
    out->push_back(std::move(entry));
  }
  // Orders by stored spelling, byte by byte, so "B" comes before "a", unlike in the map.
  std::sort(out->begin(), out->end(), [](const DirEntry& a, const DirEntry& b) {
    return a.name < b.name;
  });
  return IoError::kOk;
}

// --- Time. ---

CivilTime FakeHost::LocalTime(int64_t t) {
  // One fixed offset serves for all times, with no summer time. At offset 0, t = -1 gives day -1
  // and second 86399, hence 1969-12-31 23:59:59.
  int64_t local = t + utc_offset_;
  int64_t days = FloorDiv(local, 86400);
  int64_t secs = local - days * 86400;
  CivilTime c;
  CivilFromDays(days, &c.year, &c.month, &c.day);
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>(secs / 60 % 60);
  c.second = static_cast<int>(secs % 60);
  // days % 7 runs from -6 to 6, so adding 11 keeps the sum positive: day 0 gives 4 and day -1
  // gives 3, with Sunday as 0.
  c.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01: Thu
  c.yearday = static_cast<int>(days - DaysFromCivil(c.year, 1, 1));
  return c;
}

int64_t FakeHost::FromLocalTime(const CivilTime& c) {
  // Months out of range carry into years, as mktime() does.
  int64_t months = int64_t{c.year} * 12 + (c.month - 1);
  // Month 14 of 2023 is 24289 months, that is 2024 with 1 left over, so February 2024. Month 0
  // becomes December of the year before.
  int64_t year = FloorDiv(months, 12);
  int month = static_cast<int>(months - year * 12) + 1;
  // Day and time of day are simply added, so they carry too: day 0 is the last day of the month
  // before. weekday and yearday are not read.
  int64_t days = DaysFromCivil(year, month, 1) + (c.day - 1);
  return days * 86400 + int64_t{c.hour} * 3600 + int64_t{c.minute} * 60 +
         c.second - utc_offset_;
}

void FakeHost::SleepSeconds(int seconds) {
  Record("Sleep " + std::to_string(seconds));
  // Returns at once and moves the fake clock instead. Zero or negative seconds are logged and
  // counted but do not move it.
  ++sleep_count_;
  if (seconds > 0) {
    now_ += seconds;
    slept_seconds_ += seconds;
  }
}

// --- Programs, console, environment. ---

int FakeHost::RunProgram(const std::vector<std::string>& argv,
                         const ProcessOptions& options) {
  std::string line = "Run";
  for (const std::string& a : argv) line += " " + a;
  if (!options.working_directory.empty())
    line += " (in " + options.working_directory + ")";
  Record(std::move(line));
  // Grows in step with program_directories_, so one index gives the arguments and the directory of
  // a run.
  programs_run_.push_back(argv);
  program_directories_.push_back(options.working_directory);
  // Nothing is executed here. A handler answers the run and leaves the queue untouched; without
  // one the queued exit codes are used in order, and then 0.
  if (handler_) return handler_(argv);
  if (exit_codes_.empty()) return 0;
  int code = exit_codes_.front();
  exit_codes_.pop_front();
  return code;
}

int FakeHost::RunShell(const std::string& command,
                       const ProcessOptions& options) {
  std::string line = "Shell " + command;
  if (!options.working_directory.empty())
    line += " (in " + options.working_directory + ")";
  Record(std::move(line));
  // The first element tells a shell command from a program, as both go to the same handler, lists
  // and exit code queue.
  std::vector<std::string> argv = {"<shell>", command};
  programs_run_.push_back(argv);
  program_directories_.push_back(options.working_directory);
  if (handler_) return handler_(argv);
  if (exit_codes_.empty()) return 0;
  int code = exit_codes_.front();
  exit_codes_.pop_front();
  return code;
}

bool FakeHost::ReadConsoleLine(std::string* line) {
  // False stands for the end of input and leaves *line as it was.
  if (console_.empty()) return false;
  *line = std::move(console_.front());
  console_.pop_front();
  return true;
}

void FakeHost::SetEnv(std::string_view name, std::string_view value) {
  env_[std::string(name)] = std::string(value);
}

void FakeHost::UnsetEnv(std::string_view name) {
  env_.erase(std::string(name));
}

std::optional<std::string> FakeHost::GetEnv(std::string_view name) {
  auto it = env_.find(std::string(name));
  // A variable set to an empty value is still set: it gives an empty string, an unset one nullopt.
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

}  // namespace zam
