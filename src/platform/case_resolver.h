// Finds files on a case-sensitive file system by names compared without
// regard to case (ASCII), as FidoNet names are.
//
// A name that exists as written costs one stat() and no directory scan. For
// a name that does not, the resolver scans its directory once and keeps
// what it found, together with the directory's identity and time stamps
// (inode, mtime, ctime, size). Every later lookup in that directory
// re-stats it and rescans only when the stamp changed, so files added by
// other programs (the mailer, the tosser) are seen while a run goes on. A
// miss costs two stat() calls (the name, the directory), a name to create
// one (the directory), plus one per kept shape (below) that gives another
// spelling of the name. When another program changed a large directory, a
// short name is looked up by trying its case variants (TK000001.TIC has 32)
// until the variants tried add up to the size of the directory; only then
// is it rescanned.
//
// What is kept of a directory does not grow with the names in it that
// share a letter case. A directory holds mostly names of one or a few
// "shapes" (all upper case like TK000001.TIC, all lower case like
// 139c0064.flo); once a shape counts many names, the shape is kept instead
// of its names, and a lookup tries the name in each kept shape with one
// stat() (a miss of a name in its own shape costs nothing more). Only
// names of rare shapes, and small directories, are kept one by one. So
// the hundred thousand TICs a run can write into TicHold cost a few bytes,
// not eleven megabytes, and a directory that other programs filled costs
// no more.
//
// Changes made through the resolver's owner update what is kept in place
// (see BeforeChange/AfterChange) instead of forcing a rescan.
//
// The stat() of a directory made right after a change of ours stands for
// the stat() the lookup or change in the next host call would make (see
// BeginCall; within a few milliseconds, and no change of ours between): a
// change another program makes in that instant is seen as one made just
// after that stat() would be, by the next lookup that stat()s. A stat()
// that only asks what a path is (Stat of a directory, the source of a
// rename) is answered likewise by one of the same path from the previous
// host call.
// Likewise the names a lookup found missing in a directory are kept with
// its stamp, so that asking for one again (a file moved in after we found
// it absent there) costs the directory's stat() alone.
//
// Limit: a change by another program that leaves the directory's time stamps
// as they were is not seen. Linux 6.13 and later give a fine-grained stamp
// to any change made after the stamp was read, so this does not happen
// there; on older kernels a change in the same clock tick as a scan can be
// missed until the directory changes again.
#ifndef ZAM_PLATFORM_CASE_RESOLVER_H_
#define ZAM_PLATFORM_CASE_RESOLVER_H_

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/host.h"

namespace zam {

// ASCII lower case of `name`.
std::string FoldCase(std::string_view name);

class CaseResolver {
 public:
  // What identifies one state of a directory.
  struct Stamp {
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
    int64_t size = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };

  // Which stat() from the previous host call may stand for a new one.
  enum class Recent {
    kAfterChange,  // of a directory, made right after a change of ours
    kDirectory,    // of a directory: the caller asks only what it is
    kAny,          // of any file: the caller uses only its type, device and
                   // inode, which a name keeps while its directory stays
  };

  // An existing file or directory: *actual is its path as stored (each
  // missing component replaced by its first case variant in byte order),
  // *st its stat(). kNotFound when no variant exists, kAccessDenied when a
  // directory on the way cannot be searched. `recent` applies to the
  // stat() of `path` itself; the directories on the way whose names are
  // looked up are stat()ed anew unless a change of ours came right before.
  [[nodiscard]] IoError FindExisting(const std::string& path,
                                     std::string* actual, struct stat* st,
                                     Recent recent = Recent::kAfterChange);

