// The 190-byte header of a *.MSG file (one message per file, the FidoNet
// stored-message form), and its conversion to and from XMsg.
//
// Bytes 176..183 are read either way they are used out there: as two DOS
// stamps (date written, date arrived; what is written here) when the first
// word is a valid DOS date, else as destination zone, origination zone,
// destination point and origination point.
#ifndef ZAM_MSGAPI_MSG_FILE_FORMAT_H_
#define ZAM_MSGAPI_MSG_FILE_FORMAT_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/byte_buffer.h"
#include "msgapi/xmsg.h"

namespace zam {

inline constexpr size_t kMsgFileHeaderSize = 190;

struct MsgFileHeader {
  std::array<char, 36> from{};
  std::array<char, 36> to{};
  std::array<char, 72> subject{};
  std::array<char, 20> date{};  // "DD Mon YY  HH:MM:SS"
  uint16_t times_read = 0;
  uint16_t dest_node = 0;
  uint16_t orig_node = 0;
  uint16_t cost = 0;
  uint16_t orig_net = 0;
  uint16_t dest_net = 0;
  std::array<uint16_t, 4> stamps{};  // bytes 176..183, see above
  uint16_t reply_to = 0;
  uint16_t attr = 0;
  uint16_t next_reply = 0;
};

void EncodeMsgFileHeader(const MsgFileHeader& h, ByteWriter* out);
// False when fewer than 190 bytes remain.
[[nodiscard]] bool DecodeMsgFileHeader(ByteReader* in, MsgFileHeader* h);

// The XMsg a *.MSG header stands for (zones and points from bytes 176..183
// when they hold them; the date stamps from there or from the date text).
XMsg XMsgFromMsgFile(const MsgFileHeader& h);
// The *.MSG header of `m`: the low 16 attribute bits, 2D addresses, the
// date text (formatted from date_written when `m` has none) and the two
// stamps. Fields XMsg does not have are taken from `base`.
MsgFileHeader MsgFileFromXMsg(const XMsg& m, const MsgFileHeader& base = {});

}  // namespace zam

#endif  // ZAM_MSGAPI_MSG_FILE_FORMAT_H_
