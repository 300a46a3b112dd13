// The log texts of the message-base library's error codes.
#ifndef ZAM_MSG_REPORT_MSGAPI_ERROR_H_
#define ZAM_MSG_REPORT_MSGAPI_ERROR_H_

#include <cstdint>

namespace zam {

// The log line for library error `code` ("!MSGAPI Error: Disk Full !\n"),
// "!MSGAPI Error: Unknown !\n" for a code outside 1..12. Never null.
const char* MsgApiErrorText(uint16_t code);

// Logs (screen and log) the text of the library's last error.
void ReportMsgApiError();

}  // namespace zam

#endif  // ZAM_MSG_REPORT_MSGAPI_ERROR_H_
