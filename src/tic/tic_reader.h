// Reads a received TIC file into the working TicFile and the file's
// NewFileRec.
//
// A TIC line is keyword, blanks, value; lines end with LF or CR LF and are
// read up to 2099 characters (the rest of a longer line is dropped). The
// keyword runs up to the first blank (a tab does not end it) and is
// compared without regard to case. Single values (Area, Origin, From, File,
// CRC, Replaces, Pw): the last occurrence wins. "Desc", "Ldesc", "Path",
// "Seenby" and unknown keywords are kept as whole lines in the TicFile's
// buffers; "Created", "To" and "Dest" are dropped.
#ifndef ZAM_TIC_TIC_READER_H_
#define ZAM_TIC_TIC_READER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "tic/new_file_rec.h"
#include "tic/tic_file.h"

namespace zam {

// Longest TIC line read; the rest of a longer line is dropped.
inline constexpr size_t kTicLineMax = 2099;

enum class TicReadResult {
  kUsable = 0,
  kCannotOpen,  // logged "!Error: can't open %s"
  kReadError,   // logged "!Error: can't read %s"; a part of it is missing
  kNoArea,      // no "Area" line, or one with an empty value
  kNoFrom,      // no "From" line, or one without an address word
  kNoFile,      // no "File" line, or one with an empty value
  kNoPassword,  // secure mode and no non-empty "Pw" line
};

// Reads the TIC at `path`. `tic` is reset first; `rec` should be a fresh
// record (only the fields the TIC names are set: area tag, file name,
// origin, and on success the announcement description). With
// `secure_mode` a TIC without a non-empty "Pw" is not usable.
//
// Stops reading at an "Area", "File" or "Pw" line with an empty value or a
// "From" line without a word; the lines before it stay read. A TIC without
// "Desc" line gets "Desc (Description Missing)".
[[nodiscard]] TicReadResult ReadTicFile(std::string_view path, bool secure_mode,
                                        TicFile* tic, NewFileRec* rec);

// Value rule of "Area", "File", "Replaces" and "Pw": `text` is what follows
// the keyword. Leading blanks and tabs are skipped; a value starting with
// '"' is a quoted token (it ends at the first blank or tab outside quotes,
// the quotes are dropped, a tab inside becomes a blank and "" inside quotes
// is one '"'); any other value is the rest with trailing blanks and tabs
// removed. Cut to `max_len` characters.
std::string TicValue(std::string_view text, size_t max_len = std::string::npos);

// Value rule of "CRC": like strtoul(text, nullptr, 16) with a 32-bit
// unsigned long (leading white space, optional "0x", stops at the first
// non-hex character, no digits give 0, too large a value gives
// 0xFFFFFFFF).
uint32_t TicHexValue(std::string_view text);

}  // namespace zam

#endif  // ZAM_TIC_TIC_READER_H_
