/*
 * Opens message areas, waiting out a busy one a second at a time, and closes them with failures
 * reported.
 */
#include "msg/message_area.h"

#include "msg/report_msgapi_error.h"
#include "msgapi/msgapi.h"
#include "platform/host.h"

namespace zam {

std::unique_ptr<MsgArea> OpenMessageArea(std::string_view path,
                                         AreaOpenMode mode, uint16_t type,
                                         int retries) {
  std::unique_ptr<MsgArea> area = MsgOpenArea(path, mode, type);
  // The first open is not counted, so 10 retries allow 11 opens and 10 sleeps; an error other than
  // kBusy ends the loop at once.
  for (int tries = 0; area == nullptr && tries < retries &&
                      LastMsgApiError() == MsgApiError::kBusy;
       ++tries) {
    CurrentHost().SleepSeconds(1);
    area = MsgOpenArea(path, mode, type);
  }
  return area;
}

bool CloseMessageArea(std::unique_ptr<MsgArea> area) {
  if (area == nullptr) return true;
  if (area->Close() == MsgApiError::kNone) return true;
  ReportMsgApiError();
  return false;
}

}  // namespace zam
