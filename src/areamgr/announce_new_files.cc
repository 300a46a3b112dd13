#include "areamgr/announce_new_files.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "areamgr/announce_text.h"
#include "config/config.h"
#include "core/fido_address.h"
#include "core/log.h"
#include "core/wild_match.h"
#include "msg/announcement_writer.h"
#include "msg/report_msgapi_error.h"
#include "tic/tic_status.h"

namespace zam {

namespace {

// A description is at most this long; with the room kept for its entry
// line one entry always fits an empty part.
constexpr size_t kDescriptionMax = 4096;
constexpr size_t kEntryLineMax = 600;
constexpr size_t kEntryRoom = kDescriptionMax + kEntryLineMax;

bool Selected(const std::vector<std::string>& masks, std::string_view tag,
              bool passthru) {
  return std::any_of(masks.begin(), masks.end(), [&](const std::string& m) {
    return TagMatch(tag, m) || (passthru && EqualsNoCase(m, "<THRU>"));
  });
}

bool Takes(const AnnounceArea& area, std::string_view tag, bool passthru) {
  return Selected(area.announce_masks, tag, passthru) &&
         !Selected(area.no_announce_masks, tag, passthru);
}

bool Placed(const NewFileRec& file) { return FileWasPlaced(file.status); }

// The whole size, also of files of 4 GiB and more, which a 32-bit field
// would show wrong; 0 when the size is unknown.
long long ShownSize(const NewFileRec& file) {
  return file.size < 0 ? 0 : static_cast<long long>(file.size);
}

// "\r%-12s %7lu  Area: %-8s  <label>: <address>\r".
std::string EntryLine(const NewFileRec& file, const char* label,
                      const FidoAddress& address) {
  return StringPrintf("\r%-12s %7lld  Area: %-8s  %s: %s\r",
                      AnnounceField(file.file_name).c_str(), ShownSize(file),
                      AnnounceField(file.area_tag).c_str(), label,
                      FormatAddress(address).c_str());
}

std::string AreaEntryLine(const NewFileRec& file) {
  return EntryLine(file, "Origin", file.origin);
}

// One announce area's message under construction.
class Announcement {
 public:
  Announcement(AnnounceArea* area, const MessageContext& context,
               EchoTossLogWriter* echo_toss_log)
      : writer_(area, context),
        msg_size_(static_cast<size_t>(context.msg_size)),
        echo_toss_log_(echo_toss_log) {}

  // Adds one file entry: `line`, then `description` and two carriage
  // returns. The first entry opens the area.
  RunStatus AddEntry(std::string line, std::string_view description) {
    const AnnounceArea& area = writer_.announce();
    description = description.substr(0, kDescriptionMax);
    if (!started_) {
      RunStatus status = Start();
      if (status.stopped()) return status;
    }
    std::string& body = writer_.body();
    if (body.size() + writer_.overhead() + description.size() + kEntryLineMax >=
        msg_size_) {
      (void)writer_.WritePart();
      body.clear();
      writer_.set_part(static_cast<uint16_t>(writer_.part() + 1));
    }
    // A line too long for its room (a name of hundreds of characters)
    // would take the part past MsgSize.
    if (line.size() > kEntryLineMax) {
      line.resize(kEntryLineMax - 1);
      line.push_back('\r');
    }
    body += line;
    body += AnnounceText(description, (area.high_ascii & 1) != 0);
    body += "\r\r";
    return RunStatus::Continue();
  }

  // Writes the last part (unnumbered when the message was never split)
  // and closes the area.
  void Finish() {
    if (!writer_.body().empty()) {
      if (writer_.part() == 1) writer_.set_part(0);
      (void)writer_.WritePart();
    }
    (void)writer_.CloseArea();
  }

