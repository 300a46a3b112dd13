#include "msg/message_area.h"

#include "msg/report_msgapi_error.h"
#include "msgapi/msgapi.h"
#include "platform/host.h"

namespace zam {

void MsgAreaDeleter::operator()(MsgArea* area) const { delete area; }

MsgAreaPtr OpenMessageArea(std::string_view path, AreaMode mode, uint16_t type,
                           int retries) {
  const AreaOpenMode library_mode = mode == AreaMode::kCreateIfMissing
                                        ? AreaOpenMode::kCreateIfMissing
                                        : AreaOpenMode::kExisting;
  std::unique_ptr<MsgArea> area = MsgOpenArea(path, library_mode, type);
  for (int tries = 0; area == nullptr && tries < retries &&
                      LastMsgApiError() == MsgApiError::kBusy;
       ++tries) {
    CurrentHost().SleepSeconds(1);
    area = MsgOpenArea(path, library_mode, type);
  }
  return MsgAreaPtr(area.release());
}

bool CloseMessageArea(MsgAreaPtr area) {
  if (area == nullptr) return true;
  if (area->Close() == MsgApiError::kNone) return true;
  ReportMsgApiError();
  return false;
}

}  // namespace zam
