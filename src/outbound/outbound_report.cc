/*
 * Turns scanned outbound items into text lines and delivers them to a text file or as messages in
 * announcement areas. Both ways share one formatter, and its lines carry no line ends. A text file
 * that cannot be written is only logged, but an area that cannot be opened stops the run, and the
 * areas after it get no report.
 */
#include "outbound/outbound_report.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "config/config.h"
#include "core/fido_address.h"
#include "core/log.h"
#include "core/text_stream.h"
#include "core/wild_match.h"
#include "msg/message_area.h"
#include "msg/message_composer.h"
#include "msg/report_msgapi_error.h"
#include "msgapi/area_type.h"
#include "platform/host.h"

namespace zam {

namespace {

// A plain line gives an empty name, which the caller's format pads to a blank column.
const char* ModeName(ListedMode mode) {
  switch (mode) {
    case ListedMode::kTrunc:
      return "Trunc";
    case ListedMode::kKill:
      return "Kill";
    case ListedMode::kPassthru:
      return "PsThr";
    case ListedMode::kPlain:
      break;
  }
  return "";
}

// Busy is tested first because the scanner gives a busy item size 0, which would otherwise print
// as "0".
std::string SizeText(const OutboundItem& item) {
  if ((item.flags & kItemBusy) != 0) return "Busy";
  if (item.size < 0) return "Error";
  return std::to_string(item.size);
}

// Compares the whole mask and expands no wildcards: "<out>" asks for "<OUT>", but "<OUTVIEW>" does
// not.
bool AsksFor(const AnnounceArea& area, std::string_view mask) {
  return std::any_of(
      area.announce_masks.begin(), area.announce_masks.end(),
      [mask](const std::string& m) { return EqualsNoCase(m, mask); });
}

RunStatus ReportToArea(const std::vector<std::string>& lines, bool verbose,
                       const AnnounceArea& area, Config* config,
                       MsgSerial* serial) {
  const std::string name = area.tag ? *area.tag : area.path.value_or("");
  LogScreen(" Reporting %s to %s\n", verbose ? "verbosely" : "concisely",
            name.c_str());
  // Only an echomail area with a tag is logged here. A failed append is reported, and the message
  // is still written.
  if (area.tag && (area.type & kAreaTypeEcho) != 0 &&
      !config->echo_toss_log.AppendTag(*area.tag)) {
    LogScreen("!Error writing to EchoTossLog\n");
  }
  std::unique_ptr<MsgArea> msg_area;
  // An area without a path leaves the pointer null and ends the run just as a failed open does.
  if (area.path) {
    msg_area =
        OpenMessageArea(*area.path, AreaOpenMode::kCreateIfMissing, area.type);
  }
  if (msg_area == nullptr) {
    ReportMsgApiError();
    return RunStatus::Stop(ExitCode::kMsgApiError);
  }
  MessageHeading heading;
  heading.from = area.from_name.value_or("ZAM");
  heading.to = area.to_name.value_or("All");
  heading.subject =
      verbose ? "Outbound Analysis, Verbose" : "Outbound Analysis, Concise";
  heading.orig = area.from_node;
  heading.dest = area.to_node;
  heading.attributes = area.attributes;
  {
    // The composer works on a raw pointer to the area, so this block ends its life before the area
    // is handed over for closing.
    MessageComposer composer(msg_area.get(), heading, area.origin,
                             MessageContext{config->msg_size, serial});
    for (const std::string& line : lines) composer.AppendLine(line);
    (void)composer.Finish();  // failures are reported by the composer
  }
  (void)CloseMessageArea(std::move(msg_area));
  return RunStatus::Continue();
}

}  // namespace

std::vector<std::string> OutboundReportLines(
    const std::vector<OutboundItem>& items, bool verbose) {
  std::vector<std::string> lines;
  for (const OutboundItem& item : items) {
    const bool flow = (item.flags & kItemFlowFile) != 0;
    // The widths are minimums and add up to 55 characters with the blanks between them: 27 + 9 + 6
    // + 4 + 5 + 4. A 512-byte packet shows its size as six blanks and "512".
    lines.push_back(StringPrintf(
        "%-27s %9s %-6s %-4s %-5s", FormatAddress(item.destination).c_str(),
        SizeText(item).c_str(), FlavourName(item.flags), flow ? "File" : "PKT",
        (item.flags & kItemLeave) != 0 ? "Leave" : ""));
    if (verbose && flow) {
      for (const ListedFile& f : item.files) {
        const std::string size =
            f.size < 0 ? "Missing" : std::to_string(f.size);
        // The prefix takes 17 characters (10 + 1 + 5 + 1), so paths line up while sizes have at
        // most 10 digits.
        lines.push_back(
            StringPrintf("%10s %5s ", size.c_str(), ModeName(f.mode)) + f.path);
      }
    }
    lines.emplace_back();
  }
  return lines;
}

void WriteOutboundReportFile(const std::string& path,
                             const std::vector<OutboundItem>& items,
                             bool verbose) {
  OpenOptions options;
  options.access = Access::kWrite;
  options.disposition = Disposition::kCreateAlways;
  // Other programs may read the report while it is being written, but not write to it.
  options.share = Share::kDenyWrite;
  IoError error = IoError::kOk;
  std::unique_ptr<File> file = CurrentHost().Open(path, options, &error);
  if (file == nullptr) {
    LogScreen("!Error writing %s\n", path.c_str());
    return;
  }
  LogScreen(" Writing to %s\n", path.c_str());
  // Lines below end in a bare "\n"; the flag tells the writer whether the host's line end is CR
  // LF.
  TextWriter writer(std::move(file), HostLineEnd() == "\r\n");
  for (const std::string& line : OutboundReportLines(items, verbose)) {
    writer.Write(line);
    writer.Write("\n");
  }
  // Results of the single writes are not looked at, so a failure shows up only here, after "
  // Writing to" has been logged.
  if (writer.Close() != IoError::kOk) {
    LogScreen("!Error writing %s\n", path.c_str());
  }
}

RunStatus ReportOutboundToAreas(const std::vector<OutboundItem>& items,
                                Config* config, MsgSerial* serial) {
  std::optional<std::vector<std::string>> verbose_lines;
  std::optional<std::vector<std::string>> concise_lines;
  for (const AnnounceArea& area : config->announce_areas) {
    // The two tests are independent: an area with both masks gets two messages, the verbose one
    // first. Each text is built when the first area asks for it and reused for later ones.
    if (AsksFor(area, "<OUTVIEW>")) {
      if (!verbose_lines) verbose_lines = OutboundReportLines(items, true);
      RunStatus status =
          ReportToArea(*verbose_lines, true, area, config, serial);
      // Messages already written to earlier areas stay.
      if (status.stopped()) return status;
    }
    if (AsksFor(area, "<OUT>")) {
      if (!concise_lines) concise_lines = OutboundReportLines(items, false);
      RunStatus status =
          ReportToArea(*concise_lines, false, area, config, serial);
      if (status.stopped()) return status;
    }
  }
  return RunStatus::Continue();
}

}  // namespace zam
