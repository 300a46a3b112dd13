#include "config/file_area.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "areamgr/filebone_list.h"
#include "config/blank_map.h"
#include "config/config.h"
#include "config/config_text.h"
#include "core/log.h"
#include "core/path.h"
#include "core/wild_match.h"

namespace zam {

namespace {

int32_t ColumnWidth(std::string_view text) {
  int32_t width = static_cast<int32_t>(text.size());
  if (text.find(' ') != std::string_view::npos) width += 2;
  return width;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

uint64_t FileAreaTable::HashTag(std::string_view tag) {
  // FNV-1a over the upper-case letters, so that no folded copy is made.
  uint64_t h = 0xCBF29CE484222325ull;
  for (char c : tag) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  }
  // The low bits pick the slot: fold the high ones into them.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 33);
}

size_t FileAreaTable::SlotOf(std::string_view tag, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  size_t i = static_cast<size_t>(hash) & mask;
  while (slots_[i].area != nullptr &&
         (slots_[i].hash != hash || !EqualsNoCase(slots_[i].area->tag, tag))) {
    i = (i + 1) & mask;
  }
  return i;
}

void FileAreaTable::BuildIndex() const {
  if (indexed_) return;
  indexed_ = true;
  size_t slots = 64;
  while (slots * 3 < (areas_.size() + 1) * 4) slots *= 2;
  slots_.assign(slots, Slot{});
  // In table order: the first area of a tag is the one indexed.
  for (FileAreaRec* area : areas_) Index(area);
}

void FileAreaTable::Index(FileAreaRec* stored) const {
  if (!indexed_) return;
  if ((used_slots_ + 1) * 4 > slots_.size() * 3) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.area == nullptr) continue;
      size_t i = static_cast<size_t>(slot.hash) & mask;
      while (slots_[i].area != nullptr) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }
  const uint64_t hash = HashTag(stored->tag);
  Slot& slot = slots_[SlotOf(stored->tag, hash)];
  // An existing entry stays: lookups give the first of equal tags.
  if (slot.area != nullptr) return;
  slot = Slot{hash, stored};
  ++used_slots_;
}

void FileAreaTable::Widen(const FileAreaRec& stored) {
  tag_width_ = std::max(tag_width_, ColumnWidth(stored.tag));
  path_width_ = std::max(path_width_, ColumnWidth(stored.path));
}

FileAreaRec* FileAreaTable::Store(FileAreaRec area) {
  if (!free_records_.empty()) {
    FileAreaRec* const record = free_records_.back();
    free_records_.pop_back();
    *record = std::move(area);
    return record;
  }
  if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
    // Blocks grow with the table, to about 100 KiB.
    const size_t size = blocks_.empty()
                            ? 16
                            : std::min<size_t>(blocks_.back().size() * 2, 1024);
    blocks_.emplace_back().reserve(size);
  }
  return &blocks_.back().emplace_back(std::move(area));
}

FileAreaRec* FileAreaTable::Add(FileAreaRec area) {
  FileAreaRec* stored = Store(std::move(area));
  areas_.push_back(stored);
  Index(stored);
  Widen(*stored);
  return stored;
}

FileAreaRec* FileAreaTable::InsertSorted(FileAreaRec area) {
  auto pos = std::find_if(areas_.begin(), areas_.end(), [&](const auto* a) {
    return CompareNoCase(a->tag, area.tag) > 0;
  });
  FileAreaRec* stored = Store(std::move(area));
  areas_.insert(pos, stored);
  // An equal tag before it stays the one lookups give.
  Index(stored);
  Widen(*stored);
  return stored;
}

void FileAreaTable::Remove(const FileAreaRec* area) {
  auto pos = std::find(areas_.begin(), areas_.end(), area);
  if (pos == areas_.end()) return;
  FileAreaRec* const removed = *pos;
  areas_.erase(pos);
  // The record is emptied (its strings and links freed) once it is out of
  // the index and table.
  const std::string tag = std::move(removed->tag);
  *removed = FileAreaRec{};
  free_records_.push_back(removed);
  if (!indexed_) return;
  const uint64_t hash = HashTag(tag);
  // Find the slot by the record, not by its (now moved) tag.
  const size_t mask = slots_.size() - 1;
  size_t i = static_cast<size_t>(hash) & mask;
  while (slots_[i].area != nullptr && slots_[i].area != removed) {
    i = (i + 1) & mask;
  }
  if (slots_[i].area != removed) return;
  // Backward-shift deletion: every later slot of the probe run that may
  // sit at the freed place moves into it, so no lookup stops early.
  size_t j = i;
  while (true) {
    j = (j + 1) & mask;
    if (slots_[j].area == nullptr) break;
    const size_t home = static_cast<size_t>(slots_[j].hash) & mask;
    // Moves when its home is not in the cyclic range (i, j].
    if (((j - home) & mask) >= ((j - i) & mask)) {
      slots_[i] = slots_[j];
      i = j;
    }
  }
  slots_[i] = Slot{};
  --used_slots_;
  // The next area of the same tag, in table order, is the one found now.
  for (FileAreaRec* a : areas_) {
    if (EqualsNoCase(a->tag, tag)) {
      Index(a);
      break;
    }
  }
}

