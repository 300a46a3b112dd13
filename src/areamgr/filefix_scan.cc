/*
 * Answers area requests that arrive as netmail, one message at a time. ScanFileFixRequests walks
 * the netmail areas, filters messages by destination and name, and gives each request to a fresh
 * RequestHandler before marking it. Handle() checks the sender and password, then runs the
 * commands twice: over the configured areas, whose link lists it edits in memory, and over the
 * file bone areas, where additions become forwarded requests. Both passes set
 * RequestCommand::matched, from which the "Not Found" lines are drawn afterwards. Requested lists
 * are appended after the commands have taken effect.
 */
#include "areamgr/filefix_scan.h"

#include <optional>
#include <string>
#include <vector>

#include "areamgr/area_access.h"
#include "areamgr/area_config_rewrite.h"
#include "areamgr/filefix_replies.h"
#include "areamgr/filefix_request.h"
#include "areamgr/forwarded_requests.h"
#include "core/log.h"
#include "core/wild_match.h"
#include "msg/message_composer.h"
#include "msg/netmail_scanner.h"
#include "msgapi/xmsg.h"

namespace zam {

namespace {

// "joHN smith" -> "John Smith".
std::string Capitalised(std::string_view name) {
  std::string out(name);
  bool first = true;
  for (char& c : out) {
    if (c == ' ') {
      first = true;
      continue;
    }
    // Letters after the first of a word are lowered; only a blank starts a new word, so "mary-ANN"
    // becomes "Mary-ann".
    c = first ? ToUpperAscii(c)
              : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    first = false;
  }
  return out;
}

bool IsOurAddress(const Config& config, const FidoAddress& a) {
  for (const FidoAddress& aka : config.akas.entries()) {
    if (aka == a) return true;
  }
  return false;
}

bool IsFileFixName(const Config& config, std::string_view name) {
  for (const std::string& n : config.auto_link_names) {
    if (EqualsNoCase(n, name)) return true;
  }
  return false;
}

// The result points into area->links, so an insertion or erasure there makes it stale; look it up
// again after either.
AreaLinkEntry* EntryOf(FileAreaRec* area, const FileLinkRec* link) {
  for (AreaLinkEntry& entry : area->links) {
    if (entry.link == link->index) return &entry;
  }
  return nullptr;
}

void InsertInAddressOrder(const FileLinkTable& links, FileAreaRec* area,
                          const FileLinkRec* link) {
  auto it = area->links.begin();
  // Stops at the first entry with a greater address, so an equal one stays ahead of the new entry.
  // The list must already be in order: with 10 and 30 present, 20 goes before 30.
  while (it != area->links.end() &&
         !AddressLess(link->address, links[*it].address)) {
    ++it;
  }
  area->links.insert(it, AreaLinkEntry{link->index, 0});
}

// One request being answered.
class RequestHandler {
 public:
  RequestHandler(Config* config, MsgArea* area, const NetMailArea& statement,
                 const MessageContext& context)
      : config_(config),
        area_(area),
        statement_(statement),
        context_(context),
        forward_file_(config->forward_request_file) {}

