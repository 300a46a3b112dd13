// Opening and closing the message areas this system writes into and scans.
#ifndef ZAM_MSG_MESSAGE_AREA_H_
#define ZAM_MSG_MESSAGE_AREA_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "msgapi/msg_area.h"

namespace zam {

// Tries after the first while another process holds the area: 10 for the
// writers, 30 for the netmail scanner.
inline constexpr int kOpenAreaRetries = 10;
inline constexpr int kScannerOpenRetries = 30;

// Opens the area at `path` with `type` (kAreaTypeMsg or kAreaTypeSquish,
// plus kAreaTypeEcho for an echomail area). While the library answers
// "resource in use by another process", sleeps a second and tries again,
// at most `retries` times. Null on failure, with the library's error code
// left for ReportMsgApiError(); nothing is logged here.
[[nodiscard]] std::unique_ptr<MsgArea> OpenMessageArea(
    std::string_view path, AreaOpenMode mode, uint16_t type,
    int retries = kOpenAreaRetries);

// Closes `area` (nothing for null). False when the library refuses, after
// ReportMsgApiError(); the handle is released either way.
[[nodiscard]] bool CloseMessageArea(std::unique_ptr<MsgArea> area);

}  // namespace zam

#endif  // ZAM_MSG_MESSAGE_AREA_H_