const FileAreaRec* FileAreaTable::FindArea(std::string_view tag) const {
  BuildIndex();
  return slots_[SlotOf(tag, HashTag(tag))].area;
}

FileAreaRec* FileAreaTable::FindArea(std::string_view tag) {
  BuildIndex();
  return slots_[SlotOf(tag, HashTag(tag))].area;
}

namespace {

// Reads the link word at `word` (its flag letters, then an address
// relative to *previous, which it replaces), the text ending at `end`.
// Each word counts as NextWord gives it, cut at kMaxWordLength characters.
// False for a flag letter that is not one.
bool ReadLinkWord(const char* word, const char* end, FidoAddress* previous,
                  uint8_t* flags) {
  const char* const cut = end - word > static_cast<ptrdiff_t>(kMaxWordLength)
                              ? word + kMaxWordLength
                              : end;
  const char* p = word;
  for (; p != cut && !IsDigit(*p) && *p != '.' && !IsBlank(*p); ++p) {
    const uint8_t value = LinkFlagValue(*p);
    if (value == 0) return false;
    *flags |= value;
  }
  const FidoAddress before = *previous;
  const char* const address = p;
  p = ParseRelativeAddressWord(p, end, before, previous);
  if (p > cut) {
    // Beyond the cut the word is not read.
    *previous = ParseRelativeAddress(
        std::string_view(address, static_cast<size_t>(cut - address)), before);
  }
  return true;
}

// What a link word says after the previous address: the packed address
// it names and its flag bits.
struct LinkWordResult {
  bool ok = false;  // false: a flag letter that is not one
  uint8_t flags = 0;
  uint64_t packed = 0;
};

// A link word the memo does not know, after the packed `packed_previous`.
// A word of `packed` (`memorable`: not too long to remember) is learnt
// while the memo has room. Everything by value: the loop that calls it
// keeps its variables in registers.
[[gnu::noinline]] LinkWordResult ReadUnknownWord(
    const char* word, const char* end, bool memorable,
    LinkWordMemo::Word packed, LinkWordMemo* memo, uint64_t packed_previous) {
  LinkWordResult result;
  if (memorable && !memo->full()) {
    // Read twice, to learn which parts come from the previous address.
    FidoAddress after_zeros{0, 0, 0, 0};
    FidoAddress after_ones{-1, -1, -1, -1};
    uint8_t zeros_flags = 0;
    uint8_t ones_flags = 0;
    if (!ReadLinkWord(word, end, &after_zeros, &zeros_flags) ||
        !ReadLinkWord(word, end, &after_ones, &ones_flags)) {
      return result;
    }
    LinkWordMemo::Meaning learnt;
    if (LinkWordMemo::MeaningOf(zeros_flags, after_zeros, after_ones,
                                &learnt)) {
      memo->Insert(packed, learnt);
      return LinkWordResult{true, learnt.flags, learnt.After(packed_previous)};
    }
  }
  // Not remembered (long, or the memo is full): read it here.
  FidoAddress previous = UnpackAddress(packed_previous);
  if (!ReadLinkWord(word, end, &previous, &result.flags)) return result;
  result.ok = true;
  result.packed = PackAddress(previous);
  return result;
}

[[gnu::noinline, gnu::cold]] void ReportUndefinedLink(uint64_t packed,
                                                      std::string_view args) {
  LogScreen("!Cfg Error: undefined FileLink %s in \"FileArea %s\"\n",
            FormatAddress(UnpackAddress(packed)).c_str(),
            std::string(args).c_str());
}

// The link words of a FileArea line as they are read, from a BlankMap of
// the line's link words.
struct LinkScan {
  size_t next = 0;        // where the next word is looked for
  uint64_t previous = 0;  // the packed address of the word before
  size_t count = 0;       // entries stored
  // Where ScanKnownWords stopped at a word: its start, and its packed form
  // when `memorable` (not too long to remember).
  size_t word = 0;
  LinkWordMemo::Word packed;
  bool memorable = false;
};

enum class ScanStop {
  kEnd,            // no more words
  kUnknownWord,    // at a word the memo does not know: `word`, `packed`
  kUndefinedLink,  // past a word naming no FileLink, `previous` its address
};

// The first `size` bytes (1 to LinkWordMemo::kMaxWord) at `text` as
// LinkWordMemo::WordOf packs them, where kPadding bytes can be read.
inline LinkWordMemo::Word PackWord(const char* text, size_t size) {
  if constexpr (std::endian::native != std::endian::little) {
    return LinkWordMemo::WordOf(text, size);
  }
  // Masks by size, so that no shift depends on the size.
  static constexpr auto kMasks = [] {
    std::array<std::array<uint64_t, 2>, 16> masks{};
    for (size_t size = 0; size < 16; ++size) {
      for (size_t i = 0; i < 16; ++i) {
        if (i < size) masks[size][i / 8] |= uint64_t{0xFF} << (8 * (i % 8));
      }
    }
    return masks;
  }();
  uint64_t lo;
  uint64_t hi;
  std::memcpy(&lo, text, 8);
  std::memcpy(&hi, text + 8, 8);
  return LinkWordMemo::Word{
      lo & kMasks[size][0],
      (hi & kMasks[size][1]) | uint64_t{size} << LinkWordMemo::kSizeShift};
}

// Reads the words the memo knows that name a FileLink, storing their
// entries from entries[scan->count], up to the end of the line or the
// first other word. A function of its own without calls, so that its
// loop keeps everything in registers.
[[gnu::noinline]] ScanStop ScanKnownWords(LinkScan* scan, const BlankMap& map,
                                          const LinkWordMemo::View known,
                                          const FileLinkTable::Finder links,
                                          AreaLinkEntry* const entries) {
  const char* const text = map.text();
  size_t next = scan->next;
  uint64_t previous = scan->previous;
  size_t count = scan->count;
  ScanStop stop = ScanStop::kEnd;
  size_t start;
  size_t end;
  while (map.NextWord(next, &start, &end)) {
    next = end;
    const size_t size = end - start;
    LinkWordMemo::Meaning* meaning = nullptr;
    LinkWordMemo::Word packed;
    const bool memorable = size <= LinkWordMemo::kMaxWord;
    if (memorable) [[likely]] {
      packed = PackWord(text + start, size);
      meaning = known.Find(packed);
    }
    if (meaning == nullptr) [[unlikely]] {
      scan->word = start;
      scan->packed = packed;
      scan->memorable = memorable;
      stop = ScanStop::kUnknownWord;
      break;
    }
    previous = meaning->After(previous);
    if (!meaning->linked || meaning->link_address != previous) {
      const FileLinkRec* link = links.Find(previous);
      if (link == nullptr) [[unlikely]] {
        stop = ScanStop::kUndefinedLink;
        break;
      }
      meaning->linked = true;
      meaning->entry.link = link->index;
      meaning->entry.flags = meaning->flags;
      meaning->link_address = previous;
    }
    entries[count++] = meaning->entry;
  }
  scan->next = next;
  scan->previous = previous;
  scan->count = count;
  return stop;
}

}  // namespace