  // The name to use for creating or replacing `path`. When the file exists
  // under other letters than written (a case variant of the name, or the
  // name in a directory found under other letters), *actual is that path
  // and *found is true. Otherwise *found is false and *actual is `path`
  // within its directory as found; whether that name exists is left to the
  // create or rename that follows (it finds out at no cost, and creation
  // mostly meets names that do not exist). kNotFound when the directory is
  // missing. *dir receives the directory part of *actual ("" for a bare
  // relative name, which means the current directory); *before the state
  // of *dir as just checked, to pass to AfterChange (nullopt when nothing
  // is kept for it). `actual` and `dir` must not be `path`.
  [[nodiscard]] IoError FindForCreate(const std::string& path,
                                      std::string* actual, std::string* dir,
                                      bool* found,
                                      std::optional<Stamp>* before);

  // Brackets a change made to directory `dir` (as found): call
  // BeforeChange (or take FindForCreate's *before), change the directory,
  // then AfterChange with that result and the names added or removed.
  // What is kept is updated only when nobody else changed the directory
  // since it was read; otherwise it stays out of date and the next lookup
  // finds it so.
  [[nodiscard]] std::optional<Stamp> BeforeChange(std::string_view dir);
  void AfterChange(std::string_view dir, const std::optional<Stamp>& before,
                   std::string_view added, std::string_view removed);

  // Lists `dir` for the caller: `visit` is called with each name (not "."
  // and ".."), and what the listing found replaces what is kept for `dir`.
  // `stamp` must have been read before. False, with errno set, when the
  // directory cannot be read.
  [[nodiscard]] bool List(const std::string& dir, const Stamp& stamp,
                          const std::function<void(std::string_view)>& visit);

  // Forgets everything kept (directory removed or renamed).
  void Clear() {
    dirs_.clear();
    ForgetRecent();
  }

  // The owner calls BeginCall at the start of every host call that touches
  // the file system or waits, and ForgetRecent right after every change it
  // makes (before its AfterChange): what was stat()ed before the previous
  // host call, or before a change of ours, is stat()ed again.
  void BeginCall();
  void ForgetRecent();

  // Whether `name` was found missing in `dir` (as written) while `dir` had
  // the stamp kept for it: a cheap hint, no call made. KnownAbsent then
  // tells whether it still holds for `now`, the directory's state just
  // checked (FindForCreate's *before).
  bool MaybeAbsent(std::string_view dir, std::string_view name) const;
  bool KnownAbsent(std::string_view dir, std::string_view name,
                   const std::optional<Stamp>& now) const;

  static Stamp StampOf(const struct stat& st);
  // Splits `path` at its last '/': "a/b" -> "a", "b"; "/b" -> "/", "b";
  // "b" -> "", "b". Trailing slashes must have been removed.
  static void Split(const std::string& path, std::string* dir,
                    std::string* name);
  // The same as views into `path`.
  static void Split(std::string_view path, std::string_view* dir,
                    std::string_view* name);
  static std::string Join(const std::string& dir, std::string_view name);

  // Number of directory scans made (for benchmarks and tests).
  uint64_t scans() const { return scans_; }
  // Number of names kept one by one, in all directories (tests).
  uint64_t kept_names() const;

 private:
  // How the letters of a name are cased: all upper, all lower, or mixed
  // as given by a mask over its letters (bit i set: the i-th letter is
  // lower case). Upper and lower fit names of any length; a mixed shape
  // fits names of its number of letters.
  struct Shape {
    enum Kind : uint8_t { kUpper, kLower, kMixed };
    Kind kind = kUpper;
    uint8_t letters = 0;  // kMixed only
    uint64_t mask = 0;    // kMixed only
    friend bool operator==(const Shape&, const Shape&) = default;
    friend bool operator<(const Shape& a, const Shape& b) {
      if (a.kind != b.kind) return a.kind < b.kind;
      if (a.letters != b.letters) return a.letters < b.letters;
      return a.mask < b.mask;
    }
  };
  enum class ShapeResult { kNoLetters, kShaped, kUnshaped };
  // kNoLetters: the name is its only variant; kUnshaped: mixed with more
  // letters than a mask holds.
  static ShapeResult ShapeOf(std::string_view name, Shape* shape);
  // `folded` (lower case) with its letters cased as `shape` says; false
  // when the shape does not fit it.
  static bool Apply(const Shape& shape, std::string_view folded,
                    std::string* out);

