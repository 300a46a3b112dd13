/*
 * Resolves one command-line argument to link records and has a netmail message written for each.
 * NotifyArgument picks the links and hands them on one at a time; NotifyLink opens the netmail
 * area, composes the message and closes the area again, so no area stays open between links. A
 * stopped status ends the loop at once and goes back to the caller.
 */
#include "areamgr/notify_links.h"

#include <memory>
#include <string>

#include "areamgr/filefix_replies.h"
#include "core/log.h"
#include "core/wild_match.h"
#include "msg/message_area.h"
#include "msg/message_composer.h"
#include "msg/report_msgapi_error.h"
#include "platform/host.h"

namespace zam {

RunStatus NotifyLink(const FileLinkRec& link, Config* config,
                     MsgSerial* serial) {
  LogScreen(":Notifying links to %s\n", FormatAddress(link.address).c_str());
  const NetMailArea* netmail = config->NetmailAreaForZone(link.aka.zone);
  if (netmail == nullptr) {
    LogScreen("!Error: no NetMail area to notify links through\n");
    return RunStatus::Stop(ExitCode::kMsgApiError);
  }
  std::unique_ptr<MsgArea> area = OpenMessageArea(
      netmail->path, AreaOpenMode::kCreateIfMissing, netmail->type);
  if (!area) {
    ReportMsgApiError();
    return RunStatus::Stop(ExitCode::kMsgApiError);
  }
  MessageHeading heading;
  heading.from = "ZAM FileFix";
  heading.orig = link.aka;
  heading.to = "SysOp";
  heading.dest = link.address;
  heading.subject = "File Link Notification";
  // The private bit is added whatever attributes the link itself has.
  heading.attributes = link.netmail_attributes | kMsgPrivate;
  {
    // The inner scope destroys the composer, which was given a raw pointer to the area, before the
    // area is moved into CloseMessageArea.
    MessageComposer composer(area.get(), heading, std::nullopt,
                             MessageContext{config->msg_size, serial});
    AppendAreaList(&composer, config, link, kListLinked);
    (void)composer.Finish();
  }
  (void)CloseMessageArea(std::move(area));
  return RunStatus::Continue();
}

RunStatus NotifyArgument(std::string_view text, Config* config,
                         MsgSerial* serial) {
  // The whole argument is compared, so "All" followed by more text goes to the address loop below.
  if (EqualsNoCase(text, "All")) {
    for (size_t i = 0; i < config->file_links.size(); ++i) {
      RunStatus status = NotifyLink(config->file_links[i], config, serial);
      if (status.stopped()) return status;
    }
    return RunStatus::Continue();
  }
  std::string_view pos = text;
  FidoAddress address;
  while (ParseAddressAdvance(&pos, &address) > 0) {
    const FileLinkRec* link = config->file_links.FindLink(address);
    if (link == nullptr) {
      // An unknown address is only reported: the addresses after it are still handled.
      CurrentHost().WriteStdout(FormatAddress(address) +
                                " is not a defined Link !\n");
      continue;
    }
    RunStatus status = NotifyLink(*link, config, serial);
    if (status.stopped()) return status;
  }
  return RunStatus::Continue();
}

}  // namespace zam
