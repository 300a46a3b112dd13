// Short ways to write and read whole messages in the library's tests.
#ifndef ZAM_MSGAPI_TESTING_MESSAGE_HELPERS_H_
#define ZAM_MSGAPI_TESTING_MESSAGE_HELPERS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "msgapi/msg_area.h"

namespace zam::testing {

// A header as the composer fills one: names, addresses, a fixed date.
XMsg MakeHeader(std::string_view from, std::string_view to,
                std::string_view subject, uint32_t attr = kMsgLocal,
                FidoAddress orig = {2, 5020, 1, 0},
                FidoAddress dest = {2, 5020, 2, 0});

// Writes a new message in one call. kNone and *number (when given) set to
// its number on success.
MsgApiError WriteMessage(MsgArea* area, const XMsg& header,
                         std::string_view text, std::string_view control = {},
                         uint32_t* number = nullptr);

struct ReadResult {
  MsgApiError error = MsgApiError::kNone;
  XMsg header;
  std::string text;
  std::string control;
  uint32_t uid = 0;
};
// Opens message `number` and reads all of it.
ReadResult ReadMessage(MsgArea* area, uint32_t number);

// The bytes of a file through CurrentHost(); nullopt when it cannot be read.
std::optional<std::string> ReadHostFile(std::string_view path);

}  // namespace zam::testing

#endif  // ZAM_MSGAPI_TESTING_MESSAGE_HELPERS_H_
