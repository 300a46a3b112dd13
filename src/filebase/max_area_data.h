// The Maximus file area data ("FArea.Dat"): one record per file area or
// division, as the BBS's control-file compiler writes it. Read only.
//
// A record is a fixed part (its first word gives its length, at least 64),
// a number of override entries (8 bytes in the DOS/OS2 layout, 12 in the
// Unix one) and a heap of NUL-terminated texts the fixed part points into.
#ifndef ZAM_FILEBASE_MAX_AREA_DATA_H_
#define ZAM_FILEBASE_MAX_AREA_DATA_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filebase/max_prm.h"

namespace zam {

inline constexpr uint32_t kMaxAreaDataSignature = 0x1A01953A;

// MaxAreaRecord::flags bits the file base build reads.
enum MaxAreaFlags : uint16_t {
  kAreaSlow = 0x0001,        // area files only with a list path of its own
  kAreaCheckFiles = 0x0010,  // list type: sizes and dates from the disk
  kAreaTrustList = 0x0020,   // list type: no look at the disk
  kAreaDateList = 0x0040,    // list type: size and date columns
  kAreaFreeTime = 0x0100,    // every file free of time charges
  kAreaFreeBytes = 0x0200,   // every file free of byte charges
  kAreaNoIndex = 0x0400,     // left out of the file base
  kAreaDivisionBegin = 0x4000,
  kAreaDivisionEnd = 0x8000,
};

struct MaxAreaRecord {
  uint16_t number = 0;  // 0-based position in the file, divisions counted
  uint16_t flags = 0;   // MaxAreaFlags
  int16_t date_style = 0;
  std::string name;
  std::string access;     // copied into every file record of the area
  std::string download;   // the download directory
  std::string file_list;  // empty: download directory + "FILES.BBS"

  bool is_area() const {
    return (flags & (kAreaDivisionBegin | kAreaDivisionEnd)) == 0;
  }
};

enum class MaxAreaDataResult {
  kOk,
  kBadSignature,  // too short for the signature, or a wrong one
};

// The limits a record must keep; the first record that breaks one, or is
// cut short, ends the list (the records before it stand).
inline constexpr uint16_t kMaxAreaFixedMin = 64;
inline constexpr uint16_t kMaxAreaOverrides = 100;
inline constexpr uint16_t kMaxAreaHeap = 16384;

// Decodes a whole area data file of `layout` into *records (cleared first).
// A heap offset beyond the heap, or a text without its NUL in the heap,
// counts as a broken limit.
[[nodiscard]] MaxAreaDataResult ParseMaxAreaData(
    std::string_view data, MaxLayout layout,
    std::vector<MaxAreaRecord>* records);

// The bytes of one record as the compiler writes it (the fixed part of 64
// bytes, no overrides, a heap of the four texts), for tests and fixtures.
std::string EncodeMaxAreaRecord(const MaxAreaRecord& record);

}  // namespace zam

#endif  // ZAM_FILEBASE_MAX_AREA_DATA_H_
