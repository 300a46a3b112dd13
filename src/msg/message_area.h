// Opening and closing the message areas this system writes into and scans.
//
// The handle type is the library's area handle behind a deleter defined out
// of line, so that code holding one needs only this header (the library's
// own headers stay with the few files that build and read messages).
#ifndef ZAM_MSG_MESSAGE_AREA_H_
#define ZAM_MSG_MESSAGE_AREA_H_

#include <cstdint>
#include <memory>
#include <string_view>

namespace zam {

class MsgArea;

// Destroying the handle closes the area without a report; code that cares
// about the result calls CloseMessageArea().
struct MsgAreaDeleter {
  void operator()(MsgArea* area) const;
};
using MsgAreaPtr = std::unique_ptr<MsgArea, MsgAreaDeleter>;

enum class AreaMode {
  kExisting,         // the area must exist
  kCreateIfMissing,  // an empty area is created when there is none
};

// Tries after the first while another process holds the area: 10 for the
// writers, 30 for the netmail scanner.
inline constexpr int kOpenAreaRetries = 10;
inline constexpr int kScannerOpenRetries = 30;

// Opens the area at `path` with `type` (1 *.MSG, 2 Squish, plus 0x80 for an
// echomail area). While the library answers "resource in use by another
// process", sleeps a second and tries again, at most `retries` times. Null
// on failure, with the library's error code left for ReportMsgApiError();
// nothing is logged here.
[[nodiscard]] MsgAreaPtr OpenMessageArea(std::string_view path, AreaMode mode,
                                         uint16_t type,
                                         int retries = kOpenAreaRetries);

// Closes `area` (nothing for null). False when the library refuses, after
// ReportMsgApiError(); the handle is released either way.
[[nodiscard]] bool CloseMessageArea(MsgAreaPtr area);

}  // namespace zam

#endif  // ZAM_MSG_MESSAGE_AREA_H_
