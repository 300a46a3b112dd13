// OUT, OUTVIEW and CLEAN, and the cleaning after a toss or hatch with -p:
// one scan of the outbound serves both the report and the cleaning.
#ifndef ZAM_OUTBOUND_OUTBOUND_MAINTENANCE_H_
#define ZAM_OUTBOUND_OUTBOUND_MAINTENANCE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/exit_code.h"
#include "outbound/outbound.h"

namespace zam {

struct Config;
class MsgSerial;

// The flags byte of the run driver.
enum MaintenanceFlags : uint8_t {
  kMaintainReport = 0x01,   // analyse and report
  kMaintainVerbose = 0x02,  // list the files of each flow file
  kMaintainClean = 0x04,    // clean the passthru areas
};

// Outbound files one call handles; the next one ends the run.
inline constexpr size_t kMaxOutboundItems = 1999;

// Flags 0 does nothing. Otherwise:
//  - with kMaintainClean the passthru files are collected first (markers,
//    keeping times; see passthru_set.h);
//  - the outbound is scanned (outbound_scan.h); every file a flow file
//    lists, and every file queued in the pending-attach file, is kept;
//  - with kMaintainClean "*Cleaning PassThru" is logged and the files not
//    kept are deleted with their files.bbs entries; when a flow file could
//    not be read, nothing is deleted ("!Cannot read %s: no PassThru file
//    deleted");
//  - with kMaintainReport "*Analyzing Outbound, verbose file|concise
//    file|message output ..." is logged and the report, sorted by
//    destination, goes into `output` (when not null) or into the
//    announcement areas that ask for it (outbound_report.h).
//
// Results: Continue; Stop(kOutboundLimit) after "!Limit of 2000 outbound
// files exceeded !" when the outbound holds more than kMaxOutboundItems
// recognised files (nothing is deleted then); Stop(kPassthruMarker) when a
// marker cannot be made; Stop(kMsgApiError) when a report area cannot be
// opened; Stop(kFatalConfig) when no OutBound is configured.
RunStatus OutboundMaintenance(uint8_t flags, const std::string* output,
                              Config* config, const Outbound& outbound,
                              MsgSerial* serial);

}  // namespace zam

#endif  // ZAM_OUTBOUND_OUTBOUND_MAINTENANCE_H_
