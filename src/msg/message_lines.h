// The fixed lines of every message this system writes: the MSGID kludge,
// the tear line and the origin line.
#ifndef ZAM_MSG_MESSAGE_LINES_H_
#define ZAM_MSG_MESSAGE_LINES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "core/fido_address.h"

namespace zam {

// "\x01MSGID: <address> <serial>", the address with its point
// ("2:5020/1.0") and the serial as eight upper-case hex digits. No line end:
// it is the message's control information.
std::string MsgIdKludge(const FidoAddress& address, uint32_t serial);

// "--- ZAM NT 2.34+\r".
std::string TearLine();

// " * Origin: <text> (<address>)\r", the address with its point; the text is
// cut so that text and address together take at most 65 characters.
std::string FormatOriginLine(std::string_view origin,
                             const FidoAddress& address);

}  // namespace zam

#endif  // ZAM_MSG_MESSAGE_LINES_H_
