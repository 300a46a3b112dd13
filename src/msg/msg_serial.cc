#include "msg/msg_serial.h"

#include "platform/host.h"

namespace zam {

uint32_t MsgSerial::Next() {
  // The 32-bit product wraps every eight and a half years; a MSGID serial
  // need only be unique for three.
  uint32_t serial = static_cast<uint32_t>(CurrentHost().Now()) * 16u;
  if (serial <= last_) serial = last_ + 1;
  last_ = serial;
  return serial;
}

}  // namespace zam