bool ParseFileArea(std::string_view args, Config* config) {
  // The argument text is copied for a message only: most lines have none.
  auto refuse = [args] {
    LogScreen("!Cfg Error: \"FileArea %s\"\n", std::string(args).c_str());
    return false;
  };
  std::string_view pos = args;
  FileAreaRec area;

  // Tag and path are plain words on most lines, copied once into the
  // record; quoted ones are read by NextTokenInto.
  bool tag_blanks = false;
  std::string_view plain;
  if (NextPlainToken(&pos, &plain)) {
    if (plain.empty()) return refuse();
    area.tag.assign(plain);
  } else if (!NextTokenInto(&pos, 0, &area.tag, &tag_blanks)) {
    return refuse();
  }
  bool path_blanks = false;
  if (NextPlainToken(&pos, &plain)) {
    if (plain.empty()) return refuse();
    area.path.assign(plain);
    if (!IsPathSeparator(plain.back())) area.path += PathSeparatorOf(plain);
  } else if (!NextTokenInto(&pos, kTokenAddBackslash, &area.path,
                            &path_blanks)) {
    return refuse();
  }

  std::string_view word = NextWord(&pos);
  if (word.empty()) return refuse();
  switch (ToUpperAscii(word[0])) {
    case 'I':
      area.flags |= kDirectionIn;
      break;
    case 'O':
      area.flags |= kDirectionOut;
      break;
    case '*':
      area.flags |= kDirectionBoth;
      break;
    default:
      return refuse();
  }

  if (!pos.empty() && pos[0] == '#') {
    std::string_view aka_text = NextWord(&pos).substr(1);
    if (const FidoAddress* aka = config->akas.FindAka(aka_text)) {
      area.aka = *aka;
    } else {
      LogScreen("!Cfg Error: undefined AKA in \"FileArea %s\"\n",
                std::string(args).c_str());
    }
  }

  while (!pos.empty() && pos[0] == '-') {
    auto bad_flag = [args](char c) {
      LogScreen("!Cfg Error: undefined area flag %c in \"FileArea %s\"\n", c,
                std::string(args).c_str());
    };
    if (ParseDaysOption(NextWord(&pos), &area.days, bad_flag)) {
      area.flags |= kAreaPassthru;
    }
  }

  FidoAddress previous;
  if (area.aka) {
    previous = *area.aka;
  } else if (!config->akas.empty()) {
    previous = config->akas.Main();
  }
  // The link words, scanned in place: a configuration of many areas is
  // mostly these, and mostly the same words after the same addresses, so
  // their meanings are remembered.
  LinkWordMemo& memo = config->link_words;
  // The entries are written straight into the table's pool, in room for
  // as many as the line can hold (at most one word in two characters).
  AreaLinkEntry* const entries =
      config->file_areas.ReserveLinks(pos.size() / 2 + 1);
  static thread_local BlankMap map;
  map.Map(pos);
  const char* const text = map.text();
  LinkScan scan;
  scan.previous = PackAddress(previous);
  while (true) {
    const ScanStop stop = ScanKnownWords(&scan, map, memo.view(),
                                         config->file_links.finder(), entries);
    if (stop == ScanStop::kEnd) break;
    if (stop == ScanStop::kUnknownWord) {
      const LinkWordResult read =
          ReadUnknownWord(text + scan.word, text + map.size(), scan.memorable,
                          scan.packed, &memo, scan.previous);
      if (!read.ok) return refuse();
      scan.previous = read.packed;
      if (const FileLinkRec* link =
              config->file_links.FindLinkPacked(read.packed)) {
        AreaLinkEntry entry;
        entry.link = link->index;
        entry.flags = read.flags;
        entries[scan.count++] = entry;
        continue;
      }
    }
    ReportUndefinedLink(scan.previous, args);
  }
  const size_t count = scan.count;

  area.links = config->file_areas.CommitLinks(count);

  if (tag_blanks) area.quote_flags |= kAreaTagHasBlanks;
  if (path_blanks) area.quote_flags |= kAreaPathHasBlanks;
  FileAreaRec* stored = config->file_areas.Add(std::move(area));
  // Every FileBone statement comes before the FileAreas (they are global
  // statements): without one there is no list to mark the area in.
  if (!config->file_bone.sources().empty()) {
    (void)config->file_bone.FindBoneArea(stored->tag, /*mark_local=*/true);
  }
  return true;
}

