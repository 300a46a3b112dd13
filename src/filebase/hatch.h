// Hatching: bringing local files into a file echo. HATCH sends a file from
// where it lies, MATCH moves it into the area first, CATCH copies it there;
// either way it is forwarded to the area's links with a new TIC, listed in
// the area's files.bbs (MATCH, CATCH) and announced like a received file.
//
//   zam HATCH|MATCH|CATCH <name>[/<repl>] <TAG> [<desc>|@BBS|@DIZ] [@DIZ]
//
// <name> may hold wildcards in its file-name part; <repl> is the file the
// new one replaces in the area; @BBS takes the description from the file's
// entry in the files.bbs of its own directory, @DIZ the long description
// from the archive's File_Id.Diz. Without arguments every value is asked
// for on the console.
#ifndef ZAM_FILEBASE_HATCH_H_
#define ZAM_FILEBASE_HATCH_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/exit_code.h"
#include "core/fido_address.h"
#include "outbound/outbound.h"
#include "tic/new_file_rec.h"
#include "tic/run_report.h"

namespace zam {

// The limits of the values a hatch takes.
inline constexpr size_t kHatchTagMax = 79;
inline constexpr size_t kHatchPathMax = 259;
inline constexpr size_t kHatchReplacedMax = 79;
inline constexpr size_t kHatchDescMax = 1023;
inline constexpr size_t kHatchLongDescMax = 2047;
// The longest console answer read.
inline constexpr size_t kHatchAnswerMax = 2099;

// What a hatch does; the mode byte is the place mode (kPlaceStay for HATCH,
// kPlaceCopy for CATCH, kPlaceMove for MATCH) plus kPlaceIgnoreReplaces
// for -k (the replaced file and its entry stay).
struct HatchJob {
  uint8_t mode = 1;
  // -d: the one node the files go to; they are then not announced and
  // no tag-forwarding rule applies.
  std::optional<FidoAddress> single_node;
  // The arguments after the command word; none: ask on the console.
  std::vector<std::string> args;
  // Gets one line per hatched file when a RunReport is configured; not
  // owned, may be null.
  RunReport* report = nullptr;
};

// Hatches the files `job` names, appending one record per matched file to
// *new_files (status kAccepted, or why the file was not sent: kMissingFile,
// kCannotRead, kUnknownArea, or what PlaceInArea set). A file that fails
// does not stop the others. Logs "*<H|M|C>ATCH: <tag> <name> <size>" per
// file and "<n> file(s) hatched" at the end.
//
// Argument errors ("!Tag missing !", "!Too many arguments !") and a
// pattern matching no file ("No "<pattern>" found to hatch !") are
// logged and hatch nothing. Returns Stop(kHatchInput) when the console
// input ends at a prompt or @DIZ is asked for without a CompressCfg
// statement (nothing touched then), Stop(kFatalConfig) without an OutBound.
//
// Where the name holds "/" followed by a bare name (no further "/" or
// "\"), that is the replaced name when the text before it names files and
// the whole does not: "new.zip/old.zip" replaces, while "/srv/files/new.zip"
// is one path.
[[nodiscard]] RunStatus HatchFiles(Config& config, const Outbound& outbound,
                                   const HatchJob& job, NewFileList* new_files);

}  // namespace zam

#endif  // ZAM_FILEBASE_HATCH_H_
