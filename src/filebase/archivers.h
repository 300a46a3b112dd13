// Archiver definitions (the CompressCfg file) and recognising an archive by
// its signature bytes, then running the archiver's extract command.
//
// The file is text. Tabs count as blanks; ";" outside double quotes starts
// a comment ("" inside quotes is one quote); a line whose first word is
// "OS2" is ignored, a first word "DOS" is dropped. Blocks:
//
//   Archiver ZIP
//     Extension zip
//     Ident     0,504b0304          ; offset, hex bytes (negative: from end)
//     Add       zip -9 -j %a %f
//     Extract   unzip -o -j -C %a %f
//   End
//
// Other keywords ("View", "List", ...) are ignored, as is every line
// outside a block but "Archiver <name>".
#ifndef ZAM_FILEBASE_ARCHIVERS_H_
#define ZAM_FILEBASE_ARCHIVERS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace zam {

// The longest signature; an "Ident" with more bytes is ignored.
inline constexpr size_t kMaxIdentBytes = 64;
// At most this many characters of a CompressCfg line are read.
inline constexpr size_t kArchiverLineMax = 255;

struct ArchiverDef {
  std::string name;
  // Where the signature stands: from the start when 0 or more, else
  // counted back from the end of the archive.
  int32_t ident_offset = 0;
  std::string ident;  // the signature bytes; empty: none (never matches)
  std::optional<std::string> add_command;      // kept, not used
  std::optional<std::string> extract_command;  // with %a and %f
  std::optional<std::string> extension;        // kept, not used
};

// The definitions of the CompressCfg file at `path`, the block written last
// first (so a later block overrides an earlier one with the same
// signature). A missing or unreadable file gives none; nothing is
// reported.
std::vector<ArchiverDef> ReadArchiverDefs(std::string_view path);

// The same for the text of such a file (lines end with LF or CR LF).
std::vector<ArchiverDef> ParseArchiverDefs(std::string_view text);

// ExtractFromArchive() results besides the archiver's exit code.
inline constexpr int kArchiveCannotOpen = -3;
inline constexpr int kArchiveNotRecognised = -2;

// The first of `defs` whose signature `archive` holds and that has an
// extract command; null when none does. Reading past either end of the
// archive is no match.
const ArchiverDef* RecogniseArchive(const std::vector<ArchiverDef>& defs,
                                    File* archive);

// Opens `archive_path` (others may read; 15 one-second retries while it is
// locked), recognises it and runs the extract command with %a the
// archive's full host path and %f `member`, started in `options`'
// directory (see RunExternalCommand). Returns kArchiveCannotOpen,
// kArchiveNotRecognised, kCommandNotRun or the archiver's exit code.
[[nodiscard]] int ExtractFromArchive(const std::vector<ArchiverDef>& defs,
                                     std::string_view archive_path,
                                     std::string_view member,
                                     const ProcessOptions& options);

}  // namespace zam

#endif  // ZAM_FILEBASE_ARCHIVERS_H_
