/*
 * Opens and closes the message-base library, reducing its status codes to success flags.
 */
#include "msg/message_library.h"

#include "msgapi/msgapi.h"

namespace zam {

bool OpenMessageLibrary() {
  return MsgOpenApi(MsgApiMinInfo{/*req_version=*/0, /*def_zone=*/0}) == 0;
}

bool CloseMessageLibrary() { return MsgCloseApi() == 0; }

}  // namespace zam
