// Finds files on a case-sensitive file system by names compared without
// regard to case (ASCII), as FidoNet names are.
//
// A name that exists as written costs one stat() and no directory scan. For
// a name that does not, the resolver scans its directory once and keeps the
// names it found, keyed by their folded form, together with the directory's
// identity and time stamps (inode, mtime, ctime, size). Every later lookup
// in that directory re-stats it and rescans only when the stamp changed, so
// files added by other programs (the mailer, the tosser) are seen while a
// run goes on. A miss costs two stat() calls (the name, the directory),
// a name to create one (the directory). When another program changed a
// large directory, a short name is looked up by trying its case variants
// (TK000001.TIC has 32) until the variants tried add up to the size of the
// directory; only then is it rescanned.
// Changes made through the resolver's owner update the kept names in place
// (see BeforeChange/AfterChange) instead of forcing a rescan.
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

  // An existing file or directory: *actual is its path as stored (each
  // missing component replaced by its first case variant in byte order),
  // *st its stat(). kNotFound when no variant exists, kAccessDenied when a
  // directory on the way cannot be searched.
  [[nodiscard]] IoError FindExisting(const std::string& path,
                                     std::string* actual, struct stat* st);

  // The name to use for creating or replacing `path`: the existing file or
  // a case variant of it (*exists true), else the name as written in the
  // directory as found (*exists false). kNotFound when the directory is
  // missing. *dir receives the directory part of *actual as found ("" for
  // a bare relative name, which means the current directory).
  [[nodiscard]] IoError FindForCreate(const std::string& path,
                                      std::string* actual, std::string* dir,
                                      bool* exists);

  // Brackets a change made to directory `dir` (as found): call
  // BeforeChange, change the directory, then AfterChange with the result
  // of BeforeChange and the names added or removed (nullopt instead when
  // the change failed). The kept names are updated only when nobody else
  // changed the directory since they were read; otherwise they stay out of
  // date and the next lookup finds them so.
  [[nodiscard]] std::optional<Stamp> BeforeChange(const std::string& dir);
  void AfterChange(const std::string& dir, const std::optional<Stamp>& before,
                   std::string_view added, std::string_view removed);

  // Replaces what is kept for `dir` by a listing made by the caller; `stamp`
  // must have been read before the listing.
  void Remember(const std::string& dir, const Stamp& stamp,
                const std::vector<std::string>& names);

  // Forgets everything kept (directory removed or renamed).
  void Clear() { dirs_.clear(); }

  static Stamp StampOf(const struct stat& st);
  // Splits `path` at its last '/': "a/b" -> "a", "b"; "/b" -> "/", "b";
  // "b" -> "", "b". Trailing slashes must have been removed.
  static void Split(const std::string& path, std::string* dir,
                    std::string* name);
  static std::string Join(const std::string& dir, std::string_view name);

  // Number of directory scans made (for benchmarks and tests).
  uint64_t scans() const { return scans_; }

 private:
  // The names of one folding: the first in byte order, and how many.
  struct Variants {
    std::string first;
    int count = 0;
  };
  struct DirNames {
    Stamp stamp;
    std::unordered_map<std::string, Variants> names;  // by folded name
    uint64_t total = 0;                               // names in all
    uint64_t probed = 0;  // variants tried since the directory changed
    void Add(std::string_view name);
    // False when the kept names can no longer be trusted (the first
    // variant went while others remain).
    bool Remove(std::string_view name);
  };

  enum class Known { kUnknown, kAbsent, kPresent };
  // What the kept names of `dir` say about `name` when they are still
  // current (one stat() of the directory): absent in every case, or
  // present as *stored. kUnknown when `dir` is not kept or changed.
  Known FromKept(const std::string& dir, std::string_view name,
                 std::string* stored);

  // The first existing case variant of `name` in `dir` other than `name`
  // itself, found by stat() of each.
  std::optional<std::string> ProbeVariants(const std::string& dir,
                                           std::string_view name);

  // The name in `dir` that folds like `name`, or nullopt. `st` is the
  // directory's current stat().
  std::optional<std::string> Lookup(const std::string& dir,
                                    const struct stat& st,
                                    std::string_view name);

  std::unordered_map<std::string, DirNames> dirs_;
  uint64_t scans_ = 0;
};

}  // namespace zam

#endif  // ZAM_PLATFORM_CASE_RESOLVER_H_
