// FileFix: the area manager that links' netmail drives. Every new message
// of every NetMail area (configuration order) that is addressed to one of
// our addresses and to one of the AutoLink names is a request: the sender
// must be a FileLink and name its password first in the subject. Its
// commands (areamgr/filefix_request.h) link and unlink areas, forward
// requests for areas only a FileBone list carries, and are answered by an
// "Action Report"; changed link lists are written back into the area
// configuration. Each request is then marked received (or deleted with
// KillReceived), so it is handled once.
//
// The sender's password goes into no log line and no reply; text from the
// request reaches the reply and the log only with its control characters
// replaced, and never names a file.
#ifndef ZAM_AREAMGR_FILEFIX_SCAN_H_
#define ZAM_AREAMGR_FILEFIX_SCAN_H_

#include "config/config.h"
#include "core/exit_code.h"

namespace zam {

class MsgSerial;

// Scans every NetMail area and answers the requests. Stops the run with
// exit code 251 when a netmail area cannot be opened.
[[nodiscard]] RunStatus ScanFileFixRequests(Config* config, MsgSerial* serial);

}  // namespace zam

#endif  // ZAM_AREAMGR_FILEFIX_SCAN_H_
