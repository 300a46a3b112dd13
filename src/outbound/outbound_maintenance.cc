/*
 * Gathers the outbound into one list of items and, when cleaning, marks in the passthru set the
 * files still waiting to be sent. Deletion relies on those marks, so the order is fixed: collect
 * the set, scan the outbound, mark the queued attaches, then clean. A listing that could not be
 * read sets one flag, which makes the set keep its files while the run goes on to the report. The
 * report then uses the same items, sorted by destination.
 */
#include "outbound/outbound_maintenance.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "config/config.h"
#include "core/log.h"
#include "outbound/outbound_report.h"
#include "outbound/outbound_scan.h"
#include "outbound/passthru_set.h"
#include "outbound/pending_record.h"
#include "platform/host.h"

namespace zam {

namespace {

// Marks every file queued in the pending-attach file: the next run
// attaches it. False when the file exists and cannot be read.
bool MarkQueuedAttaches(const std::string& pending_path, PassthruSet* set) {
  if (pending_path.empty()) return true;
  OpenOptions options;
  options.access = Access::kRead;
  IoError error = IoError::kOk;
  std::unique_ptr<File> file =
      CurrentHost().Open(pending_path, options, &error);
  if (file == nullptr) return error == IoError::kNotFound;
  std::vector<uint8_t> bytes;
  uint8_t buf[8192];
  while (true) {
    size_t got = 0;
    if (file->Read(buf, sizeof buf, &got) != IoError::kOk) return false;
    if (got == 0) break;
    bytes.insert(bytes.end(), buf, buf + got);
  }
  std::span<const uint8_t> rest(bytes);
  while (!rest.empty()) {
    PendingRecord record;
    size_t consumed = 0;
    const DecodeResult r = DecodePendingRecord(rest, &record, &consumed);
    // A record cut short gives no full length to step over, so reading ends here; marks already
    // made stand and the result is still true. Other records that do not decode are stepped over
    // by `consumed` without a mark.
    if (r == DecodeResult::kTruncated) break;
    if (r == DecodeResult::kOk) set->MarkPending(record.path);
    rest = rest.subspan(consumed);
  }
  return true;
}

const char* OutputKind(uint8_t flags, const std::string* output) {
  if (output == nullptr) return "message";
  return (flags & kMaintainVerbose) != 0 ? "verbose file" : "concise file";
}

}  // namespace

RunStatus OutboundMaintenance(uint8_t flags, const std::string* output,
                              Config* config, const Outbound& outbound,
                              MsgSerial* serial) {
  if (flags == 0) return RunStatus::Continue();
  if (outbound.settings().outbounds.empty()) {
    ReportNoOutbound();
    return RunStatus::Stop(ExitCode::kFatalConfig);
  }
  const bool clean = (flags & kMaintainClean) != 0;

  std::optional<PassthruSet> passthru;
  if (clean) {
    passthru.emplace();
    std::vector<std::string> kept_dirs = config->net_files;
    if (config->tic_hold) kept_dirs.push_back(*config->tic_hold);
    RunStatus status =
        passthru->Collect(config->file_areas, kept_dirs, CurrentHost().Now());
    if (status.stopped()) return status;
  }

  std::vector<OutboundItem> items;
  bool listing_unknown = false;
  // Without cleaning the set is null, so the scan marks nothing and never sets
  // unread_for_cleaning. With it, the scanner keeps the pointer, so `passthru` has to outlive the
  // loop.
  OutboundScanner scanner(outbound, passthru ? &*passthru : nullptr);
  while (std::optional<OutboundItem> item = scanner.Next()) {
    // Tested before the push: 1999 items fit, and the 2000th ends the run, hence the + 1 in the
    // message. Returning here comes before Clean, so nothing has been deleted.
    if (items.size() >= kMaxOutboundItems) {
      LogScreen("!Limit of %d outbound files exceeded !\n",
                static_cast<int>(kMaxOutboundItems + 1));
      return RunStatus::Stop(ExitCode::kOutboundLimit);
    }
    if (item->unread_for_cleaning) {
      LogScreen("!Cannot read %s: no PassThru file deleted\n",
                item->path.c_str());
      listing_unknown = true;
    }
    items.push_back(std::move(*item));
  }

  // Directories are listed as Next() reaches them, so this answer is final only after the loop has
  // ended.
  if (clean && !scanner.complete()) {
    LogScreen("!Cannot list the outbound: no PassThru file deleted\n");
    listing_unknown = true;
  }
  if (clean) {
    if (!MarkQueuedAttaches(outbound.pending_path(), &*passthru)) {
      LogScreen("!Cannot read %s: no PassThru file deleted\n",
                outbound.pending_path().c_str());
      listing_unknown = true;
    }
    // Has to come before Clean, which still runs.
    if (listing_unknown) passthru->KeepAll();
    LogScreen("*Cleaning PassThru\n");
    passthru->Clean(ContinuationStyle{config->multi_line_desc_count,
                                      config->multi_line_desc_char});
  }

  if ((flags & kMaintainReport) == 0) return RunStatus::Continue();
  LogScreen("*Analyzing Outbound, %s output ...\n", OutputKind(flags, output));
  // Stable, so items for the same destination stay in scan order.
  std::stable_sort(items.begin(), items.end(),
                   [](const OutboundItem& a, const OutboundItem& b) {
                     return AddressLess(a.destination, b.destination);
                   });
  if (output != nullptr) {
    WriteOutboundReportFile(*output, items, (flags & kMaintainVerbose) != 0);
    return RunStatus::Continue();
  }
  return ReportOutboundToAreas(items, config, serial);
}

}  // namespace zam
