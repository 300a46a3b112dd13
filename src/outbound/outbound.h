// The BinkleyTerm-style outbound that the mailer reads: where a
// destination's flow files and busy flag live, the busy-flag handshake, and
// attaching a file to a destination (a flow-file line, or a record in the
// pending-attach file while the destination is busy).
//
// Layout, for a destination zone:net/node.point (names from
// core/file_names.h, lower case on hosts that want it):
//   base        OutboundPath(zone): the OutBound for that zone, else the
//               main one
//   zone dir    base itself for the main address's zone, else base +
//               ".%03hX"; a zone above 0xFFF has none
//   node        <zone dir>/NNNNnnnn.FLO (flavour letter + "LO"), .BSY
//   point       <zone dir>/NNNNnnnn.PNT/0000pppp.FLO, .BSY
#ifndef ZAM_OUTBOUND_OUTBOUND_H_
#define ZAM_OUTBOUND_OUTBOUND_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/fido_address.h"
#include "outbound/pending_record.h"

namespace zam {

class Host;

// One OutBound statement. `zone` 0 is the main outbound (the one given
// without a zone, for the main address's zone).
struct ZoneOutbound {
  int16_t zone = 0;
  std::string directory;  // a trailing separator is ignored
};

// What the outbound needs from the configuration.
struct OutboundSettings {
  std::vector<ZoneOutbound> outbounds;  // empty: no OutBound configured
  int16_t main_zone = 0;                // zone of the main address
  bool busy_flags = false;              // the BusyFlags statement
  std::string pending_path;  // MakePendingAttachPath(configuration path)
};

enum class BusyFlagResult {
  kCreated,     // the flag was made; the caller owns it and removes it
  kBusy,        // it could not be made exclusively: someone else holds it
  kError,       // no flag can exist for this address (illegal zone, or its
                // directory cannot be made); logged
  kNoOutbound,  // no OutBound is configured; reported on the console, the
                // caller ends the run with Stop(ExitCode::kFatalConfig)
};

enum class AttachResult {
  kDone,        // the line is in the flow file (or the record queued)
  kFailed,      // the outbound could not be written now; logged
  kRefused,     // this attach can never be written (illegal zone, a path
                // with control characters, a bad flavour letter); logged
  kNoOutbound,  // as BusyFlagResult::kNoOutbound
};

// Where a destination's files go, or why there is no such place.
enum class DirectoryResult { kOk, kIllegalZone, kNoOutbound };

// Writes "\nNo outbound found in cfgs !\n\n" to the console. The caller
// then ends the run with Stop(ExitCode::kFatalConfig).
void ReportNoOutbound();

class Outbound {
 public:
  explicit Outbound(OutboundSettings settings);

  const OutboundSettings& settings() const { return settings_; }
  bool busy_flags() const { return settings_.busy_flags; }
  const std::string& pending_path() const { return settings_.pending_path; }

  // The base directory for `zone`, without a trailing separator: the
  // OutBound given for that zone, else the main one. None when neither is
  // configured.
  std::optional<std::string> OutboundPath(int16_t zone) const;
  // The zone directory of `zone` (not created).
  [[nodiscard]] DirectoryResult ZoneDirectory(int16_t zone,
                                              std::string* out) const;
  // The directory of `a`'s flow files and busy flag: the zone directory,
  // or for a point its point directory in it (not created).
  [[nodiscard]] DirectoryResult DestinationDirectory(const FidoAddress& a,
                                                     std::string* out) const;

  // The path of `a`'s busy flag, its directories created. None when the
  // zone is above 0xFFF, no outbound is configured, or the directory
  // cannot be made.
  std::optional<std::string> BusyFlagName(const FidoAddress& a) const;
  // Creates `a`'s busy flag exclusively (an empty file). See
  // BusyFlagResult; on kError "!Error: Illegal zone %hd, cannot make BSY
  // file !" is logged. Prefer the BusyFlag holder (busy_flag.h), which
  // removes the flag on every path.
  [[nodiscard]] BusyFlagResult CreateBusyFlag(const FidoAddress& a) const;
  // Deletes `a`'s busy flag; errors are ignored.
  void RemoveBusyFlag(const FidoAddress& a) const;

