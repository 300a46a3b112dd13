#include "msgapi/msgapi_error.h"

namespace zam {

namespace {
// One thread only, as the whole program.
MsgApiError g_last_error = MsgApiError::kNone;
}  // namespace

MsgApiError LastMsgApiError() { return g_last_error; }

MsgApiError SetMsgApiError(MsgApiError e) {
  g_last_error = e;
  return e;
}

}  // namespace zam
