// The per-area files of the Maximus file base: the record file (".DAT",
// one record per files.bbs entry) and the text file (".DMP") its records
// point into.
#ifndef ZAM_FILEBASE_MAX_FILE_RECORD_H_
#define ZAM_FILEBASE_MAX_FILE_RECORD_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "filebase/max_prm.h"

namespace zam {

// MaxFileRecord::flags bits.
enum MaxFileFlags : uint16_t {
  kFileEntry = 0x01,    // set in every record
  kFileMissing = 0x02,  // not found on disk
  kFileFreeTime = 0x10,
  kFileFreeBytes = 0x20,
};

// A DOS stamp as the file base keeps it: date word, then time word.
struct MaxStamp {
  uint16_t date = 0;
  uint16_t time = 0;
};
// Local time `t` (seconds since 1970) as a stamp; 0 gives zeros.
MaxStamp MaxStampOf(int64_t t);

struct MaxFileRecord {
  std::string name;  // stored upper-cased, cut to 12 characters
  uint16_t flags = kFileEntry;
  uint32_t access_offset = 0;  // offsets into the ".DMP"
  MaxStamp modified;
  MaxStamp uploaded;
  uint32_t size = 0;
  uint32_t description_offset = 0;
  uint32_t path_offset = 0;  // 0: no directory of its own
};

// 64 bytes in the DOS/OS2 layout, 68 in the Unix one; the record's own
// byte 13 holds it.
size_t MaxFileRecordSize(MaxLayout layout);
// The record in `layout`, every unused byte zero.
std::string EncodeMaxFileRecord(const MaxFileRecord& record, MaxLayout layout);

// Builds a ".DMP" in memory: three zero bytes, then each text as a 16-bit
// length (counting its NUL), the text and the NUL.
class MaxDumpWriter {
 public:
  MaxDumpWriter() : data_(3, '\0') {}
  // Appends `text` and returns the offset of its length word. A text too
  // long for the length word is cut.
  uint32_t Add(std::string_view text);
  const std::string& data() const { return data_; }

 private:
  std::string data_;
};

}  // namespace zam

#endif  // ZAM_FILEBASE_MAX_FILE_RECORD_H_
