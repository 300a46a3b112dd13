// The message-base library's error codes and its "last error" variable.
//
// Every failing library operation stores its code where LastMsgApiError()
// finds it (the C library's `_msgapierr`); successful operations leave it
// alone, as callers read it only right after a failure.
#ifndef ZAM_MSGAPI_MSGAPI_ERROR_H_
#define ZAM_MSGAPI_MSGAPI_ERROR_H_

#include <cstdint>

namespace zam {

enum class MsgApiError : uint16_t {
  kNone = 0,
  kInvalidHandle = 1,  // a closed or orphaned handle
  kCorruptedFile = 2,  // a base header, index or message file is damaged
  kNoMemory = 3,
  kDiskFull = 4,
  kNotFound = 5,  // no such area or message
  kBadArgument = 6,
  kOpenMessages = 7,  // an area with open messages cannot be closed
  kNotLocked = 8,
  kBusy = 9,  // another process (or handle) holds the area lock
  kAccessDenied = 10,
  kBadFrame = 11,     // a message frame is damaged
  kTooMuchText = 12,  // more text or control info than announced
};

// The code of the last failed operation (`_msgapierr`).
MsgApiError LastMsgApiError();
// The same as its 16-bit number, as the log texts are keyed.
inline uint16_t LastMsgApiErrorCode() {
  return static_cast<uint16_t>(LastMsgApiError());
}

// Stores `e` as the last error and returns it; used by the library itself
// and by tests.
MsgApiError SetMsgApiError(MsgApiError e);

}  // namespace zam

#endif  // ZAM_MSGAPI_MSGAPI_ERROR_H_
