// FileArea statements: the file echo areas, their linked nodes, and the
// table that holds them.
//
//   FileArea <tag> <path> <direction> [#<aka>] [-0<days>] [<link> ...]
//
// A link word is flag letters followed by an address relative to the
// previous link (the first relative to the area's AKA or the main address):
// "500 O504 .1 H1:1/1".
#ifndef ZAM_CONFIG_FILE_AREA_H_
#define ZAM_CONFIG_FILE_AREA_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/area_link_list.h"
#include "config/file_link.h"
#include "core/fido_address.h"

namespace zam {

struct Config;

// FileAreaRec flags, besides the kDirection* bits: files of a passthru
// area are kept `days` days, then cleaned.
inline constexpr uint8_t kAreaPassthru = 0x01;

inline constexpr uint8_t kAreaNew =
    0x01;  // created in this run, no line in the area file yet
inline constexpr uint8_t kAreaTagHasBlanks = 0x40;   // written in quotes
inline constexpr uint8_t kAreaPathHasBlanks = 0x80;  // written in quotes

struct FileAreaRec {
  std::string tag;
  std::string path;                // the area directory, ending in a separator
  AreaLinkList links;              // in statement order
  std::optional<FidoAddress> aka;  // our address here; none: the main one
  uint8_t flags = 0;               // kAreaPassthru and the kDirection* bits
  uint8_t quote_flags = 0;         // kAreaNew, kArea*HasBlanks
  uint16_t days = 0;               // keeping time of a passthru area
};

// The FileAreas in statement order, with the column widths of the area
// file. Records keep their address for as long as the table lives; a
// stored record's tag must not change (the index holds it).
class FileAreaTable {
 public:
  FileAreaTable() = default;
  FileAreaTable(FileAreaTable&&) = default;
  FileAreaTable& operator=(FileAreaTable&&) = default;

  // Appends `area` and widens the columns for its tag and path; returns the
  // stored record.
  FileAreaRec* Add(FileAreaRec area);
  // Inserts `area` before the first area whose tag is greater (without
  // regard to case; equal tags go after) and widens the columns; returns
  // the stored record. Other records keep their address.
  FileAreaRec* InsertSorted(FileAreaRec area);
  // Takes `area` (a stored record) out of the table; it is destroyed.
  void Remove(const FileAreaRec* area);
  // The first area whose tag equals `tag` without regard to case, or null.
  // Constant time; the first lookup indexes the whole table (a run that
  // looks up no area, such as an empty toss, does not pay for it).
  const FileAreaRec* FindArea(std::string_view tag) const;
  FileAreaRec* FindArea(std::string_view tag);

  // A link list holding a copy of `entries` in storage shared by the
  // table's areas, for an area about to be added: the areas of a large
  // configuration then cost no allocation each. The list must go into an
  // area of this table.
  AreaLinkList PoolLinks(const AreaLinkEntry* entries, size_t size) {
    return link_pool_.Store(entries, size);
  }
  // The same without a copy: the entries are written into the room
  // ReserveLinks gives (AreaLinkPool::Reserve), then CommitLinks makes the
  // list of the first `size` of them.
  AreaLinkEntry* ReserveLinks(size_t size) { return link_pool_.Reserve(size); }
  AreaLinkList CommitLinks(size_t size) { return link_pool_.Commit(size); }

  size_t size() const { return areas_.size(); }
  bool empty() const { return areas_.empty(); }
  FileAreaRec& operator[](size_t i) { return *areas_[i]; }
  const FileAreaRec& operator[](size_t i) const { return *areas_[i]; }

  // The longest tag and path seen, each counted two longer when it holds a
  // blank (the quotes written around it).
  int32_t tag_width() const { return tag_width_; }
  int32_t path_width() const { return path_width_; }

 private:
  // The index: open addressing with linear probing over a power-of-two
  // number of slots, at most three quarters of them used; a slot holds the
  // first area of its tag (compared without regard to case) and the hash
  // of the upper-case tag. Empty until the first lookup.
  struct Slot {
    uint64_t hash = 0;
    FileAreaRec* area = nullptr;  // null: empty
  };
  static uint64_t HashTag(std::string_view tag);
  // The slot holding `tag`, or the empty slot where it would go.
  size_t SlotOf(std::string_view tag, uint64_t hash) const;
  // Indexes every area, once.
  void BuildIndex() const;
  // Indexes `stored` unless an area of its tag is indexed already.
  void Index(FileAreaRec* stored) const;
  void Widen(const FileAreaRec& stored);
  // A record for `area`, in the record blocks.
  FileAreaRec* Store(FileAreaRec area);

  // The records, in blocks that never move; `areas_` gives their order.
  // Removed records are emptied and kept for the next area.
  // Each block is filled up to the capacity reserved for it, never beyond,
  // so that it never moves its records.
  std::vector<std::vector<FileAreaRec>> blocks_;
  std::vector<FileAreaRec*> free_records_;
  std::vector<FileAreaRec*> areas_;
  AreaLinkPool link_pool_;
  mutable std::vector<Slot> slots_;
  mutable size_t used_slots_ = 0;
  mutable bool indexed_ = false;
  int32_t tag_width_ = 0;
  int32_t path_width_ = 0;
};

// Parses the argument text of a FileArea statement (after the keyword),
// appends the area to config->file_areas and reports its tag to the
// FileBone list as local (when FileBone statements name lists; they all
// come before the first FileArea). Errors are reported with "!Cfg Error: ...";
// true when the area was defined (undefined AKAs, flags and links only drop
// their part).
bool ParseFileArea(std::string_view args, Config* config);

// The effective values of a link in an area: the entry's part, else the
// FileLink's, else (direction only) the area's. `entry` may be null.
uint8_t EffectiveDirection(const AreaLinkEntry* entry, const FileLinkRec& link,
                           const FileAreaRec& area);
// kFlavourNormal when neither entry nor link names one.
uint8_t EffectiveFlavour(const AreaLinkEntry* entry, const FileLinkRec& link);
// 0 (with a TIC), kSendWithTic or kSendNoTic.
uint8_t EffectiveSendMode(const AreaLinkEntry* entry, const FileLinkRec& link);

// 'I', 'O', '*' or ' ' for the effective direction.
char DirectionLetter(const AreaLinkEntry* entry, const FileLinkRec& link,
                     const FileAreaRec& area);

}  // namespace zam

#endif  // ZAM_CONFIG_FILE_AREA_H_