  // Attaches file `path` (a program path) to destination `a` with flavour
  // letter `flavour`. With `busy` the attach is queued in the pending-attach
  // file for the next run; otherwise its line goes into the flow file.
  [[nodiscard]] AttachResult AttachFile(std::string_view path,
                                        AttachPrefix prefix,
                                        const FidoAddress& a, char flavour,
                                        bool busy) const;

  // Attaches several files to `a` at once, in their order, with a single
  // write of their records, or of their lines and the one that makes them
  // live (WriteFlowLines): a run killed meanwhile leaves all of them or
  // none, or at worst the first lines live and the rest skipped, so a TIC
  // attached after its file is never sent without it. An unusable entry
  // (kRefused) stops the whole batch before anything is written.
  struct Attachment {
    std::string_view path;
    AttachPrefix prefix = AttachPrefix::kNone;
    // CurrentHost().HostPath(path) when the caller has it already (one
    // file sent to many links is resolved once); empty: resolved here.
    std::string_view host_path = {};
  };
  [[nodiscard]] AttachResult AttachFiles(std::span<const Attachment> files,
                                         const FidoAddress& a, char flavour,
                                         bool busy) const;

  // Appends the lines to `a`'s flow file of flavour `flavour`, creating its
  // directory when missing: per file the prefix character, the path as the
  // mailer opens it on this host, CR LF. A last line that another writer
  // left without its end is ended first, and a failed write is cut back
  // off, so that no two lines ever run together. Logs the failures.
  // The lines are written whole in one write with the skip mark '~' first
  // and then made live by a second write of their first bytes, so that a
  // run killed at any byte leaves no line a mailer acts on cut short: at
  // worst skipped lines, or the first lines live and the rest skipped.
  // The last byte is read only when the file is not as this Outbound's own
  // last write left it (same file, same size, no later time).
  [[nodiscard]] AttachResult WriteFlowLines(std::span<const Attachment> files,
                                            const FidoAddress& a,
                                            char flavour) const;
  // The same for the one file of a pending-attach record.
  [[nodiscard]] AttachResult WriteFlowLine(const PendingRecord& r) const;

  // Appends `r` to the pending-attach file in one write; a failed write is
  // cut back off so the file stays a sequence of whole records. A run
  // killed during the write may leave its record cut short at the end;
  // the next run's re-send stops there, before it appends anything, and
  // the attach comes again from the work the kill cut short. On failure
  // (also for a path longer than kMaxPendingPath, which could not be read
  // back) logs "!Error: cannot append to %s" and returns false.
  [[nodiscard]] bool AppendPending(const PendingRecord& r) const;

 private:
  // Appends already encoded records in one write.
  bool AppendPendingBytes(const std::string& bytes) const;

  // What this Outbound knows of one flow file: its path, and how its own
  // last write left it.
  struct FlowFileState {
    std::string dir;   // DestinationDirectory
    std::string path;  // the flow file in it
    uint64_t device = 0;
    uint64_t inode = 0;      // 0: nothing known of the file's end
    uint64_t size = 0;       // its size right after that write
    int64_t written_at = 0;  // the clock right after that write
    bool lower = false;      // the names were formed in lower case
  };
  // The state of `a`'s flow file of flavour `flavour` (created on first
  // use), or null with *result when it has no place.
  FlowFileState* FlowFile(const FidoAddress& a, char flavour,
                          DirectoryResult* result) const;

  OutboundSettings settings_;
  // Per flavour letter (F, H, C, D) and destination: a run attaches to few
  // of them, many times.
  mutable std::unordered_map<uint64_t, FlowFileState> flow_files_[4];
  mutable const Host* flow_files_host_ = nullptr;  // whose files they are
  mutable std::string lines_;                // the lines of the current write
  mutable std::vector<size_t> line_starts_;  // where each starts in lines_
  mutable std::string line_firsts_;          // and its first byte
};

}  // namespace zam

#endif  // ZAM_OUTBOUND_OUTBOUND_H_
