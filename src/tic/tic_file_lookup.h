// Finding the file a TIC names in its inbound directory, also when the
// mailer saved it under another name because a file of that name was still
// there: binkd writes "name.ext.1" (".2", ...), other mailers change the
// last character of the extension.
#ifndef ZAM_TIC_TIC_FILE_LOOKUP_H_
#define ZAM_TIC_TIC_FILE_LOOKUP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace zam {

enum class TicFileLookup {
  kFound,    // under the TIC's own name
  kRenamed,  // under a renamed name whose CRC is the TIC's
  kMissing,  // neither
};

struct LocatedTicFile {
  TicFileLookup result = TicFileLookup::kMissing;
  std::string path;  // kFound, kRenamed: the file
  FileInfo info;     // kFound, kRenamed: its status, the name's own
                     // (is_symlink set for a link)
  // Its CRC-32 when the lookup computed it (so that the toss does not read
  // the file a second time); none when it was not computed or could not be.
  std::optional<uint32_t> crc;
};

// True when `candidate` is `file_name` as a mailer renames it: followed by
// "." and one or more digits, or with the last character of its extension
// changed (not merely its letter case). Case is ignored elsewhere.
bool IsRenamedName(std::string_view candidate, std::string_view file_name);

// Looks in `dir` for the file `file_name` of a TIC stating `crc` (nullopt:
// the TIC has no CRC, and no renamed file is ever taken for it).
//  - The file under its own name is kFound, unless `check_crc` (the run
//    checks CRCs), renamed files are there and its CRC is not `crc` (it
//    holds an older file of that name).
//  - Otherwise the first renamed file (in byte order of the names) whose
//    size is `size` (when the TIC states one) and whose CRC is `crc` is
//    kRenamed.
//  - Otherwise the file under its own name is kFound when it exists (the
//    CRC check of the toss then judges it), else kMissing.
// A name that is a link, a device or a FIFO is never read here; a renamed
// file must be a plain one. The inbound is listed only when the file under its
// own name is missing or, with `check_crc`, its CRC is not `crc`: a run over
// many TICs does not read the whole directory again for each one.
LocatedTicFile LookUpTicFile(std::string_view dir, std::string_view file_name,
                             std::optional<uint32_t> crc,
                             std::optional<uint64_t> size, bool check_crc);

// Puts the renamed file `located` (kRenamed) under `file_name` in `dir`, so
// that the toss goes on as for a file that was never renamed. A file that
// holds the name already is itself renamed first, to the next free
// "name.ext.N", so that its own TIC still finds it. Logs
// "+Renamed %s to %s". False (logged) when a rename fails; nothing is lost
// either way.
[[nodiscard]] bool TakeRenamedFile(std::string_view dir,
                                   std::string_view file_name,
                                   LocatedTicFile* located);

}  // namespace zam

#endif  // ZAM_TIC_TIC_FILE_LOOKUP_H_