  // The names of one folding kept one by one: the first in byte order,
  // and how many.
  struct Variants {
    std::string first;
    int count = 0;
  };
  struct DirNames {
    Stamp stamp;
    std::vector<Shape> shapes;  // shapes whose names are not kept
    std::unordered_map<std::string, Variants> odd;  // the others, folded
    uint64_t total = 0;                             // names in all
    uint64_t probed = 0;  // variants tried since the directory changed
    std::vector<std::string> absent;  // names found missing, as written
    size_t compact_at = 0;            // odd.size() at which Compact() is due
    bool Covers(const Shape& s) const;
    void Add(std::string_view name);
    // False when what is kept can no longer be trusted (the first variant
    // went while others remain, or it is not known whether the name was
    // kept one by one).
    bool Remove(std::string_view name);
    // Takes the shapes that many kept names share into `shapes` and drops
    // those names.
    void Compact();
  };

  // The first existing case variant of `name` in `dir` other than `name`
  // itself according to `kept` (current): a name kept one by one is
  // trusted, a name in a kept shape is stat()ed (*st is then its stat()
  // and *have_st true). *unknown when `kept` contradicts what is known of
  // the name (`name_missing`: the name as written does not exist).
  std::optional<std::string> Variant(std::string_view dir, const DirNames& kept,
                                     std::string_view name, bool name_missing,
                                     struct stat* st, bool* have_st,
                                     bool* unknown);

  // The first existing case variant of `name` in `dir` other than `name`
  // itself, found by stat() of each.
  std::optional<std::string> ProbeVariants(const std::string& dir,
                                           std::string_view name,
                                           struct stat* st);

  // Scans `dir` and keeps its names with stamp `stamp`, calling `visit`
  // (when given) with each; nullptr when it cannot be read.
  DirNames* Rescan(
      const std::string& dir, const Stamp& stamp,
      const std::function<void(std::string_view)>* visit = nullptr);

  // The first existing variant of `name` in `dir` other than `name`
  // itself, or nullopt; `name_missing` as for Variant(). `dir_st` is the
  // directory's current stat(). *st is the variant's stat() when *have_st.
  std::optional<std::string> Lookup(const std::string& dir,
                                    const struct stat& dir_st,
                                    std::string_view name, bool name_missing,
                                    struct stat* st, bool* have_st);

  // stat() of `path`, or the one made of it in this host call or the
  // previous one when `recent` allows it. False with errno set when it
  // fails.
  bool RecentStat(const std::string& path, struct stat* st,
                  Recent recent = Recent::kAfterChange);
  void Remember(const std::string& path, const struct stat& st,
                bool after_change);
  // `dir` joined with `name` in path_, for a call that needs its text.
  const char* JoinedPath(std::string_view dir, std::string_view name);

  // The stat()s remembered are slots that are reused, text and all: a
  // slot that went is `live` no more, and the one to go when all are taken
  // is the live one remembered first (`order`).
  struct RecentEntry {
    std::string path;
    struct stat st;
    uint64_t call = 0;
    int64_t at_ms = 0;
    uint64_t order = 0;
    bool after_change = false;
    bool live = false;
  };

  // Directories are looked up by views of the paths asked for.
  struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const {
      return std::hash<std::string_view>()(s);
    }
  };
  std::unordered_map<std::string, DirNames, PathHash, std::equal_to<>> dirs_;
  std::vector<RecentEntry> recent_;  // kMaxRecent slots at most
  size_t recent_live_ = 0;
  uint64_t recent_order_ = 0;
  uint64_t call_ = 0;
  uint64_t scans_ = 0;
  std::string path_;    // JoinedPath()'s text
  std::string folded_;  // Variant()'s folded name
};

}  // namespace zam

#endif  // ZAM_PLATFORM_CASE_RESOLVER_H_