  // An unknown sender, a missing password and a wrong one each get a short report and return
  // Continue, so the caller goes on to mark the message. Only a fatal forwarding error returns a
  // stop.
  RunStatus Handle(const XMsg& header, std::string_view text) {
    const std::string manager = ShownText(Capitalised(FieldText(header.to)));
    const std::string sender_name = ShownText(FieldText(header.from));
    const FidoAddress sender = header.orig;
    const std::string sender_text = FormatAddress(sender);
    LogScreen(":%s Invoked by %s\n", manager.c_str(), sender_text.c_str());

    parties_ = ReplyParties{manager, header.dest, sender_name, sender};
    FileLinkRec* link = config_->file_links.FindLink(sender);
    MessageHeading heading;
    heading.from = manager;
    heading.orig = header.dest;
    heading.to = sender_name;
    heading.dest = sender;
    heading.subject = "Action Report";
    heading.attributes = kMsgPrivate;
    if (link == nullptr) {
      MessageComposer reply(area_, heading, std::nullopt, context_);
      reply.Append(" \rAddress %s is not authorized to use %s\r\r",
                   sender_text.c_str(), manager.c_str());
      (void)reply.Finish();
      LogScreen("*Address %s not authorized\n", sender_text.c_str());
      return RunStatus::Continue();
    }
    // The link's own attributes apply from here on, with the private bit forced on; the composer
    // is made only now because it takes the finished heading.
    heading.attributes = link->netmail_attributes | kMsgPrivate;
    MessageComposer reply(area_, heading, std::nullopt, context_);
    reply.Append(" \r");

    FileFixRequest request;
    std::optional<std::string> password =
        ParseSubject(FieldText(header.subject), &request.switches);
    if (!password) {
      reply.Append("You MUST enter a password in the subject field !\r\r");
      (void)reply.Finish();
      LogScreen(" %s with no password\n", sender_text.c_str());
      return RunStatus::Continue();
    }
    // Case is ignored. The text is parsed only after this check, so the commands of a refused
    // message are never read.
    if (!EqualsNoCase(*password, link->password)) {
      reply.Append("Password error !\r\r");
      (void)reply.Finish();
      LogScreen("!Wrong FileFix password from %s\n", sender_text.c_str());
      return RunStatus::Continue();
    }

    ParseRequestText(text, &request);
    ForwardRequester forwarder(config_, &forward_file_, area_, statement_,
                               sender, context_);
    if (!request.commands.empty()) {
      reply.Append("\r%20sAdditions/Deletions\r\r", " ");
      // The first pass covers configured areas, the second those without a FileArea; a command is
      // reported as not found only when neither pass matched it.
      bool changed = LocalAreas(&request, link, &reply);
      RunStatus status = BackboneAreas(&request, *link, &forwarder, &reply);
      // A stop skips the rewrite below, and the caller then leaves the message unmarked: link
      // changes made by this request exist only in memory.
      if (status.stopped()) return status;
      for (const RequestCommand& c : request.commands) {
        if (c.kind != RequestKind::kUnknown && !c.matched) {
          reply.Append("Not Found       %s\r", ShownText(c.pattern).c_str());
        }
      }
      for (const RequestCommand& c : request.commands) {
        if (c.kind == RequestKind::kUnknown) {
          reply.Append("Unknown Command %s\r", ShownText(c.pattern).c_str());
        }
      }
      // Only a changed link list is written back: the sysop's file is not
      // reformatted by requests that change nothing.
      if (changed) (void)RewriteAreaConfig(config_);
    }
    if (request.switches & kReplyList) {
      AppendAreaList(&reply, config_, *link, kListAvailable);
    }
    if (request.switches & kReplyLinked) {
      AppendAreaList(&reply, config_, *link, kListLinked);
    }
    if (request.switches & kReplyUnlinked) {
      AppendAreaList(&reply, config_, *link, kListUnlinked);
    }
    if (request.switches & kReplyHelp) AppendHelp(&reply, *config_);
    // Ends the report first; the availability lists and the message to the last uplink follow it.
    reply.Append("\r");
    (void)reply.Finish();
    if (request.switches & kReplyList) {
      (void)SendBoneAvailability(area_, config_, parties_, *link, context_);
    }
    LogScreen(":%s End\n", manager.c_str());
    (void)forwarder.Finish();
    return RunStatus::Continue();
  }

 private:
  // True when a link list changed.
  bool LocalAreas(FileFixRequest* request, FileLinkRec* link,
                  MessageComposer* reply) {
    // Areas are the outer loop, so the report follows the configuration's order, while the
    // commands for one area apply in text order: "+X -X" links X and then unlinks it again.
    bool changed = false;
    for (size_t i = 0; i < config_->file_areas.size(); ++i) {
      FileAreaRec& area = config_->file_areas[i];
      for (RequestCommand& c : request->commands) {
        if (c.kind == RequestKind::kUnknown || !TagMatch(area.tag, c.pattern)) {
          continue;
        }
        // Set before access or link state is looked at, so a refused or needless command is not
        // also listed as not found.
        c.matched = true;
        // Looked up for each command, since an earlier one may have changed this list.
        AreaLinkEntry* entry = EntryOf(&area, link);
        const char* tag = area.tag.c_str();
        if (c.kind == RequestKind::kAdd) {
          if (entry != nullptr) {
            // Wildcard commands report only real changes: "+*" puts no line in the report for
            // areas already linked or refused.
            if (!c.wildcard) {
              reply->Append("Active        %c %s\r",
                            DirectionLetter(entry, *link, area), tag);
            }
            continue;
          }
          std::optional<FileBoneArea> bone =
              config_->file_bone.FindBoneArea(area.tag, false);
          if (HasAccess(area.tag, link->level, link->keys,
                        bone ? &*bone : nullptr, config_->prot_areas)) {
            InsertInAddressOrder(config_->file_links, &area, link);
            changed = true;
            reply->Append("Added         %c %s\r",
                          DirectionLetter(nullptr, *link, area), tag);
            LogScreen(" Added   %s\n", tag);
          } else if (!c.wildcard) {
            reply->Append("No Access     %c %s\r",
                          DirectionLetter(nullptr, *link, area), tag);
            LogScreen("+No access to %s\n", tag);
          }
        } else if (entry != nullptr) {
          // The report line comes before the erase, which leaves entry dangling. Its distance from
          // data() is the index, so the third entry gives begin() + 2.
          reply->Append("Deleted       %c %s\r",
                        DirectionLetter(entry, *link, area), tag);
          LogScreen(" Deleted %s\n", tag);
          area.links.erase(area.links.begin() + (entry - area.links.data()));
          changed = true;
        } else if (!c.wildcard) {
          reply->Append("Not Active    %c %s\r",
                        DirectionLetter(nullptr, *link, area), tag);
        }
      }
    }
    return changed;
  }