 private:
  RunStatus Start() {
    started_ = true;
    const AnnounceArea& area = writer_.announce();
    const std::string& name = area.tag ? *area.tag : area.path.value_or("");
    LogScreen(":Announcing in %s\n", name.c_str());
    if (area.tag && (area.type & kAreaTypeEcho) != 0 &&
        !echo_toss_log_->AppendTag(*area.tag)) {
      LogScreen("!Error writing to EchoTossLog\n");
    }
    RunStatus status = writer_.LoadPrefixSuffix();
    if (status.stopped()) return status;
    if (writer_.overhead() + kEntryRoom >= msg_size_) {
      LogScreen("!Prefix or Suffix too long for current MsgSize !\n");
      return RunStatus::Stop(ExitCode::kMessageTooLong);
    }
    if (!writer_.OpenArea()) {
      ReportMsgApiError();
      return RunStatus::Stop(ExitCode::kMsgApiError);
    }
    return RunStatus::Continue();
  }

  AnnouncementWriter writer_;
  size_t msg_size_;
  EchoTossLogWriter* echo_toss_log_;
  bool started_ = false;
};

// The "<BAD>" entry of a file whose status is not 0.
RunStatus AddBadEntry(Announcement* announcement, const NewFileRec& file) {
  switch (file.status) {
    case TicStatus::kBadTicFile:
      return announcement->AddEntry(
          StringPrintf("\r%-12s\r", AnnounceField(file.file_name).c_str()),
          TicStatusText(file.status));
    case TicStatus::kMissingFile:
      return announcement->AddEntry(
          StringPrintf("\r%-12s Missing  Area: %-8s  Origin: %s\r",
                       AnnounceField(file.file_name).c_str(),
                       AnnounceField(file.area_tag).c_str(),
                       FormatAddress(file.origin).c_str()),
          file.description);
    case TicStatus::kAreaCreatedNote:
      return announcement->AddEntry(AreaEntryLine(file), file.description);
    default:
      return announcement->AddEntry(AreaEntryLine(file),
                                    TicStatusText(file.status));
  }
}

// Pass 1 for one announce area: the files it takes, and the failed ones
// when it takes "<BAD>".
RunStatus AnnounceInArea(AnnounceArea* area, NewFileList* files,
                         const MessageContext& context,
                         EchoTossLogWriter* echo_toss_log) {
  Announcement announcement(area, context, echo_toss_log);
  const bool takes_bad = Takes(*area, "<BAD>", false);
  for (NewFileRec& file : *files) {
    if ((file.flags & kNewFileNotAnnounced) == 0 && Placed(file) &&
        Takes(*area, file.area_tag, (file.flags & kNewFilePassthru) != 0)) {
      RunStatus status =
          announcement.AddEntry(AreaEntryLine(file), file.description);
      if (status.stopped()) return status;
      file.flags |= kNewFileAnnounced;
    }
    if (file.status != TicStatus::kAccepted && takes_bad) {
      RunStatus status = AddBadEntry(&announcement, file);
      if (status.stopped()) return status;
    }
  }
  announcement.Finish();
  return RunStatus::Continue();
}

// Pass 2 for one "<DEF>" area: placed files that no area took.
RunStatus AnnounceDefault(AnnounceArea* area, const NewFileList& files,
                          const MessageContext& context,
                          EchoTossLogWriter* echo_toss_log) {
  Announcement announcement(area, context, echo_toss_log);
  for (const NewFileRec& file : files) {
    if (!Placed(file) || (file.flags & kNewFileAnnounced) != 0) continue;
    const bool single = (file.flags & kNewFileSingleDestination) != 0;
    RunStatus status = announcement.AddEntry(
        single ? EntryLine(file, "Sent to", file.destination)
               : AreaEntryLine(file),
        file.description);
    if (status.stopped()) return status;
  }
  announcement.Finish();
  return RunStatus::Continue();
}

}  // namespace

RunStatus AnnounceNewFiles(NewFileList* files, Config* config,
                           MsgSerial* serial) {
  const MessageContext context{config->msg_size, serial};
  for (AnnounceArea& area : config->announce_areas) {
    RunStatus status =
        AnnounceInArea(&area, files, context, &config->echo_toss_log);
    if (status.stopped()) return status;
  }
  for (AnnounceArea& area : config->announce_areas) {
    if (!Takes(area, "<DEF>", false)) continue;
    RunStatus status =
        AnnounceDefault(&area, *files, context, &config->echo_toss_log);
    if (status.stopped()) return status;
  }
  return RunStatus::Continue();
}

}  // namespace zam
