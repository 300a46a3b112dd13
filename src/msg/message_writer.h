// Writing one new message through the message-base library: the header
// filled from a few plain fields, the text in one or more pieces.
#ifndef ZAM_MSG_MESSAGE_WRITER_H_
#define ZAM_MSG_MESSAGE_WRITER_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/fido_address.h"

namespace zam {

class MsgArea;
class MsgSerial;

// What every message writer of a run shares.
struct MessageContext {
  // The body limit (MsgSize, at least 8192).
  int32_t msg_size = 12288;
  // The run's MSGID serials; never null where a message is written.
  MsgSerial* serial = nullptr;
};

// The header of a message as its writer fills it.
struct MessageHeading {
  std::string from;     // stored cut to 35 characters
  std::string to;       // stored cut to 35 characters
  std::string subject;  // stored cut to 71 characters
  FidoAddress orig;
  FidoAddress dest;
  uint32_t attributes = 0;  // the caller adds the local bit
};

// When a message was written, seconds since 1970, shown in local time.
struct MessageTimes {
  int64_t written = 0;    // both DOS stamps (written, arrived)
  int64_t date_text = 0;  // the date text ("%d %b %y  %H:%M:%S")
};

// "%d %b %y  %H:%M:%S" of `t` in local time, English month names
// ("01 Jan 26  00:00:00").
std::string MessageDateText(int64_t t);

// Opens a new message in `area` and writes it: the first piece with the
// header, `control` (written as given; the writers end it with a NUL) and
// the total of all pieces, then every further piece appended. Stops at the
// first failing step, which is reported with ReportMsgApiError(); the
// message is closed in any case (a failed close is reported too). True
// when every step succeeded.
[[nodiscard]] bool WriteNewMessage(
    MsgArea* area, const MessageHeading& heading, const MessageTimes& times,
    std::string_view control, std::initializer_list<std::string_view> pieces);

}  // namespace zam

#endif  // ZAM_MSG_MESSAGE_WRITER_H_
