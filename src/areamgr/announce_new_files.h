// The new-file announcements written after every toss and hatch: one
// message (or one series of numbered parts) per announce area, listing the
// new files whose area tags the area takes. Files whose TIC failed go to
// the areas that take "<BAD>"; placed files that no area took go to those
// that take "<DEF>". An area takes a tag when its Announce masks select it
// and its NoAnnounce masks do not; a file of a passthru area is also
// selected by the mask "<THRU>".
#ifndef ZAM_AREAMGR_ANNOUNCE_NEW_FILES_H_
#define ZAM_AREAMGR_ANNOUNCE_NEW_FILES_H_

#include "core/exit_code.h"
#include "tic/new_file_rec.h"

namespace zam {

struct Config;
class MsgSerial;

// Writes every announcement for `files` (the run's list in processing
// order, possibly empty) into the announcement areas of `config`, and adds
// the tags of the echomail areas written to the echo-toss log. Each record
// announced in an area gets kNewFileAnnounced; the list stays the
// caller's. The first entry of an area logs ":Announcing in <tag or path>".
//
// Results: Stop(kMessageTooLong) when a Prefix or Suffix file is larger
// than MsgSize or both leave less than 4696 bytes of it;
// Stop(kMsgApiError) when an area cannot be opened (the library's error is
// logged). A failed write of a part is logged and the run goes on.
RunStatus AnnounceNewFiles(NewFileList* files, Config* config,
                           MsgSerial* serial);

}  // namespace zam

#endif  // ZAM_AREAMGR_ANNOUNCE_NEW_FILES_H_
