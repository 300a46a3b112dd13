// The outbound report of OUT and OUTVIEW: one line per outbound file
// (destination, size or "Error" or "Busy", flavour, "File" or "PKT",
// "Leave"), with the verbose form each flow file's listed files below it,
// and an empty line after each file. Written into a text file, or as a
// message into every announcement area that asks for "<OUT>" (concise) or
// "<OUTVIEW>" (verbose).
#ifndef ZAM_OUTBOUND_OUTBOUND_REPORT_H_
#define ZAM_OUTBOUND_OUTBOUND_REPORT_H_

#include <string>
#include <vector>

#include "core/exit_code.h"
#include "outbound/outbound_scan.h"

namespace zam {

struct Config;
class MsgSerial;

// The report's lines, without line ends, for `items` in their order.
std::vector<std::string> OutboundReportLines(
    const std::vector<OutboundItem>& items, bool verbose);

// Writes the report into `path` (replaced), lines ended as the host's text
// files: " Writing to %s" is logged, or "!Error writing %s" when the file
// cannot be written (the run goes on).
void WriteOutboundReportFile(const std::string& path,
                             const std::vector<OutboundItem>& items,
                             bool verbose);

// Writes a verbose report message into every announcement area whose
// Announce masks hold "<OUTVIEW>", and a concise one into those holding
// "<OUT>" (compared without regard to case), in configuration order; the
// tags of echomail areas written go to the echo-toss log. Each logs
// " Reporting verbosely|concisely to <tag or path>".
// Stop(kMsgApiError) when an area cannot be opened (the library's error
// is logged).
RunStatus ReportOutboundToAreas(const std::vector<OutboundItem>& items,
                                Config* config, MsgSerial* serial);

}  // namespace zam

#endif  // ZAM_OUTBOUND_OUTBOUND_REPORT_H_
