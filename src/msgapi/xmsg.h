// XMSG, the 238-byte message header every area type reads and writes
// (the Squish on-disk header; *.MSG headers are converted to and from it).
#ifndef ZAM_MSGAPI_XMSG_H_
#define ZAM_MSGAPI_XMSG_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/byte_buffer.h"
#include "core/fido_address.h"

namespace zam {

// Attribute bits. The low 16 are the FidoNet stored-message attribute word.
enum MsgAttribute : uint32_t {
  kMsgPrivate = 0x00000001,
  kMsgCrash = 0x00000002,
  kMsgRead = 0x00000004,  // received; mirrored in the Squish index hash
  kMsgSent = 0x00000008,
  kMsgFileAttached = 0x00000010,
  kMsgInTransit = 0x00000020,
  kMsgOrphan = 0x00000040,
  kMsgKillSent = 0x00000080,
  kMsgLocal = 0x00000100,
  kMsgHold = 0x00000200,
  kMsgFileRequest = 0x00000800,
  kMsgReceiptRequest = 0x00001000,
  kMsgIsReceipt = 0x00002000,
  kMsgAuditRequest = 0x00004000,
  kMsgUpdateRequest = 0x00008000,
  kMsgScanned = 0x00010000,  // echomail already exported
  kMsgUid = 0x00020000,      // XMsg::umsgid is valid
};

// A packed DOS date and time, local time. Stored date word first.
struct DosStamp {
  uint16_t date = 0;  // day | month << 5 | (year - 1980) << 9
  uint16_t time = 0;  // seconds / 2 | minute << 5 | hour << 11

  friend bool operator==(const DosStamp&, const DosStamp&) = default;
};

inline constexpr size_t kXMsgSize = 238;

struct XMsg {
  uint32_t attr = 0;
  std::array<char, 36> from{};     // NUL-terminated, at most 35 characters
  std::array<char, 36> to{};       // NUL-terminated, at most 35 characters
  std::array<char, 72> subject{};  // NUL-terminated, at most 71 characters
  FidoAddress orig;
  FidoAddress dest;
  DosStamp date_written;
  DosStamp date_arrived;
  int16_t utc_offset = 0;  // minutes; written as 0
  uint32_t reply_to = 0;   // unique id of the message this one answers
  std::array<uint32_t, 9> replies{};
  uint32_t umsgid = 0;               // valid only with kMsgUid
  std::array<char, 20> date_text{};  // "DD Mon YY  HH:MM:SS"
};

// Appends the 238 bytes of `m` to `out`.
void EncodeXMsg(const XMsg& m, ByteWriter* out);
// Reads 238 bytes from `in` into *m. False (and *m unspecified) when fewer
// remain. Text fields are forced to end in NUL.
[[nodiscard]] bool DecodeXMsg(ByteReader* in, XMsg* m);

// Copies at most N-1 bytes of `text` (up to a NUL in it) into `field` and
// fills the rest with NUL.
template <size_t N>
void SetField(std::array<char, N>& field, std::string_view text) {
  size_t n = 0;
  while (n < text.size() && n < N - 1 && text[n] != '\0') {
    field[n] = text[n];
    ++n;
  }
  for (; n < N; ++n) field[n] = '\0';
}

// The text of `field` up to its first NUL.
template <size_t N>
std::string_view FieldText(const std::array<char, N>& field) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string_view(field.data(), n);
}

// "DD Mon YY  HH:MM:SS" of a DOS stamp (English month names), 19
// characters. An invalid month prints as "Jan".
void FormatFtsDate(const DosStamp& stamp, std::array<char, 20>* out);
// Parses the FidoNet date text ("01 Jan 86  02:34:56", or the older
// "Mon  1 Jan 86 02:34" form) into a DOS stamp; years below 80 are 20YY.
// False when the text is neither form.
[[nodiscard]] bool ParseFtsDate(std::string_view text, DosStamp* out);
// True when the date word holds a day 1..31 and a month 1..12.
bool IsValidDosDate(uint16_t date);

}  // namespace zam

#endif  // ZAM_MSGAPI_XMSG_H_