uint8_t EffectiveDirection(const AreaLinkEntry* entry, const FileLinkRec& link,
                           const FileAreaRec& area) {
  if (entry != nullptr && (entry->flags & kDirectionMask) != 0) {
    return entry->flags & kDirectionMask;
  }
  if ((link.flags & kDirectionMask) != 0) return link.flags & kDirectionMask;
  return area.flags & kDirectionMask;
}

uint8_t EffectiveFlavour(const AreaLinkEntry* entry, const FileLinkRec& link) {
  if (entry != nullptr && (entry->flags & kFlavourMask) != 0) {
    return entry->flags & kFlavourMask;
  }
  if ((link.flags & kFlavourMask) != 0) return link.flags & kFlavourMask;
  return kFlavourNormal;
}

uint8_t EffectiveSendMode(const AreaLinkEntry* entry, const FileLinkRec& link) {
  if (entry != nullptr && (entry->flags & kSendModeMask) != 0) {
    return entry->flags & kSendModeMask;
  }
  return link.flags & kSendModeMask;
}

char DirectionLetter(const AreaLinkEntry* entry, const FileLinkRec& link,
                     const FileAreaRec& area) {
  switch (EffectiveDirection(entry, link, area)) {
    case kDirectionIn:
      return 'I';
    case kDirectionOut:
      return 'O';
    case kDirectionBoth:
      return '*';
    default:
      return ' ';
  }
}

}  // namespace zam
