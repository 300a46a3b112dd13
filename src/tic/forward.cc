/*
 * Sends a file that has arrived in an area on to its recipients in two phases. The first picks the
 * recipients, adds their Seenby lines and writes one TIC per recipient into the hold directory;
 * the second puts the file and those TICs into the outbound. PreparedSend carries each recipient's
 * choices between them, and a non-empty tic_path in it marks a TIC on disk that has to be removed
 * if the send fails. TossContext is shared throughout and also caches the resolved hold directory.
 */
#include "tic/forward.h"

#include <span>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/path.h"
#include "outbound/busy_flag.h"
#include "platform/host.h"
#include "tic/tic_writer.h"

namespace zam {

namespace {

// Only the text lines grow here. The seen_by set that PrepareForward filters on is untouched, so
// adding one recipient cannot exclude another.
void AddSeenby(const FidoAddress& a, TicFile* tic) {
  AppendTicLine(tic->seenby_lines, "Seenby " + FormatAddressShort(a));
}

}  // namespace

// The returned pointers refer into `config` and `area`, so both must outlive the Recipient. An
// entry is matched by link index, and the first match wins.
Recipient RecipientFor(const Config& config, const FileAreaRec& area,
                       const FidoAddress& address) {
  Recipient to;
  to.address = address;
  to.link = config.file_links.FindLink(address);
  if (to.link != nullptr) {
    for (const AreaLinkEntry& e : area.links) {
      if (e.link == to.link->index) {
        to.entry = &e;
        break;
      }
    }
  }
  return to;
}

// Both values of the entry and the link go through EffectiveFlavour(); a null entry leaves the
// link to decide. A link configured as "*C" with no flavour on its entry gives 'C'.
char FlavourLetterFor(const Recipient& to) {
  if (to.link == nullptr) return 'H';
  switch (EffectiveFlavour(to.entry, *to.link)) {
    case kFlavourHold:
      return 'H';
    case kFlavourCrash:
      return 'C';
    case kFlavourDirect:
      return 'D';
    default:
      return 'F';
  }
}

bool WantsTic(const Recipient& to) {
  if (to.link == nullptr) return true;
  return EffectiveSendMode(to.entry, *to.link) != kSendNoTic;
}

// The empty check comes before DefaultAkaFor(), so a configuration without AKAs yields a default
// address.
FidoAddress AkaFor(const Config& config, const FileAreaRec& area,
                   const Recipient& to) {
  if (area.aka) return *area.aka;
  if (to.link != nullptr) return to.link->aka;
  if (config.akas.empty()) return FidoAddress{};
  return config.akas.DefaultAkaFor(to.address);
}

namespace {

// The destination directory is checked before the TIC is written, so an illegal zone or a missing
// outbound leaves no file behind in the hold directory. Only the status counts; `dir` is not read
// afterwards.
ForwardResult PrepareSend(TossContext& ctx, const Recipient& to,
                          const OutgoingTicFormatter& tic,
                          const FileAreaRec& area, PreparedSend* out) {
  out->to = to;
  out->flavour = FlavourLetterFor(to);
  out->with_tic = WantsTic(to);
  out->tic_path.clear();
  std::string dir;
  switch (ctx.outbound.DestinationDirectory(to.address, &dir)) {
    case DirectoryResult::kOk:
      break;
    case DirectoryResult::kIllegalZone:
      LogScreen("!Error: Illegal zone %hd, cannot fileattach !\n",
                to.address.zone);
      return ForwardResult::kFailed;
    case DirectoryResult::kNoOutbound:
      ReportNoOutbound();
      return ForwardResult::kNoOutbound;
  }
  // tic_path stays empty here, which tells the cleanup code that there is nothing to remove.
  if (!out->with_tic) return ForwardResult::kDone;
  const int64_t now = CurrentHost().Now();
  const std::string text =
      tic.Format(AkaFor(ctx.config, area, to), to.address,
                 to.link != nullptr ? std::string_view(to.link->password)
                                    : std::string_view(),
                 now);
  if (!WriteHoldTic(ctx.config.tic_hold.value_or(std::string()),
                    &ctx.tic_numbers, now, text, &out->tic_path)) {
    return ForwardResult::kFailed;
  }
  return ForwardResult::kDone;
}

// The path the mailer opens for a TIC this run wrote into the hold
// directory: the directory's host path, resolved once per run, and the
// TIC's name, which is on disk exactly so since this run created it.
// Empty when it has to be resolved as a whole.
std::string HoldTicHostPath(TossContext& ctx, std::string_view tic_path) {
  const std::string_view name = FileNamePart(tic_path);
  const std::string_view dir =
      tic_path.substr(0, tic_path.size() - name.size());
  if (dir.empty() || name.empty()) return {};
  // The directory is resolved again only when it differs from the one cached in `ctx`; a run that
  // writes all its TICs to one directory asks the host once.
  if (ctx.hold_dir != dir) {
    ctx.hold_dir = std::string(dir);
    ctx.hold_host_dir = CurrentHost().HostPath(dir);
  }
  const std::string& host_dir = ctx.hold_host_dir;
  if (host_dir.empty()) return {};
  std::string host = host_dir;
  const size_t sep = host_dir.find_last_of("/\\");
  if (sep == std::string::npos) return {};
  // A separator is added only when the directory lacks one, and it copies the last one used there:
  // "C:\ZAM\HOLD" gains a backslash before the name, "C:\" does not.
  if (sep + 1 != host_dir.size()) host += host_dir[sep];
  host += name;
  return host;
}

// Takes over the prepared TIC: on success an outbound line names it, on each failing return
// drop_tic() deletes it. `flag` is local to the whole function, so it is still held while
// AttachFiles() writes.
ForwardResult AttachPrepared(TossContext& ctx, std::string_view file_path,
                             std::string_view file_host_path,
                             const PreparedSend& p) {
  // Removes the TIC again unless it was attached.
  auto drop_tic = [&p]() {
    if (!p.tic_path.empty()) (void)CurrentHost().Remove(p.tic_path);
  };
  BusyFlag flag;
  bool busy = false;
  if (ctx.outbound.busy_flags()) {
    flag = BusyFlag(ctx.outbound, p.to.address);
    switch (flag.result()) {
      case BusyFlagResult::kCreated:
        break;
      // A busy link is no failure: `busy` makes AttachFiles() queue the lines instead of writing
      // the flow file.
      case BusyFlagResult::kBusy:
        busy = true;
        break;
      case BusyFlagResult::kError:
        drop_tic();
        return ForwardResult::kFailed;
      case BusyFlagResult::kNoOutbound:
        drop_tic();
        return ForwardResult::kNoOutbound;
    }
  }
  const std::string tic_host_path =
      p.with_tic ? HoldTicHostPath(ctx, p.tic_path) : std::string();
  const Outbound::Attachment both[] = {
      {file_path, AttachPrefix::kNone, file_host_path},
      {p.tic_path, AttachPrefix::kDelete, tic_host_path}};
  // The file comes first and the TIC second, so a length of 1 leaves out the TIC entry when none
  // is wanted.
  const std::span<const Outbound::Attachment> files(both, p.with_tic ? 2 : 1);
  AttachResult attached =
      ctx.outbound.AttachFiles(files, p.to.address, p.flavour, busy);
  // At most one retry: if `busy` was already set, it was the queue that failed, and asking again
  // would only repeat that. kRefused and kNoOutbound are not retried.
  if (attached == AttachResult::kFailed && !busy) {
    // The flow file refused the lines: the next run sends them from the
    // pending-attach file, as for a busy link.
    busy = true;
    attached = ctx.outbound.AttachFiles(files, p.to.address, p.flavour, busy);
  }
  switch (attached) {
    case AttachResult::kDone:
      break;
    case AttachResult::kNoOutbound:
      drop_tic();
      return ForwardResult::kNoOutbound;
    case AttachResult::kFailed:
    case AttachResult::kRefused:
      drop_tic();
      return ForwardResult::kFailed;
  }
  // "T" marks a send without TIC and " BSY" a queued one, as in "*Sent-to 2:5020/4.0 FT" or
  // "*Sent-to 2:5020/2.0 F BSY".
  LogScreen("*Sent-to %s %c%s%s\n", FormatAddress(p.to.address).c_str(),
            p.flavour, p.with_tic ? "" : "T", busy ? " BSY" : "");
  if (ctx.report != nullptr) ctx.report->NoteAttached(p.to.address, busy);
  return ForwardResult::kDone;
}

}  // namespace

// Deletes the files only; the vector keeps its entries, so a caller that goes on using it must
// clear it. Failed removals are ignored.
void DropPrepared(const std::vector<PreparedSend>& prepared) {
  for (const PreparedSend& p : prepared) {
    if (!p.tic_path.empty()) (void)CurrentHost().Remove(p.tic_path);
  }
}

// `tic` is const, so unlike PrepareForward this adds no Seenby line to it.
ForwardResult SendToLink(TossContext& ctx, const Recipient& to,
                         std::string_view file_path, const TicFile& tic,
                         const NewFileRec& rec, const FileAreaRec& area) {
  PreparedSend p;
  const ForwardResult r =
      PrepareSend(ctx, to, OutgoingTicFormatter(tic, rec), area, &p);
  if (r != ForwardResult::kDone) return r;
  return AttachPrepared(ctx, file_path, {}, p);
}

ForwardResult PrepareForward(TossContext& ctx, const FileAreaRec& area,
                             TicFile* tic, const NewFileRec& rec,
                             std::vector<PreparedSend>* prepared) {
  prepared->clear();
  std::vector<Recipient> recipients;
  // A single destination skips the sender, direction and seen-by tests below, and need not be
  // linked to the area.
  if ((rec.flags & kNewFileSingleDestination) != 0) {
    if (rec.destination.point == 0) AddSeenby(rec.destination, tic);
    recipients.push_back(RecipientFor(ctx.config, area, rec.destination));
  } else {
    // With links 2, 3, 4, 1.5, 21:1/100, 6 (direction "I"), 7 (in the seen-by set) and 10 (the
    // sender), the first five remain. They add four Seenby lines, since 1.5 is a point.
    for (const AreaLinkEntry& e : area.links) {
      const FileLinkRec& link = ctx.config.file_links[e];
      const FidoAddress& a = link.address;
      if (a == tic->from) continue;  // never back to the sender
      if (EffectiveDirection(&e, link, area) == kDirectionIn) continue;
      if (tic->seen_by.Contains(a)) continue;
      recipients.push_back(Recipient{a, &link, &e});
    }
    for (const Recipient& to : recipients) {
      if (to.address.point == 0) AddSeenby(to.address, tic);
    }
  }
  // After the Seenby lines of all recipients are in.
  const OutgoingTicFormatter text(*tic, rec);
  for (const Recipient& to : recipients) {
    PreparedSend p;
    const ForwardResult r = PrepareSend(ctx, to, text, area, &p);
    // The failing recipient is not in *prepared yet, so this removes the TICs of those before it.
    // Nothing has been attached at this stage, so no flow line can name a removed TIC.
    if (r != ForwardResult::kDone) {
      DropPrepared(*prepared);
      prepared->clear();
      return r;
    }
    prepared->push_back(std::move(p));
  }
  return ForwardResult::kDone;
}

// Must follow a successful PrepareForward, with the file complete at `file_path`. A later success
// does not reset `result`, so one failed recipient makes the whole call kFailed.
ForwardResult AttachAll(TossContext& ctx, std::string_view file_path,
                        const std::vector<PreparedSend>& prepared,
                        std::string_view given_host_path) {
  ForwardResult result = ForwardResult::kDone;
  // The same file for every link: its host path is resolved once.
  const std::string file_host_path = prepared.empty() ? std::string()
                                     : !given_host_path.empty()
                                         ? std::string(given_host_path)
                                         : CurrentHost().HostPath(file_path);
  for (const PreparedSend& p : prepared) {
    const ForwardResult r = AttachPrepared(ctx, file_path, file_host_path, p);
    if (r == ForwardResult::kDone) continue;
    // A missing outbound concerns the configuration rather than this recipient, so the loop ends
    // instead of logging the same for the rest.
    if (r == ForwardResult::kNoOutbound) return r;
    LogScreen("!Error: %s not sent to %s\n",
              std::string(FileNamePart(file_path)).c_str(),
              FormatAddress(p.to.address).c_str());
    result = ForwardResult::kFailed;
  }
  return result;
}

// An empty `file_path` means the file lies in the area: path "C:\ZAM\AREAS\TEST\" and name "F.ZIP"
// give "C:\ZAM\AREAS\TEST\F.ZIP". `tic` keeps the added Seenby lines after the call.
ForwardResult ForwardToLinks(TossContext& ctx, std::string_view file_path,
                             const FileAreaRec& area, TicFile* tic,
                             const NewFileRec& rec) {
  const std::string path = file_path.empty()
                               ? JoinPath(area.path, rec.file_name)
                               : std::string(file_path);
  std::vector<PreparedSend> prepared;
  const ForwardResult r = PrepareForward(ctx, area, tic, rec, &prepared);
  if (r != ForwardResult::kDone) return r;
  return AttachAll(ctx, path, prepared);
}

}  // namespace zam
