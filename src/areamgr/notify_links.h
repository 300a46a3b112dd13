// NOTIFY: each named link (or every link) gets a netmail message listing
// the areas it is linked to.
#ifndef ZAM_AREAMGR_NOTIFY_LINKS_H_
#define ZAM_AREAMGR_NOTIFY_LINKS_H_

#include <string_view>

#include "config/config.h"
#include "core/exit_code.h"

namespace zam {

class MsgSerial;

// One command-line argument: "All" (any case) notifies every FileLink in
// configuration order; otherwise every address the text holds, one after
// the other, until one does not read. An address that is no link gets
// "<address> is not a defined Link !" on the screen. Stops the run with
// exit code 251 when the netmail area cannot be opened or none is
// configured.
[[nodiscard]] RunStatus NotifyArgument(std::string_view text, Config* config,
                                       MsgSerial* serial);

// The "File Link Notification" for `link`, written into the netmail area
// of its AKA's zone (else the first one), from "ZAM FileFix" to "SysOp".
[[nodiscard]] RunStatus NotifyLink(const FileLinkRec& link, Config* config,
                                   MsgSerial* serial);

}  // namespace zam

#endif  // ZAM_AREAMGR_NOTIFY_LINKS_H_
