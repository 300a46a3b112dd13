/*
 * Collects "FileBone" statements as sources, reads the area list file of each source into one
 * index of packed records, and answers lookups and filtered walks over it. Nothing is read until
 * the first query that needs the index; BuildIndex then loads and sorts it once, so all statements
 * have to be parsed before that. Local marks requested earlier wait in early_local_ and are
 * applied after the sort. FirstBoneArea and NextBoneArea share one cursor and one filter kept in
 * the object, so only one walk can run at a time.
 */
#include "areamgr/filebone_list.h"

#include <optional>
#include <utility>

#include "config/file_link.h"
#include "core/byte_buffer.h"
#include "core/file_ops.h"
#include "core/text_stream.h"
#include "core/wild_match.h"
#include "platform/host.h"

namespace zam {

namespace {

// The index record: length, level, keys, direction, distribution, source
// number, tag length (with its terminator), tag, NUL, description, NUL.
constexpr size_t kLevelAt = 2;
constexpr size_t kKeysAt = 4;
constexpr size_t kDirectionAt = 8;
constexpr size_t kDistributionAt = 9;
constexpr size_t kSourceAt = 10;
constexpr size_t kTagLengthAt = 12;
constexpr size_t kTagAt = 14;

// Shares the distribution byte, in its top bit. Setting it changes neither the record's length nor
// its sort key, so a sorted index can be marked in place.
constexpr uint8_t kLocalMark = 0x80;
constexpr size_t kIndexBlockSize = 8192;
constexpr size_t kListLineSize = 256;
constexpr size_t kTagMax = 79;
constexpr size_t kDescriptionMax = 79;

uint16_t U16At(std::string_view r, size_t at) {
  ByteReader in(r.substr(at));
  return in.U16();
}

// The stored length counts the terminating NUL: tag "ABC" is stored as 4 and gives 3 characters
// here.
std::string_view TagOf(std::string_view record) {
  const uint16_t length = U16At(record, kTagLengthAt);
  return record.substr(kTagAt, length == 0 ? 0 : length - 1);
}

// Equal tags are ordered by source number, so the statement given first comes first among
// duplicates.
int CompareRecords(std::string_view a, std::string_view b) {
  if (int c = CompareNoCase(TagOf(a), TagOf(b)); c != 0) return c;
  return static_cast<int>(U16At(a, kSourceAt)) -
         static_cast<int>(U16At(b, kSourceAt));
}

// Ignores the source number, so every record of a tag compares equal and a search can land on any
// of them.
int CompareTagToRecord(std::string_view tag, std::string_view record) {
  return CompareNoCase(tag, TagOf(record));
}

std::string EncodeRecord(uint16_t level, uint32_t keys, uint8_t direction,
                         uint8_t distribution, int source, std::string_view tag,
                         std::string_view description) {
  ByteWriter out;
  // Tag "ABC" with description "Hi" gives 14 + 3 + 1 + 2 + 1 = 21 bytes.
  const size_t length = kTagAt + tag.size() + 1 + description.size() + 1;
  out.U16(static_cast<uint16_t>(length));
  out.U16(level);
  out.U32(keys);
  out.U8(direction);
  out.U8(distribution);
  out.U16(static_cast<uint16_t>(source));
  out.U16(static_cast<uint16_t>(tag.size() + 1));
  out.Bytes(tag.data(), tag.size());
  out.U8(0);
  out.Bytes(description.data(), description.size());
  out.U8(0);
  return out.Take();
}

std::string UpperKey(std::string_view tag) {
  std::string key(tag);
  for (char& c : key) c = ToUpperAscii(c);
  return key;
}

}  // namespace

std::string_view FileBoneArea::tag() const { return TagOf(record_); }

std::string_view FileBoneArea::description() const {
  const size_t at = kTagAt + U16At(record_, kTagLengthAt);
  // Without room for the final NUL the length below would wrap around. In a 21-byte record with
  // tag length 4 the description starts at 18 and has 21 - 18 - 1 = 2 characters.
  if (at + 1 > record_.size()) return {};
  return record_.substr(at, record_.size() - at - 1);
}

uint16_t FileBoneArea::level() const { return U16At(record_, kLevelAt); }

uint32_t FileBoneArea::keys() const {
  ByteReader in(record_.substr(kKeysAt));
  return in.U32();
}

uint8_t FileBoneArea::direction() const {
  return static_cast<uint8_t>(record_[kDirectionAt]);
}

// The local mark is masked out, or a marked area would compare above every distribution limit in
// Passes.
uint8_t FileBoneArea::distribution() const {
  return static_cast<uint8_t>(record_[kDistributionAt]) & ~kLocalMark;
}

bool FileBoneArea::local() const {
  return (static_cast<uint8_t>(record_[kDistributionAt]) & kLocalMark) != 0;
}

char DistributionLetter(uint8_t distribution) {
  switch (distribution) {
    case kBoneAllHubs:
      return 'A';
    case kBoneSomeHubs:
      return 'S';
    default:
      return 'P';
  }
}

// Other bits in the byte are ignored; a blank means that neither direction is set.
char DirectionLetterOf(uint8_t direction) {
  switch (direction & kDirectionMask) {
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

FileBoneList::FileBoneList() : index_(kIndexBlockSize) {}

StatementResult FileBoneList::ParseStatement(std::string_view line) {
  std::string_view pos = line;
  std::optional<std::string> keyword = NextToken(&pos);
  if (!keyword || !EqualsNoCase(*keyword, "FileBone")) {
    return StatementResult::kNotMine;
  }
  std::optional<std::string> list_file = NextToken(&pos);
  std::optional<std::string> from_name = NextToken(&pos);
  std::optional<std::string> to_name = NextToken(&pos);
  std::optional<std::string> address = NextToken(&pos);
  std::optional<std::string> level = NextToken(&pos);
  if (!list_file || !from_name || !to_name || !address || !level) {
    return StatementResult::kWrong;
  }
  FileBoneSource source;
  if (ParseAddress(*address, &source.address) < 0) {
    return StatementResult::kWrong;
  }
  // An empty level yields the string's NUL here and is refused too.
  if ((*level)[0] < '0' || (*level)[0] > '9') return StatementResult::kWrong;
  ParseLevelKeys(*level, &source.level, &source.keys);
  source.list_file = CutText(std::move(*list_file), 259);
  source.from_name = CutText(std::move(*from_name), 35);
  source.to_name = CutText(std::move(*to_name), 35);
  if (std::optional<std::string> prefix = NextToken(&pos)) {
    source.prefix = CutText(std::move(*prefix), 19);
  }
  // The number is the source's position in sources_; records store it and View uses it as an
  // index, so sources must not be reordered or removed.
  source.number = static_cast<int>(sources_.size());
  sources_.push_back(std::move(source));
  return StatementResult::kDone;
}

void FileBoneList::ReadList(const FileBoneSource& source) {
  OpenOptions options;
  options.access = Access::kRead;
  options.share = Share::kDenyWrite;
  std::unique_ptr<File> file =
      OpenSharedRetry(source.list_file, options, kRetriesDefault);
  // A list that cannot be opened adds no areas and does not stop the others. It is not tried
  // again, because built_ is already set.
  if (!file) return;
  LineReader reader(std::move(file));
  std::string line;
  while (ReadLine(&reader, kListLineSize, &line)) {
    std::string_view pos = line;
    SkipBlanks(&pos);
    if (pos.empty() || pos[0] == ';' || pos[0] == '%') continue;
    if (!EqualsNoCase(NextWord(&pos), "Area")) continue;
    std::string_view tag = NextWord(&pos, kTagMax);
    if (tag.empty()) continue;
    // Without a numeric level the area demands the highest level and every key, so only a filter
    // granting all of that passes it. The word is consumed either way, and the next one is read as
    // the flags.
    uint16_t level = 65535;
    uint32_t keys = 0xFFFFFFFF;
    std::string_view level_word = NextWord(&pos);
    if (!level_word.empty() && level_word[0] >= '0' && level_word[0] <= '9') {
      ParseLevelKeys(level_word, &level, &keys);
    }
    uint8_t direction = kDirectionOut;
    uint8_t distribution = kBonePrivate;
    // Starting from out, "*" gives both directions and "*&" or "&*" gives in only. Of several "!"
    // and "." the last one wins.
    for (char c : NextWord(&pos)) {
      switch (c) {
        case '!':
          distribution = kBoneAllHubs;
          break;
        case '.':
          distribution = kBoneSomeHubs;
          break;
        case '*':
          direction |= kDirectionIn;
          break;
        case '&':
          direction &= static_cast<uint8_t>(~kDirectionOut);
          break;
        default:
          break;
      }
    }
    // A lone "&" clears the only direction set, so the area falls back to out.
    if (direction == 0) direction = kDirectionOut;
    std::string description =
        CutText(RestOfLine(&pos).value_or(std::string()), kDescriptionMax);
    // A NUL would end the description early in the record; the list is
    // text, so it cannot mean anything.
    description = description.substr(0, description.find('\0'));
    (void)index_.Add(EncodeRecord(level, keys, direction, distribution,
                                  source.number, tag, description));
  }
}

void FileBoneList::BuildIndex() {
  if (built_) return;
  built_ = true;
  for (const FileBoneSource& source : sources_) ReadList(source);
  index_.Sort(CompareRecords);
  // Has to follow the sort, since Search works on the ordered index. Tags found in no list are
  // dropped.
  for (const std::string& tag : early_local_) {
    if (std::optional<size_t> at = index_.Search(tag, CompareTagToRecord)) {
      MarkLocal(*at, tag);
    }
  }
  early_local_.clear();
}

// Counts records, so a tag listed by two sources counts twice.
size_t FileBoneList::AreaCount() {
  BuildIndex();
  return index_.Count();
}

FileBoneArea FileBoneList::View(std::string_view record) const {
  return FileBoneArea(record, &sources_[U16At(record, kSourceAt)]);
}

// Marks the tag's records from all sources: steps back from `found` to the first equal one, then
// forward through the run.
void FileBoneList::MarkLocal(size_t found, std::string_view tag) {
  size_t first = found;
  while (first > 0 && CompareTagToRecord(tag, index_.At(first - 1)) == 0) {
    --first;
  }
  for (size_t i = first;
       i < index_.Count() && CompareTagToRecord(tag, index_.At(i)) == 0; ++i) {
    index_.MutableAt(i)[kDistributionAt] |= static_cast<char>(kLocalMark);
  }
}

// Before the index exists, a call with mark_local only notes the tag and returns nothing, which
// does not mean the area is unknown. Otherwise the result is the record of the earliest source
// having the tag.
std::optional<FileBoneArea> FileBoneList::FindBoneArea(std::string_view tag,
                                                       bool mark_local) {
  if (!built_) {
    if (mark_local) {
      // Upper-cased so that spellings differing only in case share one entry.
      early_local_.insert(UpperKey(tag));
      return std::nullopt;
    }
    BuildIndex();
  }
  std::optional<size_t> at = index_.Search(tag, CompareTagToRecord);
  if (!at) return std::nullopt;
  size_t first = *at;
  while (first > 0 && CompareTagToRecord(tag, index_.At(first - 1)) == 0) {
    --first;
  }
  if (mark_local) MarkLocal(*at, tag);
  return View(index_.At(first));
}

bool FileBoneList::Passes(const FileBoneArea& area) const {
  if (filter_.skip_local && area.local()) return false;
  if (area.level() > filter_.level) return false;
  // Every key the area demands must be in the filter: area keys 5 against filter keys 4 leave 1,
  // so the area is refused.
  if ((area.keys() & ~filter_.keys) != 0) return false;
  // All directions in the mask are required; a mask of 0 accepts any area.
  if ((area.direction() & filter_.direction_mask) != filter_.direction_mask) {
    return false;
  }
  return area.distribution() <= filter_.highest_distribution;
}

// Restarts the walk with a new filter, dropping one in progress. Areas come in tag order, with
// duplicates from several sources returned separately.
std::optional<FileBoneArea> FileBoneList::FirstBoneArea(
    const BoneFilter& filter) {
  BuildIndex();
  filter_ = filter;
  std::optional<std::string_view> r = index_.First(&at_);
  iterating_ = true;
  for (; r; r = index_.Next(&at_)) {
    FileBoneArea area = View(*r);
    if (Passes(area)) return area;
  }
  iterating_ = false;
  return std::nullopt;
}

std::optional<FileBoneArea> FileBoneList::NextBoneArea() {
  // Once a walk has run out, or before any has begun, the cursor is not touched and the result
  // stays empty.
  if (!iterating_) return std::nullopt;
  for (std::optional<std::string_view> r = index_.Next(&at_); r;
       r = index_.Next(&at_)) {
    FileBoneArea area = View(*r);
    if (Passes(area)) return area;
  }
  iterating_ = false;
  return std::nullopt;
}

}  // namespace zam
