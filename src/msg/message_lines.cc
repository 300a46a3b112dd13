/*
 * Builds message control and trailer lines as plain strings from an address, a serial and the
 * program version.
 */
#include "msg/message_lines.h"

#include "core/log.h"
#include "core/version.h"

namespace zam {

std::string MsgIdKludge(const FidoAddress& address, uint32_t serial) {
  return StringPrintf("\x01MSGID: %s %08X", FormatAddress(address).c_str(),
                      static_cast<unsigned>(serial));
}

std::string TearLine() {
  return StringPrintf("--- ZAM NT %hu.%02hu+\r", kVersionMajor, kVersionMinor);
}

std::string FormatOriginLine(std::string_view origin,
                             const FidoAddress& address) {
  // The line stays within the 79 characters echomail allows.
  constexpr size_t kRoom = 65;
  const std::string text = FormatAddress(address);
  // An address of 65 characters or more leaves no room for text; testing that first keeps the
  // unsigned subtraction from wrapping.
  const size_t keep =
      text.size() >= kRoom ? 0 : std::min(origin.size(), kRoom - text.size());
  std::string line = " * Origin: ";
  line.append(origin.substr(0, keep));
  line += " (";
  line += text;
  line += ")\r";
  return line;
}

}  // namespace zam
