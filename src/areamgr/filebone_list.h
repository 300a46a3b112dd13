// The FileBone lists: files published by file-distribution backbones that
// name the areas one can request from an uplink. The configuration names
// each list with its uplink:
//
//   FileBone <listfile> <fromname> <toname> <address> <level>[/<keys>]
//            [<prefix>]
//
// A list names one area a line:
//
//   Area <tag> <level>[/<keys>] <marks> <description>
//
// Marks: "!" distributed by all hubs, "." by some hubs (else private), "*"
// the area may also be sent upstream, "&" not output. Lines empty or
// beginning with ";" or "%" (after blanks) are comments; other lines are
// ignored. A level that does not read as a number makes the area need
// level 65535 and every key.
//
// All lists are read once, on the first query after the configuration is
// complete, into one index sorted by tag (equal tags in statement order).
#ifndef ZAM_AREAMGR_FILEBONE_LIST_H_
#define ZAM_AREAMGR_FILEBONE_LIST_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "areamgr/record_store.h"
#include "config/config_text.h"
#include "core/fido_address.h"

namespace zam {

// One FileBone statement.
struct FileBoneSource {
  std::string list_file;  // at most 259 characters
  std::string from_name;  // at most 35: sender of requests to the uplink
  std::string to_name;    // at most 35: the uplink's area manager
  FidoAddress address;    // the uplink serving the list's areas
  uint16_t level = 0;     // access a link needs for forwarded requests
  uint32_t keys = 0;
  std::string prefix;  // at most 19, before each forwarded tag; may be ""
  int number = 0;      // 0, 1, 2... in statement order
};

// Distribution of a backbone area.
inline constexpr uint8_t kBoneAllHubs = 1;   // "!", shown "A"
inline constexpr uint8_t kBoneSomeHubs = 2;  // ".", shown "S"
inline constexpr uint8_t kBonePrivate = 3;   // shown "P"

// One area of the index: a view of its record, valid as long as the
// FileBoneList. Cheap to copy.
class FileBoneArea {
 public:
  FileBoneArea(std::string_view record, const FileBoneSource* source)
      : record_(record), source_(source) {}

  std::string_view tag() const;
  std::string_view description() const;  // "" when the list gives none
  uint16_t level() const;                // access level needed
  uint32_t keys() const;                 // access keys needed
  // kDirectionIn, kDirectionOut or kDirectionBoth (config/file_link.h).
  uint8_t direction() const;
  // kBoneAllHubs, kBoneSomeHubs or kBonePrivate.
  uint8_t distribution() const;
  // A FileArea of this tag exists here.
  bool local() const;
  const FileBoneSource& source() const { return *source_; }

 private:
  std::string_view record_;
  const FileBoneSource* source_;
};

// "A", "S" or "P" for a distribution.
char DistributionLetter(uint8_t distribution);
// "I", "O", "*" for a direction, else a blank.
char DirectionLetterOf(uint8_t direction);

// What FirstBoneArea lets through.
struct BoneFilter {
  bool skip_local = true;      // leave out the areas that exist here
  uint16_t level = 65535;      // areas needing at most this level
  uint32_t keys = 0xFFFFFFFF;  // areas needing no other keys
  uint8_t direction_mask = 0;  // areas whose direction has these bits
  uint8_t highest_distribution = kBonePrivate;
};

class FileBoneList {
 public:
  FileBoneList();

  // Takes a FileBone line: kNotMine for any other keyword, kWrong when a
  // required token is missing or the address or level does not parse
  // (nothing is added).
  StatementResult ParseStatement(std::string_view line);

  const std::vector<FileBoneSource>& sources() const { return sources_; }

  // The first backbone area with `tag` (without regard to case; of the
  // earliest statement when several lists have it), or none. With
  // `mark_local` every area of that tag is marked as existing here. Reads
  // the lists on the first call without `mark_local`: marks given before
  // are kept and applied then, so the configuration can mark its areas
  // while FileBone statements are still to come.
  std::optional<FileBoneArea> FindBoneArea(std::string_view tag,
                                           bool mark_local);

  // The backbone areas that pass `filter`, in reading order (lists in
  // statement order, areas in file order): the first, then the one after
  // the last returned; none at the end.
  std::optional<FileBoneArea> FirstBoneArea(const BoneFilter& filter);
  std::optional<FileBoneArea> NextBoneArea();

  // The number of areas read from the lists (reads them when needed).
  size_t AreaCount();

  // Reads the lists now when not yet done.
  void BuildIndex();

 private:
  FileBoneArea View(std::string_view record) const;
  bool Passes(const FileBoneArea& area) const;
  void MarkLocal(size_t first, std::string_view tag);
  void ReadList(const FileBoneSource& source);

  std::vector<FileBoneSource> sources_;
  RecordStore index_;
  bool built_ = false;
  // Tags marked local before the index was built, upper case.
  std::unordered_set<std::string> early_local_;
  BoneFilter filter_;
  RecordStore::Position at_;
  bool iterating_ = false;
};

}  // namespace zam

#endif  // ZAM_AREAMGR_FILEBONE_LIST_H_
