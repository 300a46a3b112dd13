// Inbound processing ("tossing"): every TIC in the inbound directories is
// checked, its file placed into the area and forwarded, and the TIC deleted;
// a TIC that fails a check becomes ".BAD" and its file stays where it is.
#ifndef ZAM_TIC_TOSS_INBOUND_H_
#define ZAM_TIC_TOSS_INBOUND_H_

#include <string>
#include <string_view>

#include "config/config.h"
#include "config/file_area.h"
#include "core/exit_code.h"
#include "core/fido_address.h"
#include "outbound/outbound.h"
#include "platform/host.h"
#include "tic/new_file_rec.h"
#include "tic/tic_file.h"
#include "tic/toss_context.h"

namespace zam {

// The whole inbound run: each "NetFile" directory in configured order
// (":Scanning Inbound %s"), each "*.TIC" in it through TossTic. Appends to
// *new_files one record per TIC met, in processing order (plus the notes
// of areas created). With `report`, each TIC gets its line there.
//
// Results: Continue; Stop(ExitCode::kFatalConfig) when a file is to be
// attached and no OutBound is configured ("No outbound found in cfgs !" on
// the console). The TIC being processed then stays as it is.
RunStatus TossInbound(Config& config, const Outbound& outbound,
                      NewFileList* new_files, RunReport* report = nullptr);

// One TIC: `dir` (ending in a separator) + `name`. Appends its record to
// ctx.new_files first, so every TIC has one, then reads and checks it and
// places its file (PlaceInArea, moving it), or refuses it with its status,
// a "#" log line and RenameTicToBad. `tic` is the run's working record.
//
// The file is looked up with LookUpTicFile: a file the mailer renamed
// (same CRC as the TIC states) is put under the TIC's name first
// (TakeRenamedFile). When that rename fails the TIC stays, without a
// record, for the next run.
//
// With HoldEarlyTic, a TIC whose file is missing, younger than the hours
// set (counted from the TIC file's time) and passing the checks that need
// no file stays in the inbound without a record: "+Waiting for %s (Area
// %s): %s kept". The first run that finds the file tosses it; once older,
// it is refused as "Missing File".
//
// Besides the checks of the TIC itself, the "File" value must be a bare
// file name (CheckTicFileName) and must not name the TIC itself; otherwise
// the TIC is refused as "Bad Tic File" after a line saying why.
//
// A TIC whose file is gone from the inbound but lies in the TIC's area with
// the CRC the TIC states, from a sender the area accepts, was left by a run
// killed after moving the file ("+%s is already in %s: finishing"). The
// entry in files.bbs comes after every forwarding, so when it is there
// only the TIC is deleted; otherwise the file is forwarded (once more at
// worst) to the area's links and to those of the TagFwd destinations in
// the same directory (the copies into other directories were made before
// the move), the entry is added and the TIC deleted. A run killed inside
// the write of the entry leaves its first bytes at the end of the list:
// they are completed to the entry ("+Entry of %s cut short in
// %sfiles.bbs: completed"), found or not, instead of staying as a stray
// line (FinishTicDescription).
//
// `listed`, when given, is what the inbound's listing found under `name`
// (it looked at the name itself, not what a link points to); otherwise the
// TIC is looked at here.
RunStatus TossTic(TossContext& ctx, TicFile* tic, std::string_view dir,
                  std::string_view name, const FileInfo* listed = nullptr);

enum class SenderCheck {
  kAccepted = 0,
  kPasswordMismatch = -1,  // *expected holds the link's password
  kNotLinked = -2,         // the sender is no link of the area
  kReceiveOnly = -3,       // its direction in the area is "O"
};

// Whether `from` may send files into `area` with the TIC's `password`
// (compared without regard to case; an absent password is empty, on either
// side). The expected password is never logged.
[[nodiscard]] SenderCheck CheckSender(const FileLinkTable& links,
                                      const FileAreaRec& area,
                                      const FidoAddress& from,
                                      std::string_view password,
                                      std::string* expected = nullptr);

// Renames the TIC at `tic_path` to the same name with the extension ".BAD"
// ("#%s.TIC -> %s.BAD"), never over an existing file. False, with
// "!Error: Rename Failed !", when that fails: the TIC then stays and the
// next run meets it again.
bool RenameTicToBad(std::string_view tic_path);

}  // namespace zam

#endif  // ZAM_TIC_TOSS_INBOUND_H_
