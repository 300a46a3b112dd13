// The serial numbers of the MSGID kludges this system writes.
#ifndef ZAM_MSG_MSG_SERIAL_H_
#define ZAM_MSG_MSG_SERIAL_H_

#include <cstdint>

namespace zam {

// One per run, shared by every message the run writes. Serials follow the
// clock at 16 per second and are strictly increasing within the run.
class MsgSerial {
 public:
  // The current time (seconds since 1970) times 16, kept to 32 bits; when
  // that is not above the last serial, the last serial plus 1.
  uint32_t Next();

 private:
  uint32_t last_ = 0;
};

}  // namespace zam

#endif  // ZAM_MSG_MSG_SERIAL_H_
