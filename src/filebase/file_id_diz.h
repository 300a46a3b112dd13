// The long description of an archive: its File_Id.Diz member, extracted by
// the archiver the CompressCfg file defines for it.
#ifndef ZAM_FILEBASE_FILE_ID_DIZ_H_
#define ZAM_FILEBASE_FILE_ID_DIZ_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "config/config.h"
#include "core/exit_code.h"

namespace zam {

// The member looked for, and the most of it that is read.
inline constexpr char kFileIdDiz[] = "File_Id.Diz";
inline constexpr size_t kDizMax = 2047;

// Sets *text to the File_Id.Diz of the archive at `archive_path`: the
// archiver runs in a temporary directory made for this call alone (under
// $TMPDIR, else /tmp), which is removed again with all it holds, so that
// neither the sysop's own files nor another run's are touched. The text is
// at most kDizMax characters, its line ends LF; a ^Z ends it, and every
// other control character but tab becomes '?' (a description is another
// author's text and ends up in messages and TICs). Empty when the archive
// cannot be read or recognised, the archiver cannot run, or the member is
// missing; none of these is logged.
//
// Without a CompressCfg statement: logs "!CompressCfg not defined !" and
// returns Stop(kHatchInput).
[[nodiscard]] RunStatus ReadDizFromArchive(const Config& config,
                                           std::string_view archive_path,
                                           std::string* text);

// `raw` as ReadDizFromArchive() keeps it (line ends, ^Z, control
// characters, length).
std::string CleanDizText(std::string_view raw);

}  // namespace zam

#endif  // ZAM_FILEBASE_FILE_ID_DIZ_H_
