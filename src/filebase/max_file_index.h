// The name indexes of the Maximus file base: an area's ".IDX",
// "MaxFiles.Idx" and "Unifiles.Idx". Each is a plain array of 16-byte
// entries sorted by name and then by area number.
#ifndef ZAM_FILEBASE_MAX_FILE_INDEX_H_
#define ZAM_FILEBASE_MAX_FILE_INDEX_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zam {

inline constexpr size_t kMaxIndexEntrySize = 16;
inline constexpr size_t kMaxIndexNameSize = 12;

struct MaxIndexEntry {
  // Upper case, padded with zero bytes, not terminated when 12 long.
  std::array<char, kMaxIndexNameSize> name{};
  uint16_t area = 0;    // the area's number in the area data
  uint16_t record = 0;  // the record's position in the area's ".DAT"

  // `name` upper-cased and cut to 12 characters.
  static MaxIndexEntry Make(std::string_view name, uint16_t area,
                            uint16_t record);
  std::string_view Name() const;  // up to the first zero byte
};

// The index order: names compared bytewise (unsigned) up to their first
// zero byte, then area numbers.
bool IndexLess(const MaxIndexEntry& a, const MaxIndexEntry& b);
// Sorts in index order; entries equal in both keys keep their order.
void SortIndex(std::vector<MaxIndexEntry>* entries);

// The entries of an index file; a partial entry at the end is dropped.
std::vector<MaxIndexEntry> DecodeIndex(std::string_view data);
std::string EncodeIndex(const std::vector<MaxIndexEntry>& entries);

// Of a sorted index, the first entry of each run of entries with the same
// name.
std::vector<MaxIndexEntry> UniqueNames(
    const std::vector<MaxIndexEntry>& sorted);

}  // namespace zam

#endif  // ZAM_FILEBASE_MAX_FILE_INDEX_H_
