#include "tic/forward.h"

#include <string>
#include <vector>

#include "core/log.h"
#include "core/path.h"
#include "outbound/busy_flag.h"
#include "platform/host.h"
#include "tic/tic_writer.h"

namespace zam {

namespace {

void AddSeenby(const FidoAddress& a, TicFile* tic) {
  AppendTicLine(tic->seenby_lines, "Seenby " + FormatAddressShort(a));
}

}  // namespace

Recipient RecipientFor(const Config& config, const FileAreaRec& area,
                       const FidoAddress& address) {
  Recipient to;
  to.address = address;
  to.link = config.file_links.FindLink(address);
  if (to.link != nullptr) {
    for (const AreaLinkEntry& e : area.links) {
      if (e.link == to.link) {
        to.entry = &e;
        break;
      }
    }
  }
  return to;
}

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

FidoAddress AkaFor(const Config& config, const FileAreaRec& area,
                   const Recipient& to) {
  if (area.aka) return *area.aka;
  if (to.link != nullptr) return to.link->aka;
  if (config.akas.empty()) return FidoAddress{};
  return config.akas.DefaultAkaFor(to.address);
}

ForwardResult SendToLink(TossContext& ctx, const Recipient& to,
                         std::string_view file_path, const TicFile& tic,
                         const NewFileRec& rec, const FileAreaRec& area) {
  const char flavour = FlavourLetterFor(to);
  const bool with_tic = WantsTic(to);

  // The TIC is written before the busy flag is taken: the hold directory is
  // ours alone, and the mailer is kept waiting only for the append.
  std::string tic_path;
  if (with_tic) {
    const int64_t now = CurrentHost().Now();
    const std::string text = FormatOutgoingTic(
        tic, rec, AkaFor(ctx.config, area, to), to.address,
        to.link != nullptr ? std::string_view(to.link->password)
                           : std::string_view(),
        now);
    if (!WriteHoldTic(ctx.config.tic_hold.value_or(std::string()),
                      &ctx.tic_numbers, now, text, &tic_path)) {
      return ForwardResult::kFailed;
    }
  }
  // Removes the TIC again unless it was attached.
  auto drop_tic = [&tic_path]() {
    if (!tic_path.empty()) (void)CurrentHost().Remove(tic_path);
  };

  BusyFlag flag;
  bool busy = false;
  if (ctx.outbound.busy_flags()) {
    flag = BusyFlag(ctx.outbound, to.address);
    switch (flag.result()) {
      case BusyFlagResult::kCreated:
        break;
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

  std::vector<Outbound::Attachment> files;
  files.push_back({file_path, AttachPrefix::kNone});
  if (with_tic) files.push_back({tic_path, AttachPrefix::kDelete});
  switch (ctx.outbound.AttachFiles(files, to.address, flavour, busy)) {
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
  LogScreen("*Sent-to %s %c%s%s\n", FormatAddress(to.address).c_str(), flavour,
            with_tic ? "" : "T", busy ? " BSY" : "");
  if (ctx.report != nullptr) ctx.report->NoteAttached(to.address, busy);
  return ForwardResult::kDone;
}

ForwardResult ForwardToLinks(TossContext& ctx, std::string_view file_path,
                             const FileAreaRec& area, TicFile* tic,
                             const NewFileRec& rec) {
  const std::string path = file_path.empty()
                               ? JoinPath(area.path, rec.file_name)
                               : std::string(file_path);

  if ((rec.flags & kNewFileSingleDestination) != 0) {
    if (rec.destination.point == 0) AddSeenby(rec.destination, tic);
    return SendToLink(ctx, RecipientFor(ctx.config, area, rec.destination),
                      path, *tic, rec, area);
  }

  std::vector<const AreaLinkEntry*> marked;
  for (const AreaLinkEntry& e : area.links) {
    if (e.link == nullptr) continue;
    const FidoAddress& a = e.link->address;
    if (a == tic->from) continue;  // never back to the sender
    if (EffectiveDirection(&e, *e.link, area) == kDirectionIn) continue;
    if (tic->seen_by.Contains(a)) continue;
    marked.push_back(&e);
  }
  for (const AreaLinkEntry* e : marked) {
    if (e->link->address.point == 0) AddSeenby(e->link->address, tic);
  }
  for (const AreaLinkEntry* e : marked) {
    const Recipient to{e->link->address, e->link, e};
    const ForwardResult r = SendToLink(ctx, to, path, *tic, rec, area);
    if (r != ForwardResult::kDone) return r;
  }
  return ForwardResult::kDone;
}

}  // namespace zam
