// Forwarding a placed file to the other systems linked to its area: who
// gets it, the Seenby lines added for them, and per recipient the TIC in
// the hold directory and the attachments in the outbound.
#ifndef ZAM_TIC_FORWARD_H_
#define ZAM_TIC_FORWARD_H_

#include <string>
#include <string_view>
#include <vector>

#include "config/file_area.h"
#include "config/file_link.h"
#include "core/fido_address.h"
#include "tic/new_file_rec.h"
#include "tic/tic_file.h"
#include "tic/toss_context.h"

namespace zam {

enum class ForwardResult {
  kDone,        // every recipient has its attachments (or queued ones)
  kFailed,      // a recipient could not be served; logged (see below)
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

// One recipient's share of a forwarding, prepared before the file is in
// place: its flavour, whether a TIC goes along, and that TIC, already
// written into the hold directory.
struct PreparedSend {
  Recipient to;
  char flavour = 'F';
  bool with_tic = true;
  std::string tic_path;  // empty without a TIC
};

// Forwarding in two steps, so that no flow file ever names a file that is
// not complete where the line says, and a placing that fails attaches
// nothing anywhere:
//
// PrepareForward picks the recipients of `rec` in `area` (below), adds
// their Seenby lines to `tic` and writes every TIC into the hold
// directory. kFailed (logged) when a recipient's outbound directory or TIC
// cannot be made: then the TICs written are removed again and *prepared is
// empty; kNoOutbound as below.
//
// A record with kNewFileSingleDestination goes to `rec.destination` only.
// Otherwise every link of the area gets it, in the order of the area's
// links, except the system it came from (`tic->from`), links whose
// direction is "I" and links in the TIC's seen-by set. A Seenby line is
// added to `tic` for every recipient that is no point before the first TIC
// is written, so every TIC of one forwarding lists them all; the seen-by
// set itself stays as received.
[[nodiscard]] ForwardResult PrepareForward(TossContext& ctx,
                                           const FileAreaRec& area,
                                           TicFile* tic, const NewFileRec& rec,
                                           std::vector<PreparedSend>* prepared);
// Removes the TICs of a preparation that is not carried out.
void DropPrepared(const std::vector<PreparedSend>& prepared);
// Once `file_path` holds the whole file: attaches it with its TIC to every
// prepared recipient, under the recipient's busy flag with BusyFlags, file
// and "^" TIC together (Outbound::AttachFiles) so that a kill never sends
// the TIC without its file; a busy recipient, or one whose flow file refuses
// the write, gets both queued in the pending-attach file. Logs "*Sent-to %s
// %c%s%s" for each one served. One that cannot be served at all is logged
// "!Error: %s not sent to %s" and its TIC removed; the rest are still served,
// and the result is kFailed. `file_host_path`, when given, is the host's path
// of `file_path` (CurrentHost().HostPath) that the flow lines name; otherwise
// it is asked here.
[[nodiscard]] ForwardResult AttachAll(TossContext& ctx,
                                      std::string_view file_path,
                                      const std::vector<PreparedSend>& prepared,
                                      std::string_view file_host_path = {});

// Sends the file at `file_path` (complete) to `to` alone: its preparation
// and its attachment as above.
[[nodiscard]] ForwardResult SendToLink(TossContext& ctx, const Recipient& to,
                                       std::string_view file_path,
                                       const TicFile& tic,
                                       const NewFileRec& rec,
                                       const FileAreaRec& area);

// Both steps for a file already in place: with `file_path` empty the
// attachments name the area's directory followed by the file name;
// otherwise `file_path`.
[[nodiscard]] ForwardResult ForwardToLinks(TossContext& ctx,
                                           std::string_view file_path,
                                           const FileAreaRec& area,
                                           TicFile* tic, const NewFileRec& rec);

}  // namespace zam

#endif  // ZAM_TIC_FORWARD_H_