  RunStatus BackboneAreas(FileFixRequest* request, const FileLinkRec& link,
                          ForwardRequester* forwarder, MessageComposer* reply) {
    BoneFilter every;  // every area without a FileArea
    // A direction set on the link overrides the area's own in the report letter; with zero here
    // the area's direction is shown.
    const uint8_t link_direction = link.flags & kDirectionMask;
    // The walk's position is the list's; collect first, as forwarding
    // looks areas up again.
    std::vector<FileBoneArea> bones;
    for (auto bone = config_->file_bone.FirstBoneArea(every); bone;
         bone = config_->file_bone.NextBoneArea()) {
      bones.push_back(*bone);
    }
    for (const FileBoneArea& bone : bones) {
      const std::string tag(bone.tag());
      const char dist = DistributionLetter(bone.distribution());
      const char dir = DirectionLetterOf(
          link_direction != 0 ? link_direction : bone.direction());
      for (RequestCommand& c : request->commands) {
        if (c.kind == RequestKind::kUnknown || !TagMatch(tag, c.pattern)) {
          continue;
        }
        c.matched = true;
        // An unlink command counts as found here but does nothing else, so it gets no report line.
        if (c.kind != RequestKind::kAdd) continue;
        // Without forward_wild_req a wildcard is passed over silently; it has already been counted
        // as matched.
        if (c.wildcard && !config_->forward_wild_req) continue;
        if (!HasAccess(tag, link.level, link.keys, &bone,
                       config_->prot_areas)) {
          if (!c.wildcard) {
            reply->Append("No Access   %c %c %s\r", dist, dir, tag.c_str());
            LogScreen(" No access to filebone area %s\n", tag.c_str());
          }
          continue;
        }
        const FileBoneSource& source = bone.source();
        // The link must hold every key of the source: with source keys 0b0110 and link keys
        // 0b0011, 0b0100 remains and the request is refused. Unlike the access check above, this
        // one reports wildcards too.
        if (link.level < source.level || (source.keys & ~link.keys) != 0) {
          reply->Append("No Fwd Acc  %c %c %s\r", dist, dir, tag.c_str());
          LogScreen(" No forward access for %s\n", tag.c_str());
          continue;
        }
        switch (forwarder->ForwardRequest(bone)) {
          case ForwardResult::kForwarded:
            reply->Append("Request Fwd %c %c %s\r", dist, dir, tag.c_str());
            LogScreen("#Request forwarded for %s\n", tag.c_str());
            break;
          // Can be reached when two commands match one tag, such as "+ABC +A*"; only the log
          // mentions it.
          case ForwardResult::kAlreadyForwarded:
            LogScreen("#Skipping Dupe Req Fwd for %s\n", tag.c_str());
            break;
          case ForwardResult::kError:
            reply->Append("Req Fwd Err %c %c %s\r", dist, dir, tag.c_str());
            LogScreen("!Error forwarding request for %s\n", tag.c_str());
            break;
          case ForwardResult::kFatal:
            return RunStatus::Stop(ExitCode::kMsgApiError);
        }
      }
    }
    return RunStatus::Continue();
  }

  Config* config_;
  MsgArea* area_;
  // A reference to the caller's entry, which must outlive the handler.
  const NetMailArea& statement_;
  MessageContext context_;
  ForwardedRequestFile forward_file_;
  ReplyParties parties_;
};

}  // namespace

// The configuration is not const because accepted requests edit its link lists in place.
RunStatus ScanFileFixRequests(Config* config, MsgSerial* serial) {
  const MessageContext context{config->msg_size, serial};
  const size_t text_size = static_cast<size_t>(config->msg_size);
  std::string text;
  for (const NetMailArea& netmail : config->netmail_areas) {
    LogScreen("+Scanning Netmail %s\n", netmail.path.c_str());
    NetmailScanner scanner;
    MsgArea* area =
        scanner.Open(netmail.path, netmail.type, netmail.address.zone, "ZAM");
    if (area == nullptr) {
      LogScreen("!Error: Cannot Open %s\n", netmail.path.c_str());
      return RunStatus::Stop(ExitCode::kMsgApiError);
    }
    XMsg header;
    while (scanner.Next(&header, /*skip_received=*/true) != 0) {
      // Messages passed over here are neither answered nor marked.
      if (!IsOurAddress(*config, header.dest) ||
          !IsFileFixName(*config, FieldText(header.to))) {
        continue;
      }
      // A text that cannot be read counts as empty: the password and the subject's switches are
      // still answered, but no command runs.
      if (!scanner.ReadText(&text, text_size)) text.clear();
      RequestHandler handler(config, area, netmail, context);
      RunStatus status = handler.Handle(header, text);
      if (status.stopped()) return status;
      // Marking comes after the answer, so a stopped run leaves the request unmarked for a later
      // scan.
      const bool disposed =
          config->kill_received ? scanner.Kill() : scanner.MarkReceived();
      if (!disposed) {
        LogScreen("!Error: cannot mark request in %s\n", netmail.path.c_str());
      }
    }
    // A failed close is only logged, and the next area is still scanned.
    if (scanner.Close() != ScanCloseResult::kOk) {
      LogScreen("!Error closing %s\n", netmail.path.c_str());
    }
  }
  return RunStatus::Continue();
}

}  // namespace zam
