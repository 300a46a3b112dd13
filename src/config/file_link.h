// FileLink statements: the nodes files are exchanged with, and the table
// that holds them.
//
//   FileLink <address> <password> [#<aka>] <flags> [<attributes>]
//            [<level>[/<keys>]] [<mask> ...]
#ifndef ZAM_CONFIG_FILE_LINK_H_
#define ZAM_CONFIG_FILE_LINK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/area_link_list.h"
#include "core/fido_address.h"
#include "msgapi/xmsg.h"

namespace zam {

struct Config;

// The flags byte of a FileLink, also used by the link entries of an area
// (where a zero part means "take it from the FileLink").
inline constexpr uint8_t kFlavourMask = 0x07;    // 0 none, then one of:
inline constexpr uint8_t kFlavourNormal = 1;     // "N" or "F"
inline constexpr uint8_t kFlavourHold = 2;       // "H"
inline constexpr uint8_t kFlavourCrash = 3;      // "C"
inline constexpr uint8_t kFlavourDirect = 4;     // "D"
inline constexpr uint8_t kDirectionMask = 0x18;  // 0 none, then one of:
inline constexpr uint8_t kDirectionIn =
    0x08;  // "I": the link only feeds the area
inline constexpr uint8_t kDirectionOut = 0x10;   // "O": the link only receives
inline constexpr uint8_t kDirectionBoth = 0x18;  // "*"
inline constexpr uint8_t kSendModeMask = 0x60;   // 0 none, then one of:
inline constexpr uint8_t kSendWithTic = 0x20;    // "S"
inline constexpr uint8_t kSendNoTic = 0x40;  // "T": the file goes without a TIC

// Netmail attributes (also those of announcement messages) are the
// message-base library's kMsg* bits; "D", direct, is crash and hold
// together, as a stored message says it.
inline constexpr uint32_t kMsgDirect = kMsgCrash | kMsgHold;

struct FileLinkRec {
  FidoAddress address;
  std::string password;             // TIC and FileFix password
  FidoAddress aka;                  // our address towards this link
  uint8_t flags = 0;                // kFlavour*, kDirection*, kSend* parts
  uint16_t netmail_attributes = 0;  // kMsg* bits
  uint16_t level = 0;               // FileFix access level
  uint32_t keys = 0;  // FileFix keys: bits 0-7 "1"-"8", 8-31 "A"-"X"
  // Area-tag masks of new areas linked to this link automatically, in the
  // reverse order of the statement.
  std::vector<std::string> auto_link_masks;
  // The statement came before any Address: the AKA is chosen once the AKA
  // table is complete.
  bool aka_pending = false;
  // The link's place in the FileLink table, set when it is stored there:
  // what the link entries of the areas name it by.
  uint32_t index = 0;
};

// The value of one flag letter of FileLink flags and FileArea link words
// ("*", "I", "O", "N", "F", "H", "C", "D", "S", "T", either case); 0 for any
// other character.
uint8_t LinkFlagValue(char c);

// The FileLinks in statement order. Records keep their address and place
// for as long as the table lives (area link entries name them by their
// place); a stored link's FidoNet address must not change (the index
// holds it).
class FileLinkTable {
 private:
  // The index: open addressing with linear probing over a power-of-two
  // number of slots, at most half of them used; a slot holds the first
  // link of its address.
  struct Slot {
    uint64_t key = 0;
    FileLinkRec* link = nullptr;  // null: empty
  };

 public:
  FileLinkTable() = default;
  FileLinkTable(FileLinkTable&&) = default;
  FileLinkTable& operator=(FileLinkTable&&) = default;

  // Appends `link` (at most kMaxFileLinks of them); returns the stored
  // record, its `index` set to its place.
  FileLinkRec* Add(FileLinkRec link);
  // The first link with an equal address, or null. Constant time.
  const FileLinkRec* FindLink(const FidoAddress& address) const {
    return FindLinkPacked(PackAddress(address));
  }
  FileLinkRec* FindLink(const FidoAddress& address) {
    return FindLinkPacked(PackAddress(address));
  }
  // The same for an address as PackAddress gives it.
  const FileLinkRec* FindLinkPacked(uint64_t packed) const {
    return slots_.empty() ? nullptr : slots_[SlotOf(packed)].link;
  }
  FileLinkRec* FindLinkPacked(uint64_t packed) {
    return slots_.empty() ? nullptr : slots_[SlotOf(packed)].link;
  }

  // FindLinkPacked for many lookups in a row (the link list of a FileArea
  // line), with the index held in registers: valid until the next Add.
  class Finder {
   public:
    FileLinkRec* Find(uint64_t packed) const {
      if (slots_ == nullptr) return nullptr;
      size_t i = Home(packed, mask_);
      while (slots_[i].link != nullptr && slots_[i].key != packed) {
        i = (i + 1) & mask_;
      }
      return slots_[i].link;
    }

   private:
    friend class FileLinkTable;
    const Slot* slots_ = nullptr;  // null: no links
    size_t mask_ = 0;
  };
  Finder finder() {
    Finder f;
    if (!slots_.empty()) {
      f.slots_ = slots_.data();
      f.mask_ = slots_.size() - 1;
    }
    return f;
  }

  size_t size() const { return links_.size(); }
  bool empty() const { return links_.empty(); }
  FileLinkRec& operator[](size_t i) { return *links_[i]; }
  const FileLinkRec& operator[](size_t i) const { return *links_[i]; }
  // The link an area's entry names.
  FileLinkRec& operator[](const AreaLinkEntry& e) { return *links_[e.link]; }
  const FileLinkRec& operator[](const AreaLinkEntry& e) const {
    return *links_[e.link];
  }

 private:
  // Where the search for `key` starts. Fibonacci hashing spreads
  // addresses that differ in the low bits only.
  static size_t Home(uint64_t key, size_t mask) {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }
  // The slot holding `key`, or the empty slot where it would go.
  size_t SlotOf(uint64_t key) const {
    const size_t mask = slots_.size() - 1;
    size_t i = Home(key, mask);
    while (slots_[i].link != nullptr && slots_[i].key != key) {
      i = (i + 1) & mask;
    }
    return i;
  }
  void Grow();

  std::vector<std::unique_ptr<FileLinkRec>> links_;
  std::vector<Slot> slots_;
};

// Parses the argument text of a FileLink statement (after the keyword) and
// appends the link to config->file_links. Errors are reported with
// "!Cfg Error: ..." (the password never shown); true when the link was
// defined.
bool ParseFileLink(std::string_view args, Config* config);

}  // namespace zam

#endif  // ZAM_CONFIG_FILE_LINK_H_
