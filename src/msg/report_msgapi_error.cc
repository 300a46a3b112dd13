#include "msg/report_msgapi_error.h"

#include <iterator>
#include <string_view>

#include "core/log.h"
#include "msgapi/msgapi_error.h"

namespace zam {

const char* MsgApiErrorText(uint16_t code) {
  static constexpr const char* kTexts[] = {
      "!MSGAPI Error: Invalid handle !\n",
      "!MSGAPI Error: Corrupted file !\n",
      "!MSGAPI Error: Not enough memory !\n",
      "!MSGAPI Error: Disk Full !\n",
      "!MSGAPI Error: File/Message not found !\n",
      "!MSGAPI Error: Bad argument !\n",
      "!MSGAPI Error: Open messages: cannot close Area !\n",
      "!MSGAPI Error: Base needs to be locked !\n",
      "!MSGAPI Error: Resource in use by other process !\n",
      "!MSGAPI Error: Access denied !\n",
      "!MSGAPI Error: Bad Message Frame !\n",
      "!MSGAPI Error: Too much text/ctrlinfo !\n",
  };
  if (code < 1 || code > std::size(kTexts)) return "!MSGAPI Error: Unknown !\n";
  return kTexts[code - 1];
}

void ReportMsgApiError() {
  // The level character "!" and the line feed go into the format: the log
  // shows a control character that an argument brings as '?'.
  std::string_view text = MsgApiErrorText(LastMsgApiErrorCode()) + 1;
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  LogScreen("!%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace zam
