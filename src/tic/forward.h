// Forwarding a placed file to the other systems linked to its area: who
// gets it, the Seenby lines added for them, and per recipient the TIC in
// the hold directory and the attachments in the outbound.
#ifndef ZAM_TIC_FORWARD_H_
#define ZAM_TIC_FORWARD_H_

#include <string_view>

#include "config/file_area.h"
#include "config/file_link.h"
#include "core/fido_address.h"
#include "tic/new_file_rec.h"
#include "tic/tic_file.h"
#include "tic/toss_context.h"

namespace zam {

enum class ForwardResult {
  kDone,        // every recipient has its attachments (or queued ones)
  kFailed,      // a recipient could not be served; logged. The ones before
                // it keep what they got, the ones after it get nothing.
  kNoOutbound,  // no OutBound is configured; reported on the console, the
                // run ends with Stop(ExitCode::kFatalConfig)
};

// One system a file goes to.
struct Recipient {
  FidoAddress address;
  const FileLinkRec* link = nullptr;     // null: no configured FileLink
  const AreaLinkEntry* entry = nullptr;  // null: not linked to the area
};

// The recipient for a bare address: its FileLink, and that link's entry in
// `area` when it is linked there.
Recipient RecipientFor(const Config& config, const FileAreaRec& area,
                       const FidoAddress& address);

// The per-recipient choices:
// flavour letter 'F', 'H', 'C' or 'D' (the entry's, else the link's, else
// normal; 'H' for an address that is no FileLink);
char FlavourLetterFor(const Recipient& to);
// whether a TIC goes with the file (not for "T" without "S", the entry's
// flags before the link's);
bool WantsTic(const Recipient& to);
// our address in the TIC's From and Path lines: the area's AKA, else the
// link's, else the first AKA in the recipient's zone, else the main one.
FidoAddress AkaFor(const Config& config, const FileAreaRec& area,
                   const Recipient& to);

// Sends the file at `file_path` to `to`: writes its TIC into the hold
// directory (when one is wanted), then, under the recipient's busy flag
// with BusyFlags, attaches file and "^" TIC in one write
// (Outbound::AttachFiles), so that a kill never parts them; a busy
// recipient gets both queued in the pending-attach file. Logs
// "*Sent-to %s %c%s%s". A TIC that could not be attached is removed again.
[[nodiscard]] ForwardResult SendToLink(TossContext& ctx, const Recipient& to,
                                       std::string_view file_path,
                                       const TicFile& tic,
                                       const NewFileRec& rec,
                                       const FileAreaRec& area);

// Forwards the file of `rec` in `area`. With `file_path` empty the
// attachments name the area's directory followed by the file name (where
// the file is about to be put); otherwise `file_path`.
//
// A record with kNewFileSingleDestination goes to `rec.destination` only.
// Otherwise every link of the area gets it, in the order of the area's
// links, except the system it came from (`tic->from`), links whose
// direction is "I" and links in the TIC's seen-by set. A Seenby line is
// added to `tic` for every recipient that is no point before the first TIC
// is written, so every TIC of one forwarding lists them all; the seen-by
// set itself stays as received.
[[nodiscard]] ForwardResult ForwardToLinks(TossContext& ctx,
                                           std::string_view file_path,
                                           const FileAreaRec& area,
                                           TicFile* tic, const NewFileRec& rec);

}  // namespace zam

#endif  // ZAM_TIC_FORWARD_H_
