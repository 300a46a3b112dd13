// What FileFix tells a link besides the Additions/Deletions lines: the area
// lists and the help text (appended to the Action Report or a link
// notification), and the separate "FileBone Availability" message.
#ifndef ZAM_AREAMGR_FILEFIX_REPLIES_H_
#define ZAM_AREAMGR_FILEFIX_REPLIES_H_

#include "config/config.h"
#include "msg/message_composer.h"

namespace zam {

class MsgArea;

// Which areas a list shows (bits).
inline constexpr unsigned kListLinked = 1;
inline constexpr unsigned kListUnlinked = 2;
inline constexpr unsigned kListAvailable = kListLinked | kListUnlinked;

// Appends "Areas <title> to <link> on <aka>:", one line per FileArea the
// list takes (linked ones always count as available; unlinked ones when
// HasAccess grants them), the totals and the legend.
void AppendAreaList(MessageComposer* composer, Config* config,
                    const FileLinkRec& link, unsigned which);

// Appends the HelpFile, or "No available Help file" / "Cannot open Help
// file" (the latter also logged).
void AppendHelp(MessageComposer* composer, const Config& config);

// The addresses and names of a reply: from the request's to name at its
// destination, to its sender.
struct ReplyParties {
  std::string from_name;
  FidoAddress from;
  std::string to_name;
  FidoAddress to;
};

// Writes the "FileBone Availability" message into `area`: the backbone
// areas without a FileArea here whose level and keys the link has. Writes
// nothing when there is none. False when writing failed (reported).
[[nodiscard]] bool SendBoneAvailability(MsgArea* area, Config* config,
                                        const ReplyParties& parties,
                                        const FileLinkRec& link,
                                        const MessageContext& context);

}  // namespace zam

#endif  // ZAM_AREAMGR_FILEFIX_REPLIES_H_
